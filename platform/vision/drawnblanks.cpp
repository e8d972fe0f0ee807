#include "drawnblanks.h"

#include "inkpieces.h"
#include "languagechoice.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <optional>

namespace visionstandin::detail {

namespace {

// Latin glyphs a line needs for its grid to be measured, and the share of
// them whose middles must lie within kOnGrid of a cell's middle: a
// proportional font's glyphs stray from any grid within a few letters.
constexpr size_t kLeastGlyphs = 6;
constexpr double kOnGrid = 0.2;
constexpr double kOnGridShare = 0.9;
// Words the Latin glyphs must lie in: within a word, a proportional font's
// digits and capitals may stand as evenly as cells, but the blanks between
// words put the next word anywhere.
constexpr size_t kLeastWords = 3;
// Of a proportional line, the share of a Chinese character's advance that
// a full-width mark leaves between its neighbours at the least: an ASCII
// mark with a blank after it leaves about half of one.
constexpr double kFullWidthRoom = 0.75;
// On a grid: a full-width mark's two cells leave at least this many between
// its neighbours' ink; a blank leaves this much of a cell beyond the
// bearings of the glyphs beside it (a Chinese character drawn from the
// start of its cells keeps up to half a cell free at its end).
constexpr double kFullWidthCells = 1.7;
constexpr double kBlankCell = 0.8;
// Of a proportional line, an ink gap between two letters of a word at least
// this share of the median gap between its words is a blank Tesseract
// lost ("Awork" for "A work", the A's leg and the w's arm leaning apart):
// within a word, glyphs stand a pixel or two apart. Measured over at least
// kLeastBlanks gaps between words.
constexpr double kDrawnBlank = 0.7;
constexpr size_t kLeastBlanks = 4;
// A proportional line's blanks are alike: its widest gap between words is at
// most this many times its narrowest. Where Tesseract parted a word of code
// at an underscore it lost, the gaps between words are a blank's and a
// glyph's.
constexpr int kBlankSpread = 2;

// The full-width form of an ASCII mark that Chinese writing draws
// full-width, or null.
const char *fullWidthOf(const std::string &mark)
{
    static const char *const pairs[][2] = {{",", "，"}, {".", "。"}, {":", "："}, {";", "；"},
                                          {"?", "？"}, {"!", "！"}, {"(", "（"}, {")", "）"}};
    for (const auto &pair : pairs) {
        if (mark == pair[0])
            return pair[1];
    }
    return nullptr;
}

bool wide(const std::string &text) { return isCjk(text, 0, text.size()); }
bool ideograph(const std::string &text) { return cjkCharacters(text) > 0; }

struct Glyph
{
    SymbolBox *symbol = nullptr;
    size_t word = 0;
    double left = 0, right = 0; // its ink, or its box without ink
    bool blankBefore = false;
    double centre() const { return (left + right) / 2; }
};

bool latinLetterOrDigit(const Glyph &glyph)
{
    const std::string &text = glyph.symbol->text;
    return !text.empty() && static_cast<unsigned char>(text[0]) < 0x80 && std::isalnum(static_cast<unsigned char>(text[0]));
}

// The cells of a monospaced line: the middle of cell 0 and the pitch.
struct Grid
{
    double origin = 0, pitch = 0;
};

// A Chinese character's advance on a proportional line: the median distance
// between the middles of neighbouring ones, else the width of their ink.
double chineseAdvance(const std::vector<Glyph> &glyphs)
{
    std::vector<double> advances, widths;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (!ideograph(glyphs[i].symbol->text))
            continue;
        widths.push_back(glyphs[i].right - glyphs[i].left);
        if (i > 0 && ideograph(glyphs[i - 1].symbol->text))
            advances.push_back(glyphs[i].centre() - glyphs[i - 1].centre());
    }
    if (!advances.empty())
        return median(advances);
    return widths.empty() ? 0 : median(widths) / 0.9;
}

// The grid that the line's Latin glyphs stand on, if they stand on one.
std::optional<Grid> gridOf(const std::vector<Glyph> &glyphs)
{
    std::vector<const Glyph *> latin;
    for (const Glyph &glyph : glyphs) {
        if (!wide(glyph.symbol->text) && glyph.right > glyph.left)
            latin.push_back(&glyph);
    }
    size_t words = 0;
    for (size_t i = 0; i < latin.size(); ++i)
        words += i == 0 || latin[i]->word != latin[i - 1]->word ? 1 : 0;
    if (latin.size() < kLeastGlyphs || words < kLeastWords)
        return std::nullopt;
    std::vector<double> advances;
    for (size_t i = 1; i < latin.size(); ++i) {
        if (latin[i]->word == latin[i - 1]->word)
            advances.push_back(latin[i]->centre() - latin[i - 1]->centre());
    }
    if (advances.size() + 1 < kLeastGlyphs / 2)
        return std::nullopt;
    const double first = median(advances);
    if (first < 2)
        return std::nullopt;
    // The pitch fitted to all of them, each glyph in the cell the first
    // guess puts it in.
    double sumK = 0, sumC = 0, sumKK = 0, sumKC = 0;
    std::vector<long> cells;
    for (const Glyph *glyph : latin) {
        const long k = std::lround((glyph->centre() - latin.front()->centre()) / first);
        cells.push_back(k);
        sumK += k, sumC += glyph->centre(), sumKK += double(k) * k, sumKC += k * glyph->centre();
    }
    const double n = static_cast<double>(latin.size());
    const double spread = n * sumKK - sumK * sumK;
    if (spread <= 0)
        return std::nullopt;
    Grid grid;
    grid.pitch = (n * sumKC - sumK * sumC) / spread;
    grid.origin = (sumC - grid.pitch * sumK) / n;
    if (grid.pitch < 2)
        return std::nullopt;
    size_t onGrid = 0;
    for (size_t i = 0; i < latin.size(); ++i)
        onGrid += std::abs(latin[i]->centre() - (grid.origin + cells[i] * grid.pitch)) <= kOnGrid * grid.pitch ? 1 : 0;
    if (onGrid < kOnGridShare * n)
        return std::nullopt;
    return grid;
}

// Ink over the rows of a line's words.
InkMask inkOfLine(const std::vector<WordBox> &words, const Pix *image)
{
    int top = words.front().top, bottom = words.front().bottom;
    for (const WordBox &word : words)
        top = std::min(top, word.top), bottom = std::max(bottom, word.bottom);
    const int height = static_cast<int>(pixGetHeight(const_cast<Pix *>(image)));
    return InkMask(image, std::max(0, top), std::min(height, bottom + 1));
}

// The line's glyphs in order, each where its ink lies within its box.
std::vector<Glyph> glyphsOf(std::vector<WordBox> *words, const InkMask &ink)
{
    std::vector<Glyph> glyphs;
    for (size_t w = 0; w < words->size(); ++w) {
        WordBox &word = (*words)[w];
        for (size_t s = 0; s < word.symbols.size(); ++s) {
            SymbolBox &symbol = word.symbols[s];
            Glyph glyph{&symbol, w, double(symbol.left), double(symbol.right), w > 0 && s == 0};
            int left = symbol.right, right = symbol.left;
            for (int x = std::max(0, symbol.left); x < std::min(ink.width(), symbol.right); ++x) {
                for (int y = ink.top(); y < ink.bottom(); ++y) {
                    if (ink.at(x, y)) {
                        left = std::min(left, x), right = x + 1;
                        break;
                    }
                }
            }
            if (right > left)
                glyph.left = left, glyph.right = right;
            glyphs.push_back(glyph);
        }
    }
    return glyphs;
}

} // namespace

