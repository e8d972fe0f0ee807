#include "underscores.h"

#include "ink.h"
#include "inkpieces.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace visionstandin::detail {

namespace {

// A thin wavy line drawn smoothly breaks into pieces where it runs
// diagonally; pieces a pixel or two apart on the same rows are one line.
// The feet of glyphs, which go on up into them, stay apart.
std::vector<InkPiece> joinedAcrossBreaks(std::vector<InkPiece> pieces, int gap)
{
    std::sort(pieces.begin(), pieces.end(), [](const InkPiece &a, const InkPiece &b) { return a.left < b.left; });
    std::vector<InkPiece> joined;
    for (const InkPiece &piece : pieces) {
        const auto near = std::find_if(joined.rbegin(), joined.rend(), [&](const InkPiece &other) {
            return !piece.reachesUp && !other.reachesUp && piece.left - other.right <= gap && piece.top <= other.bottom
                && other.top <= piece.bottom;
        });
        if (near == joined.rend()) {
            joined.push_back(piece);
            continue;
        }
        near->left = std::min(near->left, piece.left);
        near->right = std::max(near->right, piece.right);
        near->top = std::min(near->top, piece.top);
        near->bottom = std::max(near->bottom, piece.bottom);
    }
    return joined;
}

// Whether ink joined to a low piece from above it goes on up into the
// glyphs, as a glyph's foot or an underline touching their feet does, and
// is not only the piece's own rim: a bold underscore drawn right below the
// feet, scaled by 1.5, takes an anti-aliased row above them that touches
// no glyph.
bool goesUpIntoGlyphs(const InkMask &ink, const InkPiece &low, int rimRows)
{
    if (!low.reachesUp)
        return false;
    const int left = std::max(0, low.left - 1 - rimRows), right = std::min(ink.width() - 1, low.right + rimRows);
    const int from = std::max(ink.top(), low.top - rimRows - 1);
    std::vector<unsigned char> seen(static_cast<size_t>(right - left + 1) * (low.top - from), 0);
    std::vector<std::pair<int, int>> stack;
    const auto visit = [&](int x, int y) {
        if (x < left || x > right || y < from || y >= low.top || !ink.at(x, y))
            return;
        unsigned char &mark = seen[static_cast<size_t>(y - from) * (right - left + 1) + (x - left)];
        if (!mark) {
            mark = 1;
            stack.emplace_back(x, y);
        }
    };
    for (int x = low.left; x < low.right; ++x) {
        if (ink.at(x, low.top)) {
            for (int dx = -1; dx <= 1; ++dx)
                visit(x + dx, low.top - 1);
        }
    }
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        // Beyond the rim's rows or its columns: the ink goes on into a glyph.
        if (y == from || x == left || x == right)
            return true;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                visit(x + dx, y + dy);
        }
    }
    return false;
}

bool isUnderscore(const SymbolBox &symbol) { return symbol.text == "_"; }

// Dashes of a dashed line lie at most this many characters apart.
constexpr double kDashGap = 0.6;

// Whether a glyph's text begins with a Chinese character (or CJK
// punctuation, or a full-width form), as UTF-8.
bool chinese(const std::string &text)
{
    if (text.size() < 3 || (static_cast<unsigned char>(text[0]) & 0xf0) < 0xe0)
        return false;
    const auto byte = [&text](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])); };
    if ((byte(0) & 0xf8) == 0xf0)
        return true; // beyond U+FFFF: the supplementary ideographs
    const unsigned c = ((byte(0) & 0x0f) << 12) | ((byte(1) & 0x3f) << 6) | (byte(2) & 0x3f);
    return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef);
}

// The rows of the image that the line's words take, and some below them:
// Tesseract's boxes may leave out an underscore it did not read.
std::pair<int, int> rowsOf(const std::vector<WordBox> &words)
{
    int top = words.front().top, bottom = words.front().bottom;
    for (const WordBox &word : words) {
        top = std::min(top, word.top);
        bottom = std::max(bottom, word.bottom);
    }
    return {top, bottom + (bottom - top) / 3 + 2};
}

// The columns of the line's Chinese characters, by their boxes, to be asked
// about one column after another in the time of a look-up.
class ChineseColumns
{
public:
    explicit ChineseColumns(const std::vector<WordBox> &words)
    {
        for (const WordBox &word : words) {
            for (const SymbolBox &symbol : word.symbols) {
                if (symbol.left < symbol.right && chinese(symbol.text))
                    m_boxes.emplace_back(symbol.left, symbol.right);
            }
        }
        std::sort(m_boxes.begin(), m_boxes.end());
        // Each box's right end becomes the farthest right of the boxes that
        // start by its own start.
        for (size_t k = 1; k < m_boxes.size(); ++k)
            m_boxes[k].second = std::max(m_boxes[k].second, m_boxes[k - 1].second);
    }

    // Whether a Chinese character's box holds the column.
    bool contain(int x) const
    {
        const auto after = std::upper_bound(m_boxes.begin(), m_boxes.end(), std::make_pair(x, INT_MAX));
        return after != m_boxes.begin() && std::prev(after)->second > x;
    }

private:
    std::vector<std::pair<int, int>> m_boxes; // left, and the farthest right so far
};

// Where the line's glyphs stand, from the ink itself: Tesseract's boxes of
// the glyphs beside an underscore often take it in.
struct LineRows
{
    int top = 0;  // the highest row of the line's glyphs
    int feet = 0; // the first row below the letters that sit on the baseline

    LineRows(const std::vector<WordBox> &words, const InkMask &ink)
    {
        top = ink.top();
        int bottom = 0;
        for (const WordBox &word : words)
            bottom = std::max(bottom, word.bottom);
        // Pieces as tall as a small letter at least: not dots, commas,
        // hyphens, quotes or underscores. Most of them stand on the baseline,
        // which Chinese characters reach below.
        const int tall = std::max(2, (bottom - top) * 7 / 20);
        const ChineseColumns chineseColumns(words);
        const auto latin = [&chineseColumns](const InkPiece &piece) {
            return !chineseColumns.contain((piece.left + piece.right) / 2);
        };
        std::vector<int> bottoms, latinBottoms, tops;
        for (const InkPiece &piece : inkPieces(ink, ink.top(), ink.bottom())) {
            if (piece.bottom - piece.top >= tall) {
                bottoms.push_back(piece.bottom);
                if (latin(piece))
                    latinBottoms.push_back(piece.bottom);
                tops.push_back(piece.top);
            }
        }
        if (!latinBottoms.empty())
            bottoms = latinBottoms;
        if (bottoms.empty()) {
            std::vector<int> baselines;
            for (const WordBox &word : words)
                baselines.push_back(word.baseline);
            feet = median(baselines);
        } else {
            feet = median(bottoms);
            top = *std::min_element(tops.begin(), tops.end());
        }
    }

