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

} // namespace

void tallSmallLettersToCapitals(std::vector<WordBox> *words, const Pix *image)
{
    // Beside other words, Tesseract measures a capital against them.
    if (!image || words->size() != 1 || words->front().symbols.empty()
        || !sharesCapitalShape(words->front().symbols.front().text))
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
    for (WordBox &word : *words) {
        if (word.symbols.empty() || !sharesCapitalShape(word.symbols.front().text) || word.text.empty()
            || word.text[0] != word.symbols.front().text[0])
            continue;
        const Rows rows = inkRows(ink, word.symbols.front());
        if (foot - rows.top >= kCapitalHeight * xHeight && std::abs(rows.bottom - foot) <= kOnTheLine * xHeight) {
            const char capital = static_cast<char>(std::toupper(static_cast<unsigned char>(word.text[0])));
            word.text[0] = capital;
            word.symbols.front().text[0] = capital;
        }
    }
}

} // namespace visionstandin::detail
