#include "hexcodes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace visionstandin::detail {

const char kHexDigits[] = "0123456789abcdef";

namespace {

// A short hash of git's has seven glyphs.
constexpr int kShortestCode = 7;
// Digits and signs a code misread holds at the least (a capital inside
// small letters a to f counts as one).
constexpr int kLeastDigits = 1;

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Glyphs that the English model reads for a hexadecimal digit in terminal
// fonts, and the digit: letters for 0, 1, 5 and 8, signs for 0, c and f
// (dotted zeros, a c or an f with a bar).
struct ReadFor
{
    const char *glyph;
    char digit;
};
constexpr ReadFor kReadForDigits[] = {{"O", '0'}, {"o", '0'}, {"Q", '0'}, {"D", '0'}, {"@", '0'}, {"®", '0'},
                                      {"©", '0'}, {"l", '1'}, {"I", '1'}, {"i", '1'}, {"S", '5'}, {"s", '5'},
                                      {"B", '8'}, {"¢", 'c'}, {"£", 'f'}};

// The glyph read for a digit at text[i], or null.
const ReadFor *readForDigitAt(const std::string &text, size_t i)
{
    for (const ReadFor &each : kReadForDigits) {
        if (text.compare(i, std::strlen(each.glyph), each.glyph) == 0)
            return &each;
    }
    return nullptr;
}

bool letter(const char *glyph) { return std::isalpha(static_cast<unsigned char>(glyph[0])) != 0; }

int glyphsOf(const std::string &text) { return characterCount(text); }

// A word of digits and of the signs read for a dotted zero alone, with a
// digit first ("5@", "1@®"): a number, and each sign its zero.
bool digitsAndZeroSigns(const std::string &text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (const ReadFor *stray = readForDigitAt(text, i); stray && stray->digit == '0' && !letter(stray->glyph)) {
            i += std::strlen(stray->glyph);
        } else {
            return false;
        }
    }
    return true;
}

// A zero's glyph is taller than wide; the registered and copyright signs
// are round.
constexpr double kZeroTallerThanWide = 1.25;

// A word of one registered or copyright sign whose box has a zero's shape,
// not the sign's: a number's dotted zero (`#define FRAME_OK ®`). An at
// sign is as tall and narrow as a zero in monospace fonts, and stays.
bool loneZeroSign(const WordBox &word)
{
    if ((word.text != "®" && word.text != "©") || word.symbols.size() != 1)
        return false;
    const SymbolBox &glyph = word.symbols.front();
    return glyph.bottom - glyph.top + 1 >= kZeroTallerThanWide * (glyph.right - glyph.left + 1);
}

// Another digit read for a literal's zero only when its digits are as many
// as a code's.
constexpr int kShortestLiteralWithoutZero = kShortestCode;

bool upperHexDigit(char c) { return c >= 'A' && c <= 'F'; }

// A hexadecimal literal as read: where its zero (possibly lost) and its x
// stand, and its digits, each as drawn.
struct LiteralRead
{
    size_t zero = 0;      // where the zero's glyph begins; == x when it is lost
    size_t x = 0;
    size_t end = 0;       // past the last digit
    bool lost = false;    // no glyph read for the zero
    std::string digits;   // each glyph after the x as the digit it stands for
    bool misread = false;
};

// A capital T for the f of a literal's digits: no capital T is a digit.
constexpr ReadFor kReadForDigitInLiterals[] = {{"T", 'f'}};

const ReadFor *readForLiteralDigitAt(const std::string &text, size_t i)
{
    if (const ReadFor *stray = readForDigitAt(text, i))
        return stray;
    for (const ReadFor &each : kReadForDigitInLiterals) {
        if (text.compare(i, std::strlen(each.glyph), each.glyph) == 0)
            return &each;
    }
    return nullptr;
}