    int height() const { return std::max(1, feet - top); }
    // An underscore lies about a fifth of an em below the baseline, the
    // tops of the next line's capitals more than two fifths.
    int zoneBottom() const { return feet + std::max(3, height() / 2); }
};

// The columns that hold ink of the glyphs themselves, above their feet:
// nothing of an underscore, which lies below.
class GlyphInk
{
public:
    GlyphInk(const InkMask &ink, const LineRows &rows)
        : m_columns(static_cast<size_t>(ink.width()), false)
    {
        for (int x = 0; x < ink.width(); ++x) {
            for (int y = rows.top; y < rows.feet && !m_columns[static_cast<size_t>(x)]; ++y)
                m_columns[static_cast<size_t>(x)] = ink.at(x, y);
        }
    }

    int width() const { return static_cast<int>(m_columns.size()); }

    // Whether any of columns [from, to) holds glyph ink.
    bool any(int from, int to) const
    {
        for (int x = std::max(0, from); x < std::min(width(), to); ++x) {
            if (m_columns[static_cast<size_t>(x)])
                return true;
        }
        return false;
    }

    bool at(int x) const { return any(x, x + 1); }

    // The glyph ink within a symbol's box, as [left, right); empty if none.
    std::pair<int, int> of(const SymbolBox &symbol) const
    {
        int left = symbol.right, right = symbol.left;
        for (int x = std::max(0, symbol.left); x < std::min(width(), symbol.right); ++x) {
            if (m_columns[static_cast<size_t>(x)]) {
                left = std::min(left, x);
                right = x + 1;
            }
        }
        return {left, right};
    }

    // The runs of columns with ink, as [left, right).
    std::vector<std::pair<int, int>> blobs() const
    {
        std::vector<std::pair<int, int>> blobs;
        for (int x = 0; x < width();) {
            if (!at(x)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width() && at(end))
                ++end;
            blobs.emplace_back(x, end);
            x = end;
        }
        return blobs;
    }

    // What the glyph whose ink ends before column `edge` (direction -1), or
    // begins there (direction 1), keeps free of its cell on that side. A
    // monospaced glyph stands in the middle of its cell, however narrow its
    // ink ("." or "i" keep well apart from their neighbours); a proportional
    // one keeps about as much on either side, so no more than half the gap to
    // its neighbour on the other side.
    double bearing(int edge, int direction, double pitch) const
    {
        int x = direction < 0 ? edge - 1 : edge;
        int inkWidth = 0;
        for (; at(x) && inkWidth < 1.5 * pitch; x += direction)
            ++inkWidth;
        int farGap = 0;
        for (; !at(x) && x >= 0 && x < width() && farGap < pitch; x += direction)
            ++farGap;
        return std::max(0.0, std::min((pitch - inkWidth) / 2, farGap / 2.0));
    }

private:
    std::vector<bool> m_columns;
};

// The line's glyphs by the columns of their ink (underscores and glyphs
// without ink left out), to find the one nearest before or after a column
// in the time of a look-up.
class GlyphEdges
{
public:
    GlyphEdges(const std::vector<WordBox> &words, const GlyphInk &ink)
    {
        size_t order = 0;
        for (const WordBox &word : words) {
            for (const SymbolBox &symbol : word.symbols) {
                const auto [left, right] = ink.of(symbol);
                if (right > left && !isUnderscore(symbol)) {
                    m_byRight.push_back({right, order, &symbol});
                    m_byLeft.push_back({left, order, &symbol});
                }
                ++order;
            }
        }
        // Of glyphs whose ink ends (or begins) in the same column, the first
        // in the text's order is the one taken.
        std::sort(m_byRight.begin(), m_byRight.end(), [](const Edge &a, const Edge &b) {
            return a.column != b.column ? a.column < b.column : a.order > b.order;
        });
        std::sort(m_byLeft.begin(), m_byLeft.end(), [](const Edge &a, const Edge &b) {
            return a.column != b.column ? a.column < b.column : a.order < b.order;
        });
    }

    // The glyph whose ink ends last by column `edge`, if any.
    const SymbolBox *endingBy(int edge) const
    {
        const auto after = std::partition_point(m_byRight.begin(), m_byRight.end(),
                                                [edge](const Edge &e) { return e.column <= edge; });
        return after == m_byRight.begin() ? nullptr : std::prev(after)->symbol;
    }

    // The glyph whose ink begins first from column `edge` on, if any.
    const SymbolBox *startingFrom(int edge) const
    {
        const auto from = std::partition_point(m_byLeft.begin(), m_byLeft.end(),
                                               [edge](const Edge &e) { return e.column < edge; });
        return from == m_byLeft.end() ? nullptr : from->symbol;
    }

private:
    struct Edge
    {
        int column;
        size_t order;
        const SymbolBox *symbol;
    };
    std::vector<Edge> m_byRight, m_byLeft;
};

// The median of the values nearest to a place.
class NearMedian
{
public:
    void add(double x, double value)
    {
        m_values.push_back({x, value});
        m_sorted = false;
    }
    size_t size() const { return m_values.size(); }

    // The values of the `nearest` places nearest x: walked out from x both
    // ways along the places in order, as a line's glyphs are asked about
    // one after another.
    double at(double x, size_t nearest) const
    {
        if (!m_sorted) {
            std::sort(m_values.begin(), m_values.end());
            m_sorted = true;
        }
        const size_t count = std::min(nearest, m_values.size());
        size_t right = static_cast<size_t>(
            std::lower_bound(m_values.begin(), m_values.end(), std::make_pair(x, -std::numeric_limits<double>::max()))
            - m_values.begin());
        size_t left = right;
        std::vector<double> values;
        values.reserve(count);
        while (values.size() < count) {
            const bool takeLeft = right == m_values.size()
                || (left > 0 && std::abs(m_values[left - 1].first - x) < std::abs(m_values[right].first - x));
            values.push_back(takeLeft ? m_values[--left].second : m_values[right++].second);
        }
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }

private:
    mutable std::vector<std::pair<double, double>> m_values; // place and value
    mutable bool m_sorted = true;
};

