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

void dottedZerosInNumbers(std::vector<WordBox> *words)
{
    for (WordBox &word : *words) {
        std::string &text = word.text;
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
            if (!beforeDecimals || !(afterDigit || afterV || (atStart && !letter(stray->glyph))))
                continue;
            text.replace(i, end - i, "0");
            for (SymbolBox &symbol : word.symbols) {
                if (symbol.text == stray->glyph)
                    symbol.text = "0";
            }
        }
    }
}

} // namespace visionstandin::detail