// Reads `text` as a literal with a leading bracket and trailing marks
// (",;)]}") allowed around it; false when it is none. Among literals read
// right on the same line, a letter O before an x and letters is one too
// ("Oxla," beside "0x54,").
bool literalOf(const std::string &text, bool amongLiterals, LiteralRead *literal)
{
    size_t i = 0;
    while (i < text.size() && std::strchr("([{", text[i]))
        ++i;
    literal->zero = i;
    bool zeroAsLetter = false;
    bool digitForZero = false;
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (const ReadFor *stray = readForDigitAt(text, i); stray && stray->digit == '0') {
        zeroAsLetter = letter(stray->glyph);
        literal->misread = true;
        i += std::strlen(stray->glyph);
    } else if (i < text.size() && text[i] >= '1' && text[i] <= '9') {
        // A bold dotted zero read as another digit: no number but a
        // literal has an x after its first digit and a code's length of
        // digits after it.
        digitForZero = true;
        literal->misread = true;
        ++i;
    } else {
        literal->lost = true;
        literal->misread = true;
    }
    if (i >= text.size() || (text[i] != 'x' && text[i] != 'X'))
        return false;
    literal->x = i++;
    // Digits, signs and capitals that are no word's letters.
    int noLetters = 0;
    while (i < text.size() && !std::strchr(",;)]}", text[i])) {
        const char c = text[i];
        if (hexDigit(c) || upperHexDigit(c)) {
            literal->digits += c;
            noLetters += c <= '9';
            ++i;
        } else if (const ReadFor *stray = readForLiteralDigitAt(text, i)) {
            literal->digits += stray->digit;
            // A capital after a small x is no word's ("OxOd"); after a
            // capital X it may be ("OXIDE").
            noLetters += !letter(stray->glyph) || (std::isupper(static_cast<unsigned char>(c)) && text[literal->x] == 'x');
            literal->misread = true;
            i += std::strlen(stray->glyph);
        } else {
            return false;
        }
    }
    literal->end = i;
    while (i < text.size() && std::strchr(",;)]}", text[i]))
        ++i;
    if (i != text.size() || literal->digits.empty())
        return false;
    // "Oxide", "Oxbow": a letter O before an x and small letters is a word.
    if ((zeroAsLetter || literal->lost) && noLetters == 0 && !amongLiterals)
        return false;
    // With another digit for the zero ("4x4", "1920x1080"), only a code's
    // length of digits says literal; a lost zero says it by its box (see
    // lostZero), at the word's start.
    if (digitForZero && (literal->zero != 0 || static_cast<int>(literal->digits.size()) < kShortestLiteralWithoutZero))
        return false;
    if (literal->lost && literal->zero != 0)
        return false;
    return true;
}

// Two neighbouring glyphs read from one glyph's ink: boxes that overlap by
// half the narrower one's width.
bool overOneGlyph(const SymbolBox &first, const SymbolBox &second)
{
    const int overlap = std::min(first.right, second.right) - std::max(first.left, second.left) + 1;
    const int narrower = std::min(first.right - first.left, second.right - second.left) + 1;
    return 2 * overlap >= narrower;
}

bool zeroLike(const std::string &glyph) { return glyph == "0" || glyph == "@" || glyph == "®" || glyph == "©"; }

// A zero and another glyph read from one glyph's ink ("0©", "09"): made
// one zero, with both boxes, where the word's glyphs are its boxes one for
// one; returns whether any were.
bool joinZeroPairs(WordBox *word)
{
    std::vector<SymbolBox> &symbols = word->symbols;
    if (static_cast<int>(symbols.size()) != glyphsOf(word->text))
        return false;
    bool joined = false;
    for (size_t i = 0; i + 1 < symbols.size(); ++i) {
        SymbolBox &first = symbols[i];
        const SymbolBox &second = symbols[i + 1];
        if (!overOneGlyph(first, second) || !(zeroLike(first.text) || zeroLike(second.text)))
            continue;
        first.text = "0";
        first.left = std::min(first.left, second.left);
        first.right = std::max(first.right, second.right);
        first.top = std::min(first.top, second.top);
        first.bottom = std::max(first.bottom, second.bottom);
        symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        joined = true;
    }
    if (joined) {
        word->text.clear();
        for (const SymbolBox &symbol : symbols)
            word->text += symbol.text;
    }
    return joined;
}

// A dotted zero read as a small e stands as tall as the digits; the e is
// no taller than the x. Made zeros in the literal's digits; returns
// whether any were.
bool tallEsToZeros(const WordBox &word, LiteralRead *literal)
{
    const size_t x = static_cast<size_t>(glyphsOf(word.text.substr(0, literal->x)));
    if (static_cast<int>(word.symbols.size()) != glyphsOf(word.text) || x + literal->digits.size() >= word.symbols.size())
        return false;
    std::vector<int> heights;
    for (size_t k = 0; k < literal->digits.size(); ++k) {
        if (std::isdigit(static_cast<unsigned char>(literal->digits[k])))
            heights.push_back(word.symbols[x + 1 + k].bottom - word.symbols[x + 1 + k].top + 1);
    }
    if (heights.empty())
        return false;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int digitHeight = heights[heights.size() / 2];
    const int xHeight = word.symbols[x].bottom - word.symbols[x].top + 1;
    bool changed = false;
    for (size_t k = 0; k < literal->digits.size(); ++k) {
        const SymbolBox &glyph = word.symbols[x + 1 + k];
        const int height = glyph.bottom - glyph.top + 1;
        if (glyph.text == "e" && 10 * height >= 9 * digitHeight && 20 * height >= 23 * xHeight) {
            literal->digits[k] = '0';
            changed = true;
        }
    }
    return changed;
}