// The line's character pitch near a place: the median advance between the
// centres of neighbouring glyphs of a word, taken from the glyphs nearest to
// that place, so that a line which mixes fonts (code in a page) measures
// each part by its own. With too few glyphs to measure, a monospaced font's
// pitch from the size of the writing.
class Pitch
{
public:
    Pitch(const std::vector<WordBox> &words, const GlyphInk &ink, const LineRows &rows)
    {
        std::vector<double> widths;
        for (const WordBox &word : words) {
            double before = -1;
            for (const SymbolBox &symbol : word.symbols) {
                const auto [left, right] = ink.of(symbol);
                // Underscores are what is measured; Chinese characters
                // take two cells.
                if (right <= left || isUnderscore(symbol) || chinese(symbol.text)) {
                    before = -1;
                    continue;
                }
                const double centre = (left + right) / 2.0;
                widths.push_back(right - left);
                if (before >= 0 && centre > before)
                    m_advances.add((before + centre) / 2, centre - before);
                before = centre;
            }
        }
        // Capitals and ascenders reach about three quarters of an em above
        // the baseline, the ink of a small letter is some four fifths of its
        // cell, and a monospaced font's cell is six tenths of an em.
        m_fromSize = std::max(2.0, rows.height() * 0.6 / 0.75);
        if (!widths.empty()) {
            std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
            m_fromSize = std::max(m_fromSize, widths[widths.size() / 2] / 0.8);
        }
    }

    double at(double x) const
    {
        return m_advances.size() < kFewest ? m_fromSize : std::max(1.0, m_advances.at(x, kNearest));
    }

private:
    static constexpr size_t kNearest = 7;
    static constexpr size_t kFewest = 3;
    NearMedian m_advances;
    double m_fromSize = 2;
};

// Where each of the line's glyphs stands. Beside an underscore, Tesseract's
// boxes stretch over their neighbours or shrink to nothing, while its text
// holds the glyphs in their order: the symbols are matched in that order
// to the blobs of glyph ink, each to one near its box, as an edit distance.
class GlyphPlaces
{
public:
    GlyphPlaces(const std::vector<WordBox> &words, const GlyphInk &ink, const Pitch &pitch)
    {
        // The edges of Tesseract's boxes of the glyphs, each side in order;
        // apart, those of the boxes that hold no glyph ink: Tesseract put
        // them beside their glyphs, over an underscore or a blank.
        BoxEdges boxes, inkless;
        for (const WordBox &word : words) {
            for (const SymbolBox &symbol : word.symbols) {
                if (!isUnderscore(symbol)) {
                    const auto [inkLeft, inkRight] = ink.of(symbol);
                    (inkRight > inkLeft ? boxes : inkless).add(symbol);
                }
            }
        }
        boxes.sort();
        inkless.sort();
        std::vector<double> blobs;
        for (const auto &[left, right] : ink.blobs()) {
            // Glyphs that touch make one blob: as many as the pitch fits in
            // it, but no more than the boxes that reach into it. A wide
            // letter of a proportional font ("m", or "ke" touching) makes
            // no extra glyph there, which would take its neighbour's place
            // ("makei_nstall" for "make_install"). A box without glyph ink
            // within a cell of the blob counts too: its glyph is in the
            // blob, its box moved off it onto the underscore beside it
            // ("L" of "_LARG" touching, "__USE_ARGEFILE64" else).
            const double cell = pitch.at((left + right) / 2.0);
            int glyphs = right - left > 1.4 * cell ? static_cast<int>(std::lround((right - left) / cell)) : 1;
            const long reaching = boxes.reaching(left, right) + inkless.reaching(left - cell, right + cell);
            if (reaching > 0)
                glyphs = std::min(glyphs, static_cast<int>(reaching));
            for (int k = 0; k < glyphs; ++k)
                blobs.push_back(left + (right - left) * (k + 0.5) / glyphs);
        }
        std::vector<const SymbolBox *> symbols;
        for (const WordBox &word : words) {
            for (const SymbolBox &symbol : word.symbols) {
                symbols.push_back(&symbol);
                m_places[&symbol] = {(symbol.left + symbol.right) / 2.0, false};
            }
        }
        const size_t n = symbols.size(), m = blobs.size();
        // Row i of the table takes the first i symbols, column j the first
        // j blobs. A symbol is matched only to blobs near its box, so each
        // row holds the columns of those blobs, some more on either side,
        // and what joins it to the rows before and after it: the table grows
        // with the line's glyphs, not with their square. Its cells are as
        // before; a cell outside the rows' columns is one no match would
        // reach at a cost below leaving the symbols and blobs out.
        std::vector<double> cells(n);
        std::vector<size_t> first(n + 1), last(n + 1);
        for (size_t s = 0; s < n; ++s) {
            const SymbolBox &symbol = *symbols[s];
            cells[s] = pitch.at((symbol.left + symbol.right) / 2.0);
            const double reach = kNearCells * cells[s];
            const size_t from = static_cast<size_t>(
                std::lower_bound(blobs.begin(), blobs.end(), symbol.left - reach) - blobs.begin());
            const size_t to = static_cast<size_t>(
                std::upper_bound(blobs.begin(), blobs.end(), symbol.right + reach) - blobs.begin());
            // Blob k is matched in column k + 1.
            first[s + 1] = from + 1 > kNearBlobs ? from + 1 - kNearBlobs : 0;
            last[s + 1] = std::min(m, to + kNearBlobs);
        }
        first[0] = 0;
        last[0] = n > 0 ? first[1] : m;
        for (size_t i = 1; i <= n; ++i) {
            // Each row reaches the one before, so every cell has a way back.
            first[i] = std::clamp(first[i], first[i - 1], last[i - 1]);
            last[i] = std::max(last[i], last[i - 1]);
        }
        last[n] = m;
        std::vector<size_t> rowStart(n + 2, 0);
        for (size_t i = 0; i <= n; ++i)
            rowStart[i + 1] = rowStart[i] + (last[i] - first[i] + 1);
        const auto inRow = [&](size_t i, size_t j) { return j >= first[i] && j <= last[i]; };
        const auto at = [&](size_t i, size_t j) { return rowStart[i] + (j - first[i]); };
        std::vector<double> cost(rowStart[n + 1], 0);
        enum Step : unsigned char { Match, SymbolLeftOut, BlobLeftOut };
        std::vector<Step> steps(rowStart[n + 1], Match);
        for (size_t i = 0; i <= n; ++i) {
            for (size_t j = first[i]; j <= last[i]; ++j) {
                if (i == 0 && j == 0)
                    continue;
                double best = std::numeric_limits<double>::max();
                const auto take = [&](double candidate, Step step) {
                    if (candidate < best) {
                        best = candidate;
                        steps[at(i, j)] = step;
                    }
                };
                // Tesseract's underscores have no ink above the feet.
                if (i > 0 && j > 0 && inRow(i - 1, j - 1) && !isUnderscore(*symbols[i - 1]))
                    take(cost[at(i - 1, j - 1)] + matchCost(*symbols[i - 1], cells[i - 1], blobs[j - 1]), Match);
                if (i > 0 && inRow(i - 1, j))
                    take(cost[at(i - 1, j)] + (isUnderscore(*symbols[i - 1]) ? 0 : kLeftOut), SymbolLeftOut);
                // A wide glyph (a Chinese character) holds several blobs.
                if (j > first[i]) {
                    const auto holds = [&](size_t k) {
                        return k < n && symbols[k]->left <= blobs[j - 1] && blobs[j - 1] < symbols[k]->right;
                    };
                    take(cost[at(i, j - 1)] + ((i > 0 && holds(i - 1)) || holds(i) ? kHeld : kLeftOut), BlobLeftOut);
                }
                cost[at(i, j)] = best;
            }
        }
        for (size_t i = n, j = m; i > 0 || j > 0;) {
            switch (steps[at(i, j)]) {
            case Match:
                m_places[symbols[i - 1]] = {blobs[j - 1], true};
                --i, --j;
                break;
            case SymbolLeftOut:
                --i;
                break;
            case BlobLeftOut:
                --j;
                break;
            }
        }
    }