void joinAsDrawn(std::vector<WordBox> *words, const Pix *image)
{
    if (!image || words->size() < 1)
        return;
    const bool anyWide = std::any_of(words->begin(), words->end(), [](const WordBox &word) {
        return std::any_of(word.symbols.begin(), word.symbols.end(),
                           [](const SymbolBox &symbol) { return wide(symbol.text); });
    });
    if (!anyWide)
        return;
    const InkMask ink = inkOfLine(*words, image);
    std::vector<Glyph> glyphs = glyphsOf(words, ink);
    const std::optional<Grid> grid = gridOf(glyphs);
    const double advance = grid ? 0 : chineseAdvance(glyphs);
    std::vector<bool> changed(words->size(), false);
    // Tesseract's boxes of glyphs it read in a stretch of the other script
    // may reach over their neighbours: gaps are measured in the ink.
    std::vector<bool> inked(static_cast<size_t>(ink.width()), false);
    for (int x = 0; x < ink.width(); ++x) {
        for (int y = ink.top(); y < ink.bottom() && !inked[x]; ++y)
            inked[x] = ink.at(x, y);
    }
    const auto isInk = [&](int x) { return x >= 0 && x < ink.width() && inked[x]; };
    // From a glyph's ink, the empty columns beside it in one direction, its
    // own ink (which may reach past its box) passed first: [left, right).
    const auto emptyBeside = [&](double edge, int direction) {
        int x = direction < 0 ? static_cast<int>(edge) - 1 : static_cast<int>(std::ceil(edge));
        while (x >= 0 && x < ink.width() && isInk(x))
            x += direction;
        const int start = x;
        while (x >= 0 && x < ink.width() && !isInk(x))
            x += direction;
        return direction < 0 ? std::make_pair(x + 1, start + 1) : std::make_pair(start, x);
    };

    // Marks that take a Chinese character's room beside one: two cells on a
    // grid (an ASCII mark takes one), most of a character's advance else.
    for (size_t i = 1; i + 1 < glyphs.size(); ++i) {
        const char *full = fullWidthOf(glyphs[i].symbol->text);
        const Glyph &before = glyphs[i - 1], &after = glyphs[i + 1];
        // Chinese writing on either side; a file name's dot is followed by
        // its Latin extension ("部署说明.md").
        if (!full || !(ideograph(after.symbol->text) || (ideograph(before.symbol->text) && !latinLetterOrDigit(after))))
            continue;
        const double room = emptyBeside(glyphs[i].right, 1).second - emptyBeside(glyphs[i].left, -1).first;
        if (grid ? room < kFullWidthCells * grid->pitch : advance <= 0 || room < kFullWidthRoom * advance)
            continue;
        glyphs[i].symbol->text = full;
        glyphs[i].blankBefore = glyphs[i + 1].blankBefore = false;
        changed[glyphs[i].word] = true;
    }
    // On a grid, a blank beside a wide glyph is a cell left empty: the gap
    // less what the glyph on the other side keeps free of its own cell.
    for (size_t i = 1; grid && i < glyphs.size(); ++i) {
        const Glyph &before = glyphs[i - 1], &after = glyphs[i];
        const bool wideBefore = wide(before.symbol->text), wideAfter = wide(after.symbol->text);
        if (!after.blankBefore || wideBefore == wideAfter)
            continue;
        const Glyph &narrow = wideBefore ? after : before;
        const double bearing = std::max(0.0, (grid->pitch - (narrow.right - narrow.left)) / 2);
        const std::pair<int, int> empty = emptyBeside(after.left, -1);
        const double gap = empty.second - empty.first;
        if (gap - bearing < kBlankCell * grid->pitch)
            glyphs[i].blankBefore = false;
    }

    bool joined = false;
    for (const Glyph &glyph : glyphs)
        joined |= glyph.word > 0 && glyph.symbol == &(*words)[glyph.word].symbols.front() && !glyph.blankBefore;
    if (!joined && std::find(changed.begin(), changed.end(), true) == changed.end())
        return;
    // The words again, joined where no blank is left between them.
    std::vector<WordBox> result;
    std::vector<bool> resultChanged;
    for (size_t w = 0; w < words->size(); ++w) {
        WordBox &word = (*words)[w];
        const bool joinsBefore = w > 0 && !result.empty()
            && std::any_of(glyphs.begin(), glyphs.end(), [&](const Glyph &glyph) {
                   return glyph.symbol == &word.symbols.front() && !glyph.blankBefore;
               });
        if (!joinsBefore || word.symbols.empty()) {
            result.push_back(std::move(word));
            resultChanged.push_back(changed[w]);
            continue;
        }
        WordBox &into = result.back();
        into.left = std::min(into.left, word.left), into.right = std::max(into.right, word.right);
        into.top = std::min(into.top, word.top), into.bottom = std::max(into.bottom, word.bottom);
        into.confidence = std::min(into.confidence, word.confidence);
        for (SymbolBox &symbol : word.symbols)
            into.symbols.push_back(std::move(symbol));
        into.text += word.text;
        resultChanged.back() = true;
    }
    for (size_t w = 0; w < result.size(); ++w) {
        if (!resultChanged[w])
            continue;
        std::string text;
        for (const SymbolBox &symbol : result[w].symbols)
            text += symbol.text;
        result[w].text = text;
    }
    *words = std::move(result);
}

