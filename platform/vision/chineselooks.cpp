#include "chineselooks.h"

#include "languagechoice.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace visionstandin::detail {

namespace {

// Below this confidence in one of its Chinese characters that makes no
// dictionary word with its neighbours, a line is looked at again. On real
// screens a fifth of the Chinese lines hold such a character, and nearly
// all that other looks at every line would set right; below 90, two in
// three of them.
constexpr float kUnsureGlyph = 95;
// Dictionary words are looked for this long at most: few are longer.
constexpr size_t kLongestWord = 6;
// A line of this many Chinese characters at most, each read at least this
// surely, is a title or a name: see shortAndSure.
constexpr int kShortLine = 8;
constexpr float kSureInShortLine = 90;
// Ways of reading a stretch of glyphs tried for one word at most: where the
// looks disagree on most of a line, it holds no writing they can read.
constexpr size_t kMostWays = 64;
// A narrow look reads the unsure characters with this many glyphs either
// side, so that the model reads them among characters as in the line, and
// only where it spans at most this share of the line's glyphs: otherwise
// it saves too little of a look at the whole line to be worth its own.
constexpr size_t kNarrowLookContext = 2;
constexpr double kNarrowLookShare = 0.5;
// The characters of words read below this are read by a narrow look.
constexpr float kSureWord = 90;

bool isOneCharacter(const std::string &text)
{
    return characterCount(text) == 1 && cjkCharacters(text) == 1;
}

// The look's Chinese character over the glyph: the one whose centre lies in
// the glyph's columns nearest its centre, or nullptr.
const SymbolBox *over(const SymbolBox &glyph, const std::vector<SymbolBox> &look)
{
    const SymbolBox *nearest = nullptr;
    const int centre = glyph.left + glyph.right;
    for (const SymbolBox &symbol : look) {
        const int theirs = symbol.left + symbol.right;
        if (theirs < 2 * glyph.left || theirs > 2 * glyph.right || !isOneCharacter(symbol.text))
            continue;
        if (!nearest || std::abs(theirs - centre) < std::abs(nearest->left + nearest->right - centre))
            nearest = &symbol;
    }
    return nearest;
}

// One way a glyph may read: how many reads (the first and the looks) read
// it so, and whether the first did.
struct Reading
{
    std::string text;
    int votes = 0;
    bool first = false;
};

// What a choice of readings for some glyphs is worth: characters in
// dictionary words first, then the reads that agree with it, then those of
// the first read.
struct Worth
{
    int inWords = 0;
    int votes = 0;
    int firsts = 0;

    Worth operator+(const Worth &other) const
    {
        return {inWords + other.inWords, votes + other.votes, firsts + other.firsts};
    }
    bool operator<(const Worth &other) const
    {
        return std::tie(inWords, votes, firsts) < std::tie(other.inWords, other.votes, other.firsts);
    }
};

// The best dictionary word over glyphs [begin, begin + length) of a run, one
// reading of each, and the readings it takes; nothing when none makes a
// word.
std::optional<std::pair<Worth, std::vector<size_t>>> bestWord(const std::vector<std::vector<Reading>> &readings,
                                                                size_t begin, size_t length, const IsWord &isWord)
{
    std::optional<std::pair<Worth, std::vector<size_t>>> best;
    std::vector<size_t> choice(length, 0);
    for (;;) {
        std::string word;
        Worth worth{static_cast<int>(length), 0, 0};
        for (size_t k = 0; k < length; ++k) {
            const Reading &reading = readings[begin + k][choice[k]];
            word += reading.text;
            worth.votes += reading.votes;
            worth.firsts += reading.first ? 1 : 0;
        }
        if ((!best || best->first < worth) && isWord(word))
            best = std::make_pair(worth, choice);
        // The next choice, as an odometer.
        size_t k = 0;
        while (k < length && ++choice[k] == readings[begin + k].size())
            choice[k++] = 0;
        if (k == length)
            return best;
    }
}

// For a run of Chinese characters, the reading of each that makes the run
// worth most: a path through the glyphs, each step one glyph read alone or
// a dictionary word.
std::vector<size_t> bestReadings(const std::vector<std::vector<Reading>> &readings, const IsWord &isWord)
{
    const size_t n = readings.size();
    std::vector<Worth> worth(n + 1);
    std::vector<std::vector<size_t>> step(n + 1); // the readings of the step that ends here
    std::vector<bool> reached(n + 1, false);
    reached[0] = true;
    for (size_t i = 0; i < n; ++i) {
        if (!reached[i])
            continue;
        const auto reach = [&](size_t end, const Worth &gained, std::vector<size_t> choice) {
            const Worth total = worth[i] + gained;
            if (!reached[end] || worth[end] < total) {
                reached[end] = true;
                worth[end] = total;
                step[end] = std::move(choice);
            }
        };
        for (size_t r = 0; r < readings[i].size(); ++r)
            reach(i + 1, {0, readings[i][r].votes, readings[i][r].first ? 1 : 0}, {r});
        size_t ways = readings[i].size();
        for (size_t length = 2; length <= kLongestWord && i + length <= n; ++length) {
            ways *= readings[i + length - 1].size();
            if (ways > kMostWays)
                break;
            if (auto word = bestWord(readings, i, length, isWord))
                reach(i + length, word->first, std::move(word->second));
        }
    }
    std::vector<size_t> chosen(n, 0);
    for (size_t end = n; end > 0;) {
        const std::vector<size_t> &choice = step[end];
        end -= choice.size();
        std::copy(choice.begin(), choice.end(), chosen.begin() + static_cast<long>(end));
    }
    return chosen;
}

} // namespace