    // Where a symbol's glyph stands.
    double of(const SymbolBox &symbol) const { return m_places.at(&symbol).x; }
    // Whether it was matched to glyph ink: one that was not is no glyph of
    // its own.
    bool placed(const SymbolBox &symbol) const { return m_places.at(&symbol).placed; }

private:
    // The left and right edges of some boxes, each side in order, to count
    // the boxes that reach into a stretch of columns in the time of a
    // look-up.
    class BoxEdges
    {
    public:
        void add(const SymbolBox &symbol)
        {
            m_lefts.push_back(symbol.left);
            m_rights.push_back(symbol.right);
        }

        void sort()
        {
            std::sort(m_lefts.begin(), m_lefts.end());
            std::sort(m_rights.begin(), m_rights.end());
        }

        // The boxes that start before `to` and do not end by `from`.
        long reaching(double from, double to) const
        {
            return (std::lower_bound(m_lefts.begin(), m_lefts.end(), to) - m_lefts.begin())
                - (std::upper_bound(m_rights.begin(), m_rights.end(), from) - m_rights.begin());
        }

    private:
        std::vector<int> m_lefts, m_rights;
    };

    // Leaving a symbol or a blob out costs more than matching a glyph whose
    // box is a cell off.
    static constexpr double kLeftOut = 2, kHeld = 0.2;
    // Where a symbol's blobs are looked for: its box and this many cells on
    // either side (a match costs the most from two and a half cells off),
    // and this many blobs beyond, for the underscores Tesseract read over a
    // run that holds no glyph ink.
    static constexpr double kNearCells = 4;
    static constexpr size_t kNearBlobs = 8;

    // How far a blob lies outside a symbol's box, in cells of the pitch at
    // the symbol.
    static double matchCost(const SymbolBox &symbol, double cell, double blob)
    {
        constexpr double kFarthest = 2.5, kUnplaced = 0.5, kOffCentre = 0.1;
        const double centre = (symbol.left + symbol.right) / 2.0;
        // A box shrunk to nothing tells nothing of where its glyph is.
        if (symbol.right - symbol.left < cell / 4)
            return kUnplaced;
        const double outside = std::max({0.0, symbol.left - blob, blob - symbol.right});
        return std::min((outside + kOffCentre * std::abs(blob - centre)) / cell, kFarthest);
    }

    struct Place
    {
        double x = 0;
        bool placed = false;
    };
    std::map<const SymbolBox *, Place> m_places;
};

// A flat stroke below the feet, wide as an underscore at least: either a
// run of underscores or a line drawn under the text.
struct Stroke
{
    int left = 0, right = 0;
    double pitch = 1;
    bool underscores = false; // else an underline, a rule or a glyph's foot
    int count = 0;
    bool blankBefore = false, blankAfter = false;
};

// A stretch of the text: glyphs of one word, or a run of underscores.
struct Piece
{
    std::string text;
    size_t word = 0;
    const Stroke *run = nullptr;
    double firstKey = 0, lastKey = 0; // where its first and last glyph stand
    bool across = false;              // of a word that Tesseract read across a run
};

class UnderscoreLine
{
public:
    UnderscoreLine(const std::vector<WordBox> &words, const Pix *image);

    std::string text() const;

private:
    void findStrokes();
    bool nextToChinese(const Stroke &stroke) const;
    // A run that touches the descender of the glyph beside it (the stem of
    // a p after it, of a q before it) is one piece with that glyph, which
    // goes on up into the line: the run apart from the stem, a stroke's
    // width at one end of the piece, if a run's width is left and it is no
    // glyph's tail.
    std::optional<InkPiece> offADescender(const InkPiece &low) const;
    // Which of the low pieces are parts of an underline that a browser
    // left out around descenders.
    std::vector<bool> underlineParts(const std::vector<InkPiece> &lows, int thickest) const;
    // Whether columns [from, to) hold ink of the glyphs' lower half; in
    // the rows from `below` on, ink joined to the row above it.
    bool lowerGlyphInkOver(int from, int to, int below) const;
    void measureBlanks(Stroke &stroke) const;
    bool blankBesideRun(int gap, int glyphEdge, int direction, const Stroke &run) const;
    std::vector<std::pair<int, int>> gapsBetween(double from, double to) const;
    bool blankBetweenGlyphs(double from, double to) const;
    // Whether glyphs at columns from and to stand closer than a blank in
    // any font leaves them, bearings and all.
    bool closeTogether(double from, double to) const;
    bool isMarkOf(const SymbolBox &symbol, const Stroke &stroke) const;
    // Whether a stroke that reaches into columns [from, to) passes the test.
    template<typename Test>
    bool anyStrokeWithin(int from, int to, Test test) const;
    bool inkBelow(const SymbolBox &symbol) const;
    std::vector<Piece> piecesOf(size_t word, bool *rebuilt) const;
    // Matched only for a line that has underscores to place: most have none.
    const GlyphPlaces &places() const;