// The box of a zero that the model left out before a word's x, boxed with
// the x as one glyph at least 1.6 times as wide as the word's digits: the
// x's box is then cut to its own half. False when the x is one glyph.
bool lostZero(WordBox *word, SymbolBox *zero)
{
    if (word->symbols.size() < 2)
        return false;
    SymbolBox &x = word->symbols.front();
    std::vector<int> widths;
    for (size_t i = 1; i < word->symbols.size(); ++i)
        widths.push_back(word->symbols[i].right - word->symbols[i].left + 1);
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const int xWidth = x.right - x.left + 1;
    if (5 * xWidth < 8 * widths[widths.size() / 2])
        return false;
    *zero = x;
    zero->text = "0";
    zero->right = x.left + xWidth / 2 - 1;
    zero->top = word->symbols[1].top;
    zero->bottom = word->symbols[1].bottom;
    x.left = zero->right + 1;
    return true;
}

} // namespace

bool misreadCode(const std::string &text)
{
    int glyphs = 0, digits = 0, strays = 0, capitals = 0;
    bool smallStrays = false;
    for (size_t i = 0; i < text.size(); ++glyphs) {
        const char c = text[i];
        if (hexDigit(c)) {
            digits += c <= '9';
            ++i;
        } else if (const ReadFor *stray = readForDigitAt(text, i)) {
            ++strays;
            digits += !letter(stray->glyph);
            // A capital inside a word of small letters a to f is no
            // English word's; beside an l, i, s or o it may be a name's
            // ("isOfficialSide").
            capitals += i > 0 && std::isupper(static_cast<unsigned char>(c));
            smallStrays = smallStrays || std::islower(static_cast<unsigned char>(c));
            i += std::strlen(stray->glyph);
        } else {
            return false;
        }
    }
    if (!smallStrays)
        digits += capitals;
    return glyphs >= kShortestCode && strays > 0 && digits >= kLeastDigits;
}

std::vector<CodeToRead> codesToReadAgain(const std::vector<LineBox> &lines, int width, int height)
{
    std::vector<CodeToRead> codes;
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::vector<WordBox> &words = lines[l].words;
        const LineReach reach = reachOf(lines, l);
        for (size_t i = 0; i < words.size(); ++i) {
            if (!misreadCode(words[i].text))
                continue;
            CodeToRead code;
            code.line = l;
            code.word = i;
            // Tesseract's box of a misread word may reach over its
            // neighbours': the code holds its own box whole.
            code.left = std::max(0, std::min(words[i].left, i > 0 ? words[i - 1].right + 1 : words[i].left - reach.pad));
            code.right = std::min(width - 1, std::max(words[i].right, i + 1 < words.size() ? words[i + 1].left - 1
                                                                                           : words[i].right + reach.pad));
            code.top = std::max(0, reach.top);
            code.bottom = std::min(height - 1, reach.bottom);
            if (code.right > code.left && code.bottom > code.top)
                codes.push_back(code);
        }
    }
    return codes;
}

bool takeCode(WordBox *word, const std::vector<LineBox> &again)
{
    const WordBox *code = nullptr;
    int words = 0;
    for (const LineBox &line : again) {
        for (const WordBox &read : line.words) {
            code = &read;
            ++words;
        }
    }
    const int glyphs = glyphsOf(word->text);
    // Two glyphs read for one ("ss" for an 8): the code read again, when it
    // is one whole.
    if (words == 1 && std::all_of(code->text.begin(), code->text.end(), hexDigit)
        && glyphsOf(code->text) == glyphs - 1 && glyphsOf(code->text) >= kShortestCode) {
        const WordBox first = *word;
        *word = *code;
        word->left = std::min(first.left, code->left);
        word->right = std::max(first.right, code->right);
        return true;
    }
    // Otherwise glyph for glyph: the code read again, with its digits
    // alone to choose from, may read a dotted zero as a d, where the first
    // read's "®" says zero.
    std::string text;
    for (size_t i = 0; i < word->text.size();) {
        if (const ReadFor *stray = readForDigitAt(word->text, i)) {
            text += stray->digit;
            i += std::strlen(stray->glyph);
        } else {
            text += word->text[i++];
        }
    }
    word->text = text;
    for (SymbolBox &symbol : word->symbols) {
        if (const ReadFor *stray = readForDigitAt(symbol.text, 0); stray && symbol.text == stray->glyph)
            symbol.text = std::string(1, stray->digit);
    }
    return true;
}