bool holdsUnsureCharacter(const LineBox &line)
{
    return std::any_of(line.words.begin(), line.words.end(), [](const WordBox &word) {
        return std::any_of(word.symbols.begin(), word.symbols.end(), [](const SymbolBox &symbol) {
            return symbol.confidence < kUnsureGlyph && isOneCharacter(symbol.text);
        });
    });
}

namespace {

// The glyphs (counted through the line's words) of the Chinese characters
// read below kUnsureGlyph, that no two reads agree on (`agreed`, glyph by
// glyph, where given), and that make no dictionary word with the characters
// beside them.
std::vector<size_t> unsureCharactersOutsideWords(const LineBox &line, const IsWord &isWord,
                                                 const std::vector<bool> &agreed)
{
    std::vector<std::string> characters; // empty for any other sign
    std::vector<float> confidences;
    for (const WordBox &word : line.words) {
        for (const SymbolBox &symbol : word.symbols) {
            characters.push_back(isOneCharacter(symbol.text) ? symbol.text : std::string());
            confidences.push_back(symbol.confidence);
        }
    }
    std::vector<size_t> unsure;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i].empty() || confidences[i] >= kUnsureGlyph || (i < agreed.size() && agreed[i]))
            continue;
        // Within a dictionary word of the first read ("房" of 厨房 at 42),
        // a character is seldom misread.
        bool inWord = false;
        for (size_t begin = i + 1 >= kLongestWord ? i + 1 - kLongestWord : 0; begin <= i && !inWord; ++begin) {
            if (std::any_of(characters.begin() + static_cast<long>(begin), characters.begin() + static_cast<long>(i),
                            [](const std::string &c) { return c.empty(); }))
                continue;
            std::string word;
            for (size_t k = begin; k < i; ++k)
                word += characters[k];
            for (size_t k = i; k < characters.size() && k < begin + kLongestWord && !characters[k].empty(); ++k) {
                word += characters[k];
                inWord = k > begin && isWord(word);
                if (inWord)
                    break;
            }
        }
        if (!inWord)
            unsure.push_back(i);
    }
    return unsure;
}

std::vector<const SymbolBox *> glyphsOf(const LineBox &line)
{
    std::vector<const SymbolBox *> glyphs;
    for (const WordBox &word : line.words) {
        for (const SymbolBox &symbol : word.symbols)
            glyphs.push_back(&symbol);
    }
    return glyphs;
}

} // namespace

// A short line (a tab's or a window's title, a name) that the Chinese
// model reads surely in every character is not worth the looks: they would
// be read again at every change of what surrounds it. The words beside a
// stretch read alone count towards its line's length: two characters of
// an English sentence are no title ("组存" for 缓存 at 91 was kept so).
bool shortAndSure(const LineBox &line, size_t wordsBeside)
{
    int characters = 0;
    float least = 100;
    for (const WordBox &word : line.words) {
        for (const SymbolBox &symbol : word.symbols) {
            if (isOneCharacter(symbol.text)) {
                ++characters;
                least = std::min(least, symbol.confidence);
            }
        }
    }
    return static_cast<size_t>(characters) + wordsBeside <= kShortLine && least >= kSureInShortLine;
}