    const std::vector<WordBox> &m_words;
    const Pix *m_image;
    InkMask m_ink;
    LineRows m_rows;
    GlyphInk m_glyphInk;
    GlyphEdges m_glyphEdges;
    Pitch m_pitch;
    mutable std::optional<GlyphPlaces> m_places;
    // In order of their left ends, each with the farthest right end of it
    // and those before it, so that the strokes under a glyph are found
    // without a walk over the line's.
    std::vector<Stroke> m_strokes;
    // The dashes and dots of a dashed or dotted line below the glyphs.
    std::vector<InkPiece> m_dashes;
    std::vector<int> m_strokesReach;
    // The middles of the runs of underscores, in order.
    std::vector<double> m_runMiddles;
};

UnderscoreLine::UnderscoreLine(const std::vector<WordBox> &words, const Pix *image)
    : m_words(words)
    , m_image(image)
    , m_ink(image, rowsOf(words).first, rowsOf(words).second)
    , m_rows(words, m_ink)
    , m_glyphInk(m_ink, m_rows)
    , m_glyphEdges(words, m_glyphInk)
    , m_pitch(words, m_glyphInk, m_rows)
{
    // The glyphs are judged by the line's writing, the strokes below them
    // by the writing each belongs to.
    m_ink.judgeByColumnWriting(image, m_rows.feet);
    findStrokes();
}

const GlyphPlaces &UnderscoreLine::places() const
{
    if (!m_places)
        m_places.emplace(m_words, m_glyphInk, m_pitch);
    return *m_places;
}

void UnderscoreLine::findStrokes()
{
    const int thickest = std::max(3, m_rows.height() / 6);
    const int gap = std::max(2, static_cast<int>(m_pitch.at(0) / 5));
    // The rows of a stroke's rim above it at a cell's scale.
    const int rimRows = std::max(1, m_rows.height() / 12);
    std::vector<InkPiece> pieces = inkPieces(m_ink, m_rows.feet, m_rows.zoneBottom());
    for (InkPiece &piece : pieces)
        piece.reachesUp = goesUpIntoGlyphs(m_ink, piece, rimRows);
    const std::vector<InkPiece> lows = joinedAcrossBreaks(std::move(pieces), gap);
    // A dash of a dashed line (a grid, a rule) has other dashes or dots
    // within about half a character on either side, on its rows, with no
    // glyph between: a run of underscores is one stroke, and the ink beside
    // it is a glyph or a blank's width away. Nor is a mark of Tesseract's
    // over such dashes an underscore.
    const auto dashed = [&](const InkPiece &low) {
        const double pitch = m_pitch.at((low.left + low.right) / 2.0);
        return !low.reachesUp && std::any_of(lows.begin(), lows.end(), [&](const InkPiece &other) {
            if (&other == &low || other.reachesUp || other.top >= low.bottom || low.top >= other.bottom)
                return false;
            const int from = other.right <= low.left ? other.right : low.right;
            const int to = other.right <= low.left ? low.left : other.left;
            return to > from && to - from <= kDashGap * pitch && !m_glyphInk.any(from, to);
        });
    };
    for (const InkPiece &low : lows) {
        if (dashed(low))
            m_dashes.push_back(low);
    }
    // The top of something that goes on down below the rows looked at (a
    // window's frame under a terminal's last line, touched by the
    // underscores of a search hit in reverse video there) is no stroke of
    // the line: its thickness lies beyond them.
    std::optional<InkScale> lineScale;
    const auto goesOnBelow = [&](const InkPiece &low) {
        const int row = low.bottom;
        Pix *image = const_cast<Pix *>(m_image);
        if (row < std::min(m_rows.zoneBottom(), m_ink.bottom()) || row >= static_cast<int>(pixGetHeight(image)))
            return false;
        if (!lineScale)
            lineScale = InkScale::ofCell(m_image, 0, m_ink.top(), m_ink.width(), m_ink.bottom() - m_ink.top());
        const l_uint32 *line = pixGetData(image) + static_cast<size_t>(row) * pixGetWpl(image);
        int below = 0;
        for (int x = low.left; x < low.right; ++x)
            below += lineScale->isInk(static_cast<int>(GET_DATA_BYTE(line, x)));
        return 4 * below >= 3 * (low.right - low.left);
    };
    const std::vector<bool> underline = underlineParts(lows, thickest);
    const auto strokeOf = [&](const InkPiece &low, bool underlinePart) -> std::optional<Stroke> {
        Stroke stroke;
        stroke.left = low.left;
        stroke.right = low.right;
        stroke.pitch = m_pitch.at((low.left + low.right) / 2.0);
        if (low.bottom - low.top > thickest || low.right - low.left < stroke.pitch / 2 || goesOnBelow(low))
            return std::nullopt;
        // A real underscore ends at the glyphs on either side; the
        // underline of a link or a rule runs on under them. The foot of a
        // glyph (j, a bracket), and an underline that touches the glyphs'
        // feet, go on up into them. Glyphs are looked for in their lower
        // half, where every letter has ink: the arms of slanted capitals
        // reach out over an underscore beside them higher up (FRAME_OK in
        // an italic comment).
        const int tolerance = std::max(2, static_cast<int>(stroke.pitch / 4));
        // A stroke right below the feet keeps its own rim above them.
        const int below = std::min(m_rows.feet, low.top - rimRows);
        stroke.underscores = !low.reachesUp && !lowerGlyphInkOver(low.left + tolerance, low.right - tolerance, below)
            && !nextToChinese(stroke) && !dashed(low) && !underlinePart;
        return stroke;
    };
    for (size_t k = 0; k < lows.size(); ++k) {
        const InkPiece &piece = lows[k];
        // A run apart from a descender it touches, else the piece as it is.
        const std::optional<InkPiece> run = piece.reachesUp ? offADescender(piece) : std::nullopt;
        std::optional<Stroke> stroke = run ? strokeOf(*run, underline[k]) : std::nullopt;
        if (!stroke || !stroke->underscores)
            stroke = strokeOf(piece, underline[k]);
        if (stroke)
            m_strokes.push_back(*stroke);
    }
    std::sort(m_strokes.begin(), m_strokes.end(), [](const Stroke &a, const Stroke &b) { return a.left < b.left; });
    for (const Stroke &stroke : m_strokes)
        m_strokesReach.push_back(std::max(stroke.right, m_strokesReach.empty() ? stroke.right : m_strokesReach.back()));
    for (Stroke &stroke : m_strokes) {
        if (stroke.underscores) {
            stroke.count = std::max(1, static_cast<int>(std::lround((stroke.right - stroke.left) / stroke.pitch)));
            measureBlanks(stroke);
            m_runMiddles.push_back((stroke.left + stroke.right) / 2.0);
        }
    }
    std::sort(m_runMiddles.begin(), m_runMiddles.end());
}