namespace {

// A word of digits with one sign among them read over a digit's own ink
// (a bold "85" as "8&5"): the digits. Where the word's glyphs are its
// boxes one for one.
void signsOverDigits(WordBox *word)
{
    std::vector<SymbolBox> &symbols = word->symbols;
    if (symbols.size() < 2 || static_cast<int>(symbols.size()) != glyphsOf(word->text))
        return;
    const auto digit = [](const SymbolBox &glyph) {
        return glyph.text.size() == 1 && std::isdigit(static_cast<unsigned char>(glyph.text[0]));
    };
    // Not the marks that stand between a number's digits: times, dates,
    // decimals, versions, ranges.
    const auto sign = [](const SymbolBox &glyph) {
        return glyph.text.size() == 1 && std::ispunct(static_cast<unsigned char>(glyph.text[0]))
            && !std::strchr(".,:;'-+/_", glyph.text[0]);
    };
    const auto signs = std::count_if(symbols.begin(), symbols.end(), sign);
    if (signs != 1 || std::count_if(symbols.begin(), symbols.end(), digit) + 1 != static_cast<long>(symbols.size()))
        return;
    const size_t at = static_cast<size_t>(std::find_if(symbols.begin(), symbols.end(), sign) - symbols.begin());
    const bool over = (at > 0 && overOneGlyph(symbols[at - 1], symbols[at]))
        || (at + 1 < symbols.size() && overOneGlyph(symbols[at], symbols[at + 1]));
    if (!over)
        return;
    symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(at));
    word->text.clear();
    for (const SymbolBox &symbol : symbols)
        word->text += symbol.text;
}

} // namespace

void dottedZerosInNumbers(std::vector<WordBox> *words)
{
    for (WordBox &word : *words) {
        signsOverDigits(&word);
        std::string &text = word.text;
        if (loneZeroSign(word)) {
            text = "0";
            word.symbols.front().text = "0";
            continue;
        }
        for (size_t i = 0; i < text.size(); ++i) {
            const ReadFor *stray = readForDigitAt(text, i);
            if (!stray || stray->digit != '0')
                continue;
            const size_t end = i + std::strlen(stray->glyph);
            const bool beforeDecimals = end + 1 < text.size() && text[end] == '.'
                && std::isdigit(static_cast<unsigned char>(text[end + 1]));
            // A sign at a number's start; a letter only after a version's v
            // or a digit ("vO.4"): "O.K." and "D.C." stay.
            const bool afterDigit = i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]));
            const bool afterV = i == 1 && (text[0] == 'v' || text[0] == 'V');
            const bool atStart = i == 0 || text[i - 1] == '(';
            const bool inNumber = afterDigit && !letter(stray->glyph) && digitsAndZeroSigns(text);
            if (!inNumber && (!beforeDecimals || !(afterDigit || afterV || (atStart && !letter(stray->glyph)))))
                continue;
            text.replace(i, end - i, "0");
            for (SymbolBox &symbol : word.symbols) {
                if (symbol.text == stray->glyph)
                    symbol.text = "0";
            }
        }
    }
}

void zerosOfHexLiterals(std::vector<WordBox> *words)
{
    bool amongLiterals = false;
    for (const WordBox &word : *words) {
        if (word.text.find_first_of("xX") == std::string::npos)
            continue;
        LiteralRead literal;
        amongLiterals = amongLiterals || (literalOf(word.text, false, &literal) && !literal.misread);
    }
    for (WordBox &word : *words) {
        if (word.text.find_first_of("xX") == std::string::npos)
            continue;
        WordBox read = word;
        const bool joined = joinZeroPairs(&read);
        LiteralRead literal;
        if (!literalOf(read.text, amongLiterals, &literal))
            continue;
        if (!(tallEsToZeros(read, &literal) || literal.misread || joined))
            continue;
        SymbolBox zero;
        if (literal.lost && !lostZero(&read, &zero))
            continue;
        const std::string drawn = read.text.substr(0, literal.zero) + "0" + read.text[literal.x] + literal.digits
            + read.text.substr(literal.end);
        // Glyph for glyph when the model boxed each.
        if (static_cast<int>(read.symbols.size()) + literal.lost == glyphsOf(drawn)) {
            if (literal.lost)
                read.symbols.insert(read.symbols.begin(), zero);
            for (size_t i = 0; i < read.symbols.size(); ++i)
                read.symbols[i].text = std::string(1, drawn[i]);
        }
        read.text = drawn;
        word = std::move(read);
    }
}

} // namespace visionstandin::detail