std::optional<NarrowLook> narrowLookAt(const LineBox &line, const IsWord &isWord)
{
    const std::vector<size_t> unsure = unsureCharactersOutsideWords(line, isWord, {});
    const std::vector<const SymbolBox *> glyphs = glyphsOf(line);
    if (unsure.empty())
        return std::nullopt;
    // The looks at the whole line also mend characters of the words read
    // less surely around them, in dictionary words or not (国巾 for 围巾):
    // the narrow look spans those too.
    size_t from = unsure.front(), to = unsure.back();
    size_t glyph = 0;
    for (const WordBox &word : line.words) {
        for (const SymbolBox &symbol : word.symbols) {
            if (word.confidence < kSureWord && isOneCharacter(symbol.text)) {
                from = std::min(from, glyph);
                to = std::max(to, glyph);
            }
            ++glyph;
        }
    }
    NarrowLook look;
    look.first = from >= kNarrowLookContext ? from - kNarrowLookContext : 0;
    look.last = std::min(glyphs.size() - 1, to + kNarrowLookContext);
    if (look.last - look.first + 1 > kNarrowLookShare * glyphs.size())
        return std::nullopt;
    look.toLineStart = look.first == 0;
    look.toLineEnd = look.last + 1 == glyphs.size();
    look.left = look.toLineStart ? glyphs[look.first]->left : (glyphs[look.first - 1]->right + glyphs[look.first]->left) / 2;
    look.right = look.toLineEnd ? glyphs[look.last]->right : (glyphs[look.last]->right + glyphs[look.last + 1]->left) / 2;
    return look;
}

bool narrowLookAgrees(const LineBox &line, const NarrowLook &look, const std::vector<SymbolBox> &read)
{
    const std::vector<const SymbolBox *> glyphs = glyphsOf(line);
    if (look.last >= glyphs.size())
        return false;
    std::string shown, seen;
    for (size_t i = look.first; i <= look.last; ++i) {
        if (isOneCharacter(glyphs[i]->text))
            shown += glyphs[i]->text;
    }
    for (const SymbolBox &symbol : read) {
        if (isOneCharacter(symbol.text))
            seen += symbol.text;
    }
    return !shown.empty() && seen.find(shown) != std::string::npos;
}

bool worthAnotherLook(const LineBox &line, const IsWord &isWord, size_t wordsBeside)
{
    return holdsUnsureCharacter(line) && !shortAndSure(line, wordsBeside)
        && !unsureCharactersOutsideWords(line, isWord, {}).empty();
}

bool stillWorthAnotherLook(const LineBox &line, const std::vector<std::vector<SymbolBox>> &looks, const IsWord &isWord)
{
    LineBox taken = line;
    takeCharactersThatMakeWords(&taken, looks, isWord);
    std::vector<bool> agreed;
    for (const SymbolBox *symbol : glyphsOf(taken)) {
        agreed.push_back(std::any_of(looks.begin(), looks.end(), [&](const std::vector<SymbolBox> &look) {
            const SymbolBox *seen = over(*symbol, look);
            return seen && seen->text == symbol->text;
        }));
    }
    return !unsureCharactersOutsideWords(taken, isWord, agreed).empty();
}

int takeCharactersThatMakeWords(LineBox *line, const std::vector<std::vector<SymbolBox>> &looks, const IsWord &isWord)
{
    std::vector<std::pair<SymbolBox *, WordBox *>> glyphs;
    for (WordBox &word : line->words) {
        for (SymbolBox &symbol : word.symbols)
            glyphs.emplace_back(&symbol, &word);
    }
    int changed = 0;
    std::vector<WordBox *> changedWords;
    // Run by run of Chinese characters: any other sign ends a word of the
    // dictionary. Tesseract's blanks between Chinese characters do not: it
    // puts them where the glyphs stand apart.
    for (size_t begin = 0; begin < glyphs.size();) {
        size_t end = begin;
        while (end < glyphs.size() && isOneCharacter(glyphs[end].first->text))
            ++end;
        if (end == begin) {
            ++begin;
            continue;
        }
        std::vector<std::vector<Reading>> readings;
        bool differ = false;
        for (size_t i = begin; i < end; ++i) {
            std::vector<Reading> ways{{glyphs[i].first->text, 1, true}};
            for (const std::vector<SymbolBox> &look : looks) {
                const SymbolBox *symbol = over(*glyphs[i].first, look);
                if (!symbol)
                    continue;
                const auto same = std::find_if(ways.begin(), ways.end(),
                                               [&](const Reading &way) { return way.text == symbol->text; });
                if (same != ways.end()) {
                    ++same->votes;
                } else {
                    ways.push_back({symbol->text, 1, false});
                    differ = true;
                }
            }
            readings.push_back(std::move(ways));
        }
        if (differ) {
            const std::vector<size_t> chosen = bestReadings(readings, isWord);
            for (size_t i = begin; i < end; ++i) {
                if (chosen[i - begin] == 0)
                    continue;
                glyphs[i].first->text = readings[i - begin][chosen[i - begin]].text;
                changedWords.push_back(glyphs[i].second);
                ++changed;
            }
        }
        begin = end;
    }
    // A word's text is its glyphs' (Tesseract joins a Chinese word's
    // characters without blanks).
    for (WordBox *word : changedWords) {
        word->text.clear();
        for (const SymbolBox &symbol : word->symbols)
            word->text += symbol.text;
    }
    return changed;
}

} // namespace visionstandin::detail