std::optional<InkPiece> UnderscoreLine::offADescender(const InkPiece &low) const
{
    // The columns where the piece goes on up into the glyphs.
    int upLeft = INT_MAX, upRight = INT_MIN;
    for (int x = low.left; x < low.right; ++x) {
        if (m_ink.at(x, m_rows.feet)
            && (m_ink.at(x - 1, m_rows.feet - 1) || m_ink.at(x, m_rows.feet - 1) || m_ink.at(x + 1, m_rows.feet - 1))) {
            upLeft = std::min(upLeft, x);
            upRight = x + 1;
        }
    }
    const double pitch = m_pitch.at((low.left + low.right) / 2.0);
    const double stem = std::max(2.0, pitch / 3);
    if (upRight <= upLeft || upRight - upLeft > stem)
        return std::nullopt;
    InkPiece rest{low.left, low.right, INT_MAX, INT_MIN, false};
    if (upLeft - low.left >= pitch / 2 && low.right - upRight <= stem)
        rest.right = upLeft;
    else if (low.right - upRight >= pitch / 2 && upLeft - low.left <= stem)
        rest.left = upRight;
    else
        return std::nullopt;
    for (int y = m_rows.feet; y < m_rows.zoneBottom(); ++y) {
        for (int x = rest.left; x < rest.right; ++x) {
            if (m_ink.at(x, y)) {
                rest.top = std::min(rest.top, y);
                rest.bottom = y + 1;
            }
        }
    }
    // The tails of g, j and y, the foot of an @, run on from a stem's foot
    // half a cell or so: a run beside a stem is as long as a run.
    if (rest.bottom <= rest.top || rest.right - rest.left < 0.8 * pitch)
        return std::nullopt;
    return rest;
}

// A browser leaves a link's underline out where a descender crosses it,
// a pixel or two either side: the part of it under the blank between two
// words, cut off by a "y" and a "p", looks like an underscore. Flat pieces
// in line with each other, with nothing between them but such a crossing,
// are one line; where any of them runs on under glyphs, all are that
// underline. Between two runs of underscores a descender leaves more room
// on either side: its glyph's cell is as wide as theirs.
std::vector<bool> UnderscoreLine::underlineParts(const std::vector<InkPiece> &lows, int thickest) const
{
    std::vector<bool> underline(lows.size(), false);
    std::vector<size_t> flat;
    for (size_t k = 0; k < lows.size(); ++k) {
        if (!lows[k].reachesUp && lows[k].bottom - lows[k].top <= thickest)
            flat.push_back(k);
    }
    // Whether only a crossing stroke lies between flat pieces a and b, a
    // left of b.
    const auto crossedOnly = [&](const InkPiece &a, const InkPiece &b) {
        if (b.left <= a.right || a.bottom <= b.top || b.bottom <= a.top)
            return false;
        // Two descenders side by side ("py") leave no piece between them.
        const double pitch = m_pitch.at((a.right + b.left) / 2.0);
        if (b.left - a.right > 2 * pitch)
            return false;
        const int top = std::min(a.top, b.top) - 1, bottom = std::max(a.bottom, b.bottom) + 1;
        const int margin = std::max(2, std::max(a.bottom - a.top, b.bottom - b.top) + 1);
        // The blank columns beside each crossing: at most the margin at
        // either end, twice it between two crossings.
        int blank = 0;
        bool crossed = false;
        for (int x = a.right; x < b.left; ++x) {
            bool ink = false;
            for (int y = top; y < bottom && !ink; ++y)
                ink = m_ink.at(x, y);
            if (!ink) {
                if (++blank > (crossed ? 2 : 1) * margin)
                    return false;
                continue;
            }
            crossed = true;
            blank = 0;
        }
        return crossed && blank <= margin;
    };
    // The chains of such pieces: each piece's link to the first of its
    // chain. The pieces are in order of their left ends.
    std::vector<size_t> chain(lows.size());
    for (size_t k = 0; k < chain.size(); ++k)
        chain[k] = k;
    const auto firstOf = [&chain](size_t k) {
        while (chain[k] != k)
            k = chain[k] = chain[chain[k]];
        return k;
    };
    std::vector<bool> linked(lows.size(), false);
    for (size_t i = 0; i < flat.size(); ++i) {
        const InkPiece &a = lows[flat[i]];
        for (size_t j = i + 1; j < flat.size() && lows[flat[j]].left - a.right <= 2 * m_pitch.at(a.right); ++j) {
            if (crossedOnly(a, lows[flat[j]])) {
                const size_t from = firstOf(flat[i]), to = firstOf(flat[j]);
                chain[std::max(from, to)] = std::min(from, to);
                linked[flat[i]] = linked[flat[j]] = true;
            }
        }
    }
    std::vector<bool> runsUnderGlyphs(lows.size(), false);
    for (size_t k : flat) {
        const int tolerance = std::max(2, static_cast<int>(m_pitch.at((lows[k].left + lows[k].right) / 2.0) / 4));
        if (linked[k] && lowerGlyphInkOver(lows[k].left + tolerance, lows[k].right - tolerance, m_rows.feet))
            runsUnderGlyphs[firstOf(k)] = true;
    }
    for (size_t k : flat)
        underline[k] = linked[k] && runsUnderGlyphs[firstOf(k)];
    return underline;
}