bool onCellGrid(std::vector<WordBox> *words, const Pix *image)
{
    if (!image || words->empty())
        return false;
    return gridOf(glyphsOf(words, inkOfLine(*words, image))).has_value();
}

void splitAtDrawnBlanks(std::vector<WordBox> *words, const Pix *image)
{
    if (!image || words->size() < kLeastBlanks + 1)
        return;
    const InkMask ink = inkOfLine(*words, image);
    const std::vector<Glyph> glyphs = glyphsOf(words, ink);
    if (std::any_of(glyphs.begin(), glyphs.end(), [](const Glyph &glyph) { return wide(glyph.symbol->text); })
        || gridOf(glyphs))
        return;
    // The widest run of columns without ink between two glyphs: Tesseract's
    // boxes of neighbouring glyphs may overlap or fall short of their ink.
    std::vector<bool> inked(static_cast<size_t>(ink.width()), false);
    for (int x = 0; x < ink.width(); ++x) {
        for (int y = ink.top(); y < ink.bottom() && !inked[x]; ++y)
            inked[x] = ink.at(x, y);
    }
    const auto gapBetween = [&](const Glyph &before, const Glyph &after) {
        int widest = 0, run = 0;
        for (int x = std::max(0, static_cast<int>(before.left)); x < std::min(ink.width(), static_cast<int>(after.right)); ++x) {
            run = inked[x] ? 0 : run + 1;
            widest = std::max(widest, run);
        }
        return widest;
    };
    std::vector<int> between;
    for (size_t i = 1; i < glyphs.size(); ++i) {
        if (glyphs[i].word != glyphs[i - 1].word)
            between.push_back(gapBetween(glyphs[i - 1], glyphs[i]));
    }
    if (between.size() < kLeastBlanks)
        return;
    const double blank = kDrawnBlank * median(between);
    if (blank < 2)
        return;
    const auto letter = [](const Glyph &glyph) {
        const std::string &text = glyph.symbol->text;
        return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
    };
    // Only where the line's blanks are alike and all stand wider than the
    // gaps between letters that are left: a line whose words Tesseract cut
    // at odd places (code in a monospace font it boxed unevenly) says
    // nothing.
    int widestLeft = 0;
    for (size_t i = 1; i < glyphs.size(); ++i) {
        if (glyphs[i].word == glyphs[i - 1].word && letter(glyphs[i]) && letter(glyphs[i - 1])) {
            const int gap = gapBetween(glyphs[i - 1], glyphs[i]);
            if (gap < blank)
                widestLeft = std::max(widestLeft, gap);
        }
    }
    const int narrowest = *std::min_element(between.begin(), between.end());
    if (narrowest <= widestLeft || *std::max_element(between.begin(), between.end()) > kBlankSpread * narrowest)
        return;
    // Where a word splits: before glyph i, in its symbols.
    std::vector<std::vector<size_t>> splits(words->size());
    size_t at = 0; // the glyph's index within its word
    bool any = false;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        at = i > 0 && glyphs[i].word == glyphs[i - 1].word ? at + 1 : 0;
        if (at == 0 || !letter(glyphs[i]) || !letter(glyphs[i - 1])
            || gapBetween(glyphs[i - 1], glyphs[i]) < blank)
            continue;
        const WordBox &word = (*words)[glyphs[i].word];
        std::string text;
        for (const SymbolBox &symbol : word.symbols)
            text += symbol.text;
        if (text != word.text)
            continue;
        splits[glyphs[i].word].push_back(at);
        any = true;
    }
    if (!any)
        return;
    std::vector<WordBox> result;
    for (size_t w = 0; w < words->size(); ++w) {
        WordBox &word = (*words)[w];
        if (splits[w].empty()) {
            result.push_back(std::move(word));
            continue;
        }
        splits[w].push_back(word.symbols.size());
        size_t from = 0;
        for (const size_t to : splits[w]) {
            WordBox part = word;
            part.symbols.assign(word.symbols.begin() + static_cast<long>(from), word.symbols.begin() + static_cast<long>(to));
            part.text.clear();
            part.left = part.symbols.front().left, part.right = part.symbols.back().right;
            for (const SymbolBox &symbol : part.symbols)
                part.text += symbol.text;
            result.push_back(std::move(part));
            from = to;
        }
    }
    *words = std::move(result);
}

} // namespace visionstandin::detail
