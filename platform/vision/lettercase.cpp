#include "lettercase.h"

#include "inkpieces.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace visionstandin::detail {

namespace {

// Capitals are a third taller than small letters or more in the fonts of
// pages and terminals (Noto Sans, DejaVu Sans: 1.36 and 1.33).
constexpr double kCapitalHeight = 1.2;
// A foot within this share of the x-height of the small letters' line.
constexpr double kOnTheLine = 0.2;
// A row of the small letters holds ink in this share of the word's busiest
// row's columns at least.
constexpr double kSmallLetterRows = 0.5;

bool sharesCapitalShape(const std::string &text)
{
    return text.size() == 1 && std::strchr("cosvwxz", text[0]) != nullptr;
}

// The rows [top, bottom) of a glyph's ink: the ink within its box's
// columns that is joined to what its middle column crosses. Tesseract's
// boxes of neighbouring glyphs overlap, so an i's dot or a neighbour's
// ascender may reach into a box, unjoined to its glyph there; glyphs that
// touch their neighbours (Noto Sans at 13 px) are cut at the box.
struct Rows
{
    int top = 0, bottom = 0;
    int height() const { return bottom - top; }
};

Rows inkRows(const InkMask &ink, const SymbolBox &symbol)
{
    const int left = std::max(0, symbol.left), right = std::min(ink.width() - 1, symbol.right);
    if (right < left)
        return {};
    const int width = right - left + 1, height = ink.bottom() - ink.top();
    std::vector<unsigned char> seen(static_cast<size_t>(width) * height, 0);
    std::vector<std::pair<int, int>> stack;
    const auto visit = [&](int x, int y) {
        if (x < left || x > right || y < ink.top() || y >= ink.bottom() || !ink.at(x, y))
            return;
        unsigned char &mark = seen[static_cast<size_t>(y - ink.top()) * width + (x - left)];
        if (!mark) {
            mark = 1;
            stack.emplace_back(x, y);
        }
    };
    for (int y = ink.top(); y < ink.bottom(); ++y)
        visit((left + right) / 2, y);
    Rows rows{ink.bottom(), ink.top()};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        rows.top = std::min(rows.top, y);
        rows.bottom = std::max(rows.bottom, y + 1);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                visit(x + dx, y + dy);
        }
    }
    return rows.bottom > rows.top ? rows : Rows{};
}

// The top of the ink in the middle third of a glyph's box: a small letter
// that touches the one before it (ts of Noto Sans at 13 px) takes that
// one's ascender into its joined ink, not into its middle.
int middleTop(const InkMask &ink, const SymbolBox &symbol)
{
    const int width = symbol.right - symbol.left + 1;
    const int left = std::max(0, symbol.left + width / 3), right = std::min(ink.width() - 1, symbol.right - width / 3);
    for (int y = ink.top(); y < ink.bottom(); ++y) {
        for (int x = left; x <= right; ++x) {
            if (ink.at(x, y))
                return y;
        }
    }
    return ink.bottom();
}

// A package's or a library's name ends in a digit after its small letters
// (liblept5); a 5 there reads as s, which stands no taller than the small
// letters, where the 5 stands as tall as a capital. Of a short word (qt5)
// the 5's rows are as many as the small letters' and are taken for theirs.
constexpr size_t kLeastGlyphsBeforeFive = 4;

bool endsInSAfterSmallLetter(const WordBox &word)
{
    const size_t n = word.symbols.size();
    return n > kLeastGlyphsBeforeFive && word.symbols[n - 1].text == "s" && word.symbols[n - 2].text.size() == 1
        && std::islower(static_cast<unsigned char>(word.symbols[n - 2].text[0])) && !word.text.empty()
        && word.text.back() == 's';
}

} // namespace

void tallSmallLettersToCapitals(std::vector<WordBox> *words, const Pix *image)
{
    // Beside other words, Tesseract measures a capital against them.
    if (!image || words->size() != 1 || words->front().symbols.empty())
        return;
    const bool firstCapital = sharesCapitalShape(words->front().symbols.front().text);
    const bool lastFive = endsInSAfterSmallLetter(words->front());
    if (!firstCapital && !lastFive)
        return;
    const WordBox &alone = words->front();
    const InkMask ink(image, alone.top, alone.bottom + 1);
    // The small letters' rows: those that hold ink in kSmallLetterRows of
    // the word's busiest row at least. Above them only capitals, ascenders
    // and dots reach, below them descenders.
    std::vector<int> inRow(static_cast<size_t>(ink.bottom() - ink.top()), 0);
    for (int y = ink.top(); y < ink.bottom(); ++y) {
        for (int x = std::max(0, alone.left); x <= std::min(ink.width() - 1, alone.right); ++x)
            inRow[y - ink.top()] += ink.at(x, y);
    }
    const int busiest = *std::max_element(inRow.begin(), inRow.end());
    if (busiest == 0)
        return;
    int xTop = -1, foot = -1;
    for (int y = ink.top(); y < ink.bottom(); ++y) {
        if (inRow[y - ink.top()] >= kSmallLetterRows * busiest) {
            xTop = xTop < 0 ? y : xTop;
            foot = y + 1;
        }
    }
    const int xHeight = foot - xTop;
    const auto standsTall = [&](const SymbolBox &symbol) {
        const Rows rows = inkRows(ink, symbol);
        return foot - rows.top >= kCapitalHeight * xHeight && std::abs(rows.bottom - foot) <= kOnTheLine * xHeight;
    };
    WordBox &word = words->front();
    if (firstCapital && !word.text.empty() && word.text[0] == word.symbols.front().text[0]
        && standsTall(word.symbols.front())) {
        const char capital = static_cast<char>(std::toupper(static_cast<unsigned char>(word.text[0])));
        word.text[0] = capital;
        word.symbols.front().text[0] = capital;
    }
    if (lastFive && foot - middleTop(ink, word.symbols.back()) >= kCapitalHeight * xHeight) {
        word.text.back() = '5';
        word.symbols.back().text = "5";
    }
}

} // namespace visionstandin::detail