bool UnderscoreLine::lowerGlyphInkOver(int from, int to, int below) const
{
    for (int x = std::max(0, from); x < std::min(m_ink.width(), to); ++x) {
        for (int y = m_rows.feet - m_rows.height() / 2; y < m_rows.feet; ++y) {
            // From `below` on, only ink that goes on up: a stroke's own rim
            // does not, a glyph's foot (a slash's, a bracket's) does.
            if (m_ink.at(x, y) && (y < below || m_ink.at(x - 1, y - 1) || m_ink.at(x, y - 1) || m_ink.at(x + 1, y - 1)))
                return true;
        }
    }
    return false;
}

template<typename Test>
bool UnderscoreLine::anyStrokeWithin(int from, int to, Test test) const
{
    // The strokes that start before `to`; of those, walked back, only the
    // ones whose right ends reach past `from` can.
    const auto starts = std::partition_point(m_strokes.begin(), m_strokes.end(),
                                             [to](const Stroke &stroke) { return stroke.left < to; });
    for (size_t k = static_cast<size_t>(starts - m_strokes.begin()); k > 0 && m_strokesReach[k - 1] > from; --k) {
        if (m_strokes[k - 1].right > from && test(m_strokes[k - 1]))
            return true;
    }
    return false;
}

// Identifiers are Latin: the feet of Chinese characters, which reach out
// low beside their neighbours, are never taken for underscores, unless
// Tesseract read an underscore over the stroke itself between a Chinese
// character and a Latin letter or digit (a file name's 会议纪要_3月 in a
// terminal).
bool UnderscoreLine::nextToChinese(const Stroke &stroke) const
{
    const SymbolBox *before = m_glyphEdges.endingBy(stroke.left + 1);
    const SymbolBox *after = m_glyphEdges.startingFrom(stroke.right - 1);
    const bool chineseBefore = before && chinese(before->text), chineseAfter = after && chinese(after->text);
    if (!chineseBefore && !chineseAfter)
        return false;
    const auto latin = [](const SymbolBox *glyph) {
        return glyph && glyph->text.size() == 1 && std::isalnum(static_cast<unsigned char>(glyph->text[0]));
    };
    if (!(chineseBefore ? latin(after) : latin(before)))
        return true;
    return std::none_of(m_words.begin(), m_words.end(), [&](const WordBox &word) {
        return std::any_of(word.symbols.begin(), word.symbols.end(), [&](const SymbolBox &symbol) {
            const int overlap = std::min(symbol.right, stroke.right) - std::max(symbol.left, stroke.left);
            return isUnderscore(symbol) && 2 * overlap >= std::min(symbol.right - symbol.left, stroke.right - stroke.left);
        });
    });
}

// Beside a run, which fills its cells to their edges, a blank leaves the gap
// of a blank besides the glyph's bearing: at least half an underscore's
// width, in any font.
bool UnderscoreLine::blankBesideRun(int gap, int glyphEdge, int direction, const Stroke &run) const
{
    const double underscore = static_cast<double>(run.right - run.left) / run.count;
    const double bearing = glyphEdge < 0 ? 0 : m_glyphInk.bearing(glyphEdge, direction, run.pitch);
    return gap - bearing >= 0.45 * underscore;
}

// The runs of columns without glyph ink between columns from and to, as
// [left, right).
std::vector<std::pair<int, int>> UnderscoreLine::gapsBetween(double from, double to) const
{
    std::vector<std::pair<int, int>> gaps;
    const int end = static_cast<int>(std::min<double>(m_glyphInk.width(), to));
    for (int x = std::max(0, static_cast<int>(std::ceil(from))); x < end;) {
        if (m_glyphInk.at(x)) {
            ++x;
            continue;
        }
        int gapEnd = x;
        while (gapEnd < end && !m_glyphInk.at(gapEnd))
            ++gapEnd;
        gaps.emplace_back(x, gapEnd);
        x = gapEnd;
    }
    return gaps;
}

// Between two glyphs, a gap without glyph ink wider than a blank, less the
// glyphs' bearings.
bool UnderscoreLine::blankBetweenGlyphs(double from, double to) const
{
    const double pitch = m_pitch.at((from + to) / 2);
    const std::vector<std::pair<int, int>> gaps = gapsBetween(from, to);
    return std::any_of(gaps.begin(), gaps.end(), [&](const std::pair<int, int> &gap) {
        const double bearings = m_glyphInk.bearing(gap.first, -1, pitch) + m_glyphInk.bearing(gap.second, 1, pitch);
        return gap.second - gap.first - bearings >= 0.45 * pitch;
    });
}

bool UnderscoreLine::closeTogether(double from, double to) const
{
    const double pitch = m_pitch.at((from + to) / 2);
    const std::vector<std::pair<int, int>> gaps = gapsBetween(from, to);
    return std::none_of(gaps.begin(), gaps.end(), [pitch](const std::pair<int, int> &gap) {
        return gap.second - gap.first >= 0.45 * pitch;
    });
}

void UnderscoreLine::measureBlanks(Stroke &stroke) const
{
    // The ink beside the run: a glyph's, or another run's, which keeps no
    // bearing; none within reach leaves a blank.
    const int reach = static_cast<int>(std::ceil(2 * stroke.pitch)) + 1;
    int before = stroke.left - reach, after = stroke.right + reach;
    int glyphBefore = -1, glyphAfter = -1;
    for (int x = stroke.left - 1; x >= before && x >= 0; --x) {
        if (m_glyphInk.at(x)) {
            before = glyphBefore = x + 1;
            break;
        }
    }
    for (int x = stroke.right; x < after && x < m_glyphInk.width(); ++x) {
        if (m_glyphInk.at(x)) {
            after = glyphAfter = x;
            break;
        }
    }
    // Only the runs within reach can stand nearer than the glyphs: the
    // nearest that starts after this one, and, walked back from it, those
    // whose right ends still reach past `before`.
    const auto next = std::partition_point(m_strokes.begin(), m_strokes.end(),
                                           [&stroke](const Stroke &other) { return other.left < stroke.right; });
    for (auto other = next; other != m_strokes.end() && other->left < after; ++other) {
        if (other->underscores) {
            after = other->left;
            glyphAfter = -1;
            break;
        }
    }
    for (size_t k = static_cast<size_t>(next - m_strokes.begin()); k > 0 && m_strokesReach[k - 1] > before; --k) {
        const Stroke &other = m_strokes[k - 1];
        if (other.underscores && &other != &stroke && other.right <= stroke.left && other.right > before) {
            before = other.right;
            glyphBefore = -1;
        }
    }
    stroke.blankBefore = blankBesideRun(stroke.left - before, glyphBefore, -1, stroke);
    stroke.blankAfter = blankBesideRun(after - stroke.right, glyphAfter, 1, stroke);
}

bool UnderscoreLine::inkBelow(const SymbolBox &symbol) const
{
    for (int y = m_rows.feet; y < m_rows.zoneBottom(); ++y) {
        for (int x = symbol.left - 1; x <= symbol.right; ++x) {
            if (m_ink.at(x, y) && std::none_of(m_dashes.begin(), m_dashes.end(), [x, y](const InkPiece &dash) {
                    return x >= dash.left && x < dash.right && y >= dash.top && y < dash.bottom;
                }))
                return true;
        }
    }
    return false;
}

bool UnderscoreLine::isMarkOf(const SymbolBox &symbol, const Stroke &stroke) const
{
    const int overlap = std::min(symbol.right, stroke.right) - std::max(symbol.left, stroke.left);
    if (overlap <= 0 || 2 * overlap < std::min(symbol.right - symbol.left, stroke.right - stroke.left))
        return false;
    // Besides an underscore, Tesseract makes a dash, a dot or even a letter
    // of a run: a symbol with no glyph of its own. A glyph whose box alone
    // Tesseract put there keeps its ink, and beside a line under the text
    // (or the foot of a glyph) only an underscore is a mark.
    return isUnderscore(symbol) || (stroke.underscores && !places().placed(symbol));
}

// A word's glyphs without the marks Tesseract made of low strokes, split
// where a run of underscores lies between two of them. A word read across
// a run may have lost a blank beside it too: it is split where its glyphs
// stand a blank apart.
std::vector<Piece> UnderscoreLine::piecesOf(size_t w, bool *rebuilt) const
{
    const WordBox &word = m_words[w];
    const bool across =
        anyStrokeWithin(word.left, word.right, [](const Stroke &stroke) { return stroke.underscores; });
    *rebuilt = across;
    std::vector<Piece> pieces;
    bool open = false;
    for (const SymbolBox &symbol : word.symbols) {
        // Tesseract also reads an underscore where the ink shows none,
        // beside the underline of a link or at the end of a word.
        // A mark overlaps its stroke.
        if (anyStrokeWithin(symbol.left, symbol.right, [&](const Stroke &stroke) { return isMarkOf(symbol, stroke); })
            || (isUnderscore(symbol) && !inkBelow(symbol))) {
            *rebuilt = true;
            open = false;
            continue;
        }
        const double key = places().of(symbol);
        if (open) {
            const double last = pieces.back().lastKey;
            const auto run = std::upper_bound(m_runMiddles.begin(), m_runMiddles.end(), last);
            const bool split = run != m_runMiddles.end() && *run < key;
            open = !split && !(across && blankBetweenGlyphs(last, key));
            *rebuilt |= !open;
        }
        if (!open)
            pieces.push_back({{}, w, nullptr, key, key, across});
        pieces.back().text += symbol.text;
        pieces.back().lastKey = key;
        open = true;
    }
    if (!*rebuilt) {
        const double middle = (word.left + word.right) / 2.0;
        return {{word.text, w, nullptr, middle, middle}};
    }
    return pieces;
}

std::string joined(const std::vector<WordBox> &words)
{
    std::string text;
    for (const WordBox &word : words)
        text += (text.empty() ? "" : " ") + word.text;
    return text;
}

std::string UnderscoreLine::text() const
{
    // No run of underscores and no mark of Tesseract's to weigh: the line
    // is Tesseract's, word for word.
    const bool runs = std::any_of(m_strokes.begin(), m_strokes.end(), [](const Stroke &stroke) { return stroke.underscores; });
    const bool marks = std::any_of(m_words.begin(), m_words.end(), [](const WordBox &word) {
        return std::any_of(word.symbols.begin(), word.symbols.end(), isUnderscore);
    });
    if (!runs && !marks)
        return joined(m_words);
    std::vector<Piece> pieces;
    bool changed = false;
    for (size_t w = 0; w < m_words.size(); ++w) {
        bool rebuilt = false;
        for (Piece &piece : piecesOf(w, &rebuilt))
            pieces.push_back(std::move(piece));
        changed |= rebuilt;
    }
    // Each run goes before the first glyph that stands after it, in
    // Tesseract's order of the glyphs, runs before the same glyph in their
    // own order: the first piece whose place, or that of a piece before it,
    // lies after the run's middle.
    std::vector<double> farthest;
    for (const Piece &piece : pieces)
        farthest.push_back(std::max(piece.firstKey, farthest.empty() ? piece.firstKey : farthest.back()));
    std::vector<std::vector<Piece>> runsBefore(pieces.size() + 1);
    for (const Stroke &stroke : m_strokes) {
        if (!stroke.underscores)
            continue;
        changed = true;
        const double middle = (stroke.left + stroke.right) / 2.0;
        const size_t after = static_cast<size_t>(std::upper_bound(farthest.begin(), farthest.end(), middle) - farthest.begin());
        runsBefore[after].push_back({std::string(static_cast<size_t>(stroke.count), '_'), 0, &stroke, middle, middle});
    }
    std::vector<Piece> withRuns;
    for (size_t i = 0; i <= pieces.size(); ++i) {
        for (Piece &run : runsBefore[i])
            withRuns.push_back(std::move(run));
        if (i < pieces.size())
            withRuns.push_back(std::move(pieces[i]));
    }
    pieces = std::move(withRuns);
    // A line without underscores is Tesseract's, word for word.
    if (!changed)
        return joined(m_words);
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces[i];
        if (i > 0) {
            const Piece &before = pieces[i - 1];
            // Tesseract's blanks between words stand, but for those it put
            // into a word it read across a run, where its glyphs stand closer
            // than any blank leaves them; a word split where it held a mark
            // or a blank gets one there.
            bool blank = true;
            if (before.run || piece.run)
                blank = (before.run && before.run->blankAfter) || (piece.run && piece.run->blankBefore);
            else if (before.word != piece.word && (before.across || piece.across))
                blank = !closeTogether(before.lastKey, piece.firstKey);
            if (blank)
                text += ' ';
        }
        text += piece.text;
    }
    return text;
}

} // namespace

std::string lineText(const std::vector<WordBox> &words, const Pix *image)
{
    if (words.empty())
        return {};
    if (!image)
        return joined(words);
    return UnderscoreLine(words, image).text();
}

} // namespace visionstandin::detail

