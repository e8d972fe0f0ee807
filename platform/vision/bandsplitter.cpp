#include "bandsplitter.h"

#include "ink.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace visionstandin::detail {

namespace {

struct Rows
{
    int top;
    int bottom; // one past the last row
    int height() const { return bottom - top; }
};

// Per row, the edges that are not part of long vertical structure, and the
// first and last column that has one.
struct RowEdges
{
    std::vector<int> counts;
    std::vector<int> first;
    std::vector<int> last;
};

// Columns kept on either side of a band's writing: the faint fringe of
// anti-aliased glyphs lies outside their edges.
constexpr int kWritingMargin = 4;

// A row's grey values in the order of its pixels: Leptonica keeps the first
// of four in the most significant byte of a word, whatever the machine.
void unpackRow(const l_uint32 *line, int words, uint8_t *values)
{
#ifdef L_BIG_ENDIAN
    std::memcpy(values, line, static_cast<size_t>(words) * 4);
#else
    for (int i = 0; i < words; ++i) {
        const l_uint32 word = __builtin_bswap32(line[i]);
        std::memcpy(values + 4 * i, &word, 4);
    }
#endif
}

// Eight of a row's edge flags, which are 0 or 1, read as one word.
inline uint64_t eightFlags(const uint8_t *flags)
{
    uint64_t word;
    std::memcpy(&word, flags, sizeof word);
    return word;
}

// How many of eight flags are set: the product adds all eight bytes up in
// its top one.
inline int setFlags(uint64_t word)
{
    return static_cast<int>((word * 0x0101010101010101ull) >> 56);
}

RowEdges writingEdgesPerRow(const Pix *gray, const BandRules &rules)
{
    const int width = static_cast<int>(pixGetWidth(gray));
    const int height = static_cast<int>(pixGetHeight(gray));
    const int wpl = static_cast<int>(pixGetWpl(gray));
    l_uint32 *data = pixGetData(const_cast<Pix *>(gray));

    // Rows of edge flags are padded to whole words of eight, so that they
    // are scanned a word at a time; the padding holds no edge.
    const int stride = (width + 7) / 8 * 8;
    std::vector<uint8_t> edges(static_cast<size_t>(stride) * height, 0);
    std::vector<uint8_t> values(static_cast<size_t>(wpl) * 4);
    std::vector<int> runStart(width, -1);
    std::vector<int> lastEdge(width, -1);
    // A run of edges in one column that is long enough is structure: its
    // pixels are cleared once the run ends. A run goes on across a row or
    // two without the edge: there a table's rule meets its border in the
    // border's own colour. A run is closed when the next edge of its
    // column lies farther below its last one than such a gap allows, or at
    // the bottom of the frame. In an image shorter than such a run (a region
    // cut out of a frame), a run from its top to its bottom is the same
    // border.
    const int longestStep = std::max(rules.structureGap, 0) + 1;
    auto endRun = [&](int x) {
        const int end = lastEdge[x] + 1;
        const bool wholeHeight = runStart[x] >= 0 && runStart[x] < longestStep && end + longestStep > height;
        if (runStart[x] >= 0 && (end - runStart[x] >= rules.structureRows || wholeHeight)) {
            for (int y = runStart[x]; y < end; ++y)
                edges[static_cast<size_t>(y) * stride + x] = 0;
        }
        runStart[x] = -1;
    };
    for (int y = 0; y < height; ++y) {
        unpackRow(data + static_cast<size_t>(y) * wpl, wpl, values.data());
        uint8_t *row = edges.data() + static_cast<size_t>(y) * stride;
        // Every pixel's flag first, in a loop the vectoriser takes whole;
        // then only the words that hold an edge, for the runs.
        for (int x = 1; x < width; ++x)
            row[x] = std::abs(static_cast<int>(values[x]) - static_cast<int>(values[x - 1])) >= rules.edgeContrast;
        for (int from = 0; from < width; from += 8) {
            if (!eightFlags(row + from))
                continue;
            for (int x = from; x < from + 8; ++x) {
                if (!row[x])
                    continue;
                if (runStart[x] >= 0 && y - lastEdge[x] > longestStep)
                    endRun(x);
                if (runStart[x] < 0)
                    runStart[x] = y;
                lastEdge[x] = y;
            }
        }
    }
    for (int x = 1; x < width; ++x)
        endRun(x);

    RowEdges rows{std::vector<int>(height, 0), std::vector<int>(height, width), std::vector<int>(height, -1)};
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = edges.data() + static_cast<size_t>(y) * stride;
        int firstWord = -1;
        int lastWord = -1;
        for (int from = 0; from < width; from += 8) {
            const uint64_t word = eightFlags(row + from);
            if (!word)
                continue;
            rows.counts[y] += setFlags(word);
            if (firstWord < 0)
                firstWord = from;
            lastWord = from;
        }
        if (firstWord < 0)
            continue;
        int first = firstWord;
        while (!row[first])
            ++first;
        int last = lastWord + 7;
        while (!row[last])
            --last;
        rows.first[y] = first;
        rows.last[y] = last;
    }
    return rows;
}

// The first of a mark's rows that are the top of a fill going on down into
// the writing below (a search hit in reverse video that takes the whole
// height of a terminal's line): from it on, each row shows the same pixels
// across its span as the row below it but for a few (the tops of the tall
// glyphs in the fill's first row of writing), and the row above it does not
// (the fill does not come down from higher up); rows.bottom where the mark
// holds none.
int fillTopOf(const Pix *gray, const RowEdges &edges, const Rows &rows, const BandRules &rules)
{
    constexpr double kAlike = 7.0 / 8;
    if (rows.top < 1 || rows.bottom >= static_cast<int>(pixGetHeight(gray)))
        return rows.bottom;
    const int wpl = static_cast<int>(pixGetWpl(const_cast<Pix *>(gray)));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(gray));
    // How many columns of row y's span row r shows alike.
    const auto alike = [&](int y, int r) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        const l_uint32 *other = data + static_cast<size_t>(r) * wpl;
        int same = 0;
        for (int x = edges.first[y]; x < edges.last[y]; ++x) {
            same += std::abs(static_cast<int>(GET_DATA_BYTE(line, x)) - static_cast<int>(GET_DATA_BYTE(other, x)))
                < rules.edgeContrast;
        }
        return same;
    };
    const auto span = [&](int y) { return edges.last[y] - edges.first[y]; };
    int top = rows.bottom;
    while (top > rows.top && span(top - 1) > 0 && alike(top - 1, top) >= kAlike * span(top - 1))
        --top;
    if (top == rows.bottom || alike(top, top - 1) >= kAlike * span(top))
        return rows.bottom;
    return top;
}

// Runs of rows with writing, each with the marks that touch it (an
// underscore, a descender, an accent): a mark's rows have too few edges to
// count as writing, yet they are what tells "make_install" from "make
// install". Marks that touch no writing are left as short runs for
// mergeShortRuns; longer runs of such rows are structure (the sides of a
// button) and are dropped.
std::vector<Rows> writingRuns(const Pix *gray, const RowEdges &edges, const BandRules &rules)
{
    const std::vector<int> &counts = edges.counts;
    // A mark is short; a row whose few edges lie far apart is a rule (a
    // table's or a page's), which separates writing.
    const auto spanOf = [&](const Rows &rows) {
        int span = 0;
        for (int y = rows.top; y < rows.bottom; ++y)
            span = std::max(span, edges.last[y] - edges.first[y]);
        return span;
    };
    struct Run
    {
        Rows rows;
        bool mark;
    };
    std::vector<Run> runs;
    const int height = static_cast<int>(counts.size());
    for (int y = 0; y < height;) {
        if (counts[y] == 0) {
            ++y;
            continue;
        }
        const bool mark = counts[y] <= rules.strayEdges;
        const int top = y;
        while (y < height && counts[y] > 0 && (counts[y] <= rules.strayEdges) == mark)
            ++y;
        runs.push_back({{top, y}, mark});
    }
    // The top of a fill belongs to the line below, however far it reaches
    // across and whatever marks of the line above (its underscores) it
    // touches. Below the bottom of a fill lies no line (at most a row of
    // its underscores).
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        if (!runs[i].mark || runs[i + 1].mark || runs[i + 1].rows.top != runs[i].rows.bottom
            || runs[i + 1].rows.height() < rules.shortWriting)
            continue;
        const int fillTop = fillTopOf(gray, edges, runs[i].rows, rules);
        runs[i + 1].rows.top = fillTop;
        runs[i].rows.bottom = fillTop;
    }
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run &run) { return run.rows.height() == 0; }),
               runs.end());

    std::vector<Rows> writing;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].mark)
            writing.push_back(runs[i].rows);
    }
    std::vector<Rows> result;
    size_t next = 0; // the first writing run below the current one
    for (size_t i = 0; i < runs.size(); ++i) {
        const Rows rows = runs[i].rows;
        if (!runs[i].mark) {
            ++next;
            continue;
        }
        // A mark hangs from the writing above it (a descender, an
        // underscore) more often than it sits on the writing below (an
        // accent); a descender is at most half as tall as its line.
        Rows *above = next > 0 && writing[next - 1].bottom == rows.top ? &writing[next - 1] : nullptr;
        Rows *below = next < writing.size() && writing[next].top == rows.bottom ? &writing[next] : nullptr;
        const int span = spanOf(rows);
        const auto fits = [&](const Rows *run) {
            return run && (rows.height() < rules.shortWriting || 2 * rows.height() <= run->height())
                && span <= rules.markSpanPerRow * run->height();
        };
        if (fits(above))
            above->bottom = rows.bottom;
        else if (fits(below))
            below->top = rows.top;
        else if (rows.height() < rules.shortWriting && span <= rules.longestLoneMark)
            result.push_back(rows);
    }
    result.insert(result.end(), writing.begin(), writing.end());
    std::sort(result.begin(), result.end(), [](const Rows &a, const Rows &b) { return a.top < b.top; });
    return result;
}

// Whether one of the rows holds a stroke at least `length` pixels long that
// stands out from the row's ground, within columns [left, right): an
// underscore, not an i's dot or an accent.
bool holdsStroke(const Pix *gray, const Rows &rows, int length, int contrast, int left = 0, int right = INT_MAX)
{
    right = std::min(right, static_cast<int>(pixGetWidth(gray)));
    const int wpl = static_cast<int>(pixGetWpl(const_cast<Pix *>(gray)));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(gray));
    for (int y = rows.top; y < rows.bottom; ++y) {
        const int ground = mostCommonValue(histogramOf(gray, left, y, right - left, 1));
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        int stroke = 0;
        for (int x = left; x < right; ++x) {
            stroke = std::abs(static_cast<int>(GET_DATA_BYTE(line, x)) - ground) >= contrast ? stroke + 1 : 0;
            if (stroke >= length)
                return true;
        }
    }
    return false;
}

// Short runs join the nearer neighbour within reach; the rest are dropped,
// as nothing that short can be read.
std::vector<Rows> mergeShortRuns(const Pix *gray, std::vector<Rows> runs, const BandRules &rules)
{
    std::vector<Rows> merged;
    for (size_t i = 0; i < runs.size(); ++i) {
        Rows run = runs[i];
        if (run.height() >= rules.shortWriting) {
            merged.push_back(run);
            continue;
        }
        const int gapAbove = merged.empty() ? -1 : run.top - merged.back().bottom;
        const int gapBelow = i + 1 < runs.size() ? runs[i + 1].top - run.bottom : -1;
        const bool above = gapAbove >= 0 && gapAbove <= rules.mergeGap;
        const bool below = gapBelow >= 0 && gapBelow <= rules.mergeGap;
        // A thin mark within the descent of the writing above, and not close
        // to the writing below as the dot of an i is, hangs from the line
        // above: a terminal draws the underscore at the bottom of its line's
        // cell, nearer to the next line's letters than to its own. A page's
        // code block draws it a row above the next line's capitals: as long
        // as an underscore, it hangs from above however close that is.
        const bool hanging = !merged.empty() && run.height() <= rules.thinMark && gapAbove >= 0
            && gapAbove <= rules.descentPerRow * merged.back().height()
            && (gapBelow < 0 || gapBelow > 1
                || holdsStroke(gray, run,
                               std::max(rules.shortestStroke,
                                        static_cast<int>(rules.strokePerRow * merged.back().height())),
                               rules.edgeContrast));
        if (hanging) {
            merged.back().bottom = run.bottom;
            continue;
        }
        if (above && (!below || gapAbove < gapBelow))
            merged.back().bottom = run.bottom;
        else if (below)
            runs[i + 1].top = run.top;
    }
    // A run that grew from short pieces may still be too short to read.
    merged.erase(std::remove_if(merged.begin(), merged.end(),
                                [&](const Rows &run) { return run.height() < rules.shortWriting; }),
                 merged.end());
    return merged;
}

// Joins the pieces of a line cut at blank rows that cross all its glyphs
// (立 over 日 in 音; the three parts of 言 at 22 px), or whose last rows are
// a tail too tall to hang from it ("};" at 11 px). Read apart, each piece
// is Latin letters ("a" and "Fo" for 音。). The lines around them tell how
// tall a line is: the shorter of the one above and the one below, so that
// a heading beside two lines of small text a row apart does not make them
// one line.
std::vector<Rows> joinSplitLines(const std::vector<Rows> &runs, const RowEdges &edges, const BandRules &rules)
{
    const auto columnsOf = [&](const Rows &rows) {
        return std::make_pair(*std::min_element(edges.first.begin() + rows.top, edges.first.begin() + rows.bottom),
                              *std::max_element(edges.last.begin() + rows.top, edges.last.begin() + rows.bottom));
    };
    // Whether runs [first, last] are the pieces of one line between these
    // neighbours.
    const auto oneLine = [&](size_t first, size_t last, const Rows *above, const Rows *below) {
        if (!above && !below)
            return false;
        const double line = std::min(above ? above->height() : INT_MAX, below ? below->height() : INT_MAX);
        if (std::abs(runs[last].bottom - runs[first].top - line) > rules.lineLikeness * line)
            return false;
        const double gap = std::max(1.0, std::round(rules.splitGapPerRow * line));
        for (size_t k = first; k <= last; ++k) {
            if (runs[k].height() >= rules.pieceOfLine * line)
                return false;
            if (k > first) {
                const auto upper = columnsOf(runs[k - 1]), lower = columnsOf(runs[k]);
                if (runs[k].top - runs[k - 1].bottom > gap || upper.first > lower.second || lower.first > upper.second)
                    return false;
            }
        }
        return true;
    };
    std::vector<Rows> joined;
    for (size_t i = 0; i < runs.size();) {
        size_t last = i;
        for (size_t j = i + 1; j < runs.size() && j <= i + rules.mostPieces - 1; ++j) {
            if (oneLine(i, j, joined.empty() ? nullptr : &joined.back(), j + 1 < runs.size() ? &runs[j + 1] : nullptr)) {
                last = j;
                break;
            }
        }
        joined.push_back({runs[i].top, runs[last].bottom});
        i = last + 1;
    }
    return joined;
}

// An underscore drawn across two rows at part of its colour, below writing
// that stands faintly off its ground (a dim comment, a terminal's red), has
// edges too weak to count, though it stands as far off as its writing's ink
// does: the band takes in the rows below its writing that hold such a
// stroke, and a row of ground below them, up to the next band.
void takeInFaintMarks(const Pix *gray, Band *band, int nextTop, const BandRules &rules)
{
    const int writingRows = band->height - 2;
    if (writingRows < rules.shortWriting || band->right <= band->left)
        return;
    const std::array<int, 256> histogram =
        histogramOf(gray, band->left, band->top, band->right - band->left, band->height);
    const int step = InkScale(histogram, mostCommonValue(histogram)).inkStep();
    if (step >= rules.edgeContrast)
        return; // its marks' edges counted
    const int length = std::max(rules.shortestStroke, static_cast<int>(rules.strokePerRow * writingRows));
    // As far below as an underscore lies under a line without descenders.
    const int reach = std::max(3, writingRows / 2);
    const int below = band->top + band->height - 1; // the row of ground below the writing
    int last = -1;
    for (int y = below; y < std::min(nextTop - 1, below + reach); ++y) {
        if (holdsStroke(gray, {y, y + 1}, length, step, band->left, band->right))
            last = y;
    }
    if (last >= 0)
        band->height = last + 2 - band->top;
}

} // namespace

std::vector<Band> findBands(const Pix *gray, const BandRules &rules)
{
    const int width = static_cast<int>(pixGetWidth(gray));
    const int height = static_cast<int>(pixGetHeight(gray));
    const RowEdges edges = writingEdgesPerRow(gray, rules);
    const std::vector<Rows> runs =
        joinSplitLines(mergeShortRuns(gray, writingRuns(gray, edges, rules), rules), edges, rules);

    std::vector<Band> bands;
    bands.reserve(runs.size());
    for (const Rows &run : runs) {
        // A row of ground above and below the writing: a line that crosses
        // them too is a border, where a glyph's stem ends with the writing.
        const int top = std::max(0, run.top - 1);
        Band band{top, std::min(height, run.bottom + 1) - top, width, 0};
        for (int y = run.top; y < run.bottom; ++y) {
            if (edges.counts[y] > 0) {
                band.left = std::min(band.left, edges.first[y]);
                band.right = std::max(band.right, edges.last[y] + 1);
            }
        }
        band.left = std::max(0, band.left - kWritingMargin);
        band.right = std::min(width, std::max(band.right + kWritingMargin, band.left));
        bands.push_back(band);
    }
    for (size_t i = 0; i < bands.size(); ++i)
        takeInFaintMarks(gray, &bands[i], i + 1 < bands.size() ? bands[i + 1].top : height, rules);
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        if (runs[i].bottom >= runs[i + 1].top) {
            bands[i].neighbourBelow = true;
            bands[i + 1].neighbourAbove = true;
        }
    }
    return bands;
}

std::array<int, 256> histogramOf(const Pix *gray, int left, int top, int width, int height)
{
    std::array<int, 256> histogram{};
    const int wpl = static_cast<int>(pixGetWpl(const_cast<Pix *>(gray)));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(gray));
    for (int y = top; y < top + height; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = left; x < left + width; ++x)
            ++histogram[GET_DATA_BYTE(line, x)];
    }
    return histogram;
}

int mostCommonValue(const std::array<int, 256> &histogram)
{
    return static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

int groundOf(const Pix *gray, const Band &band)
{
    return mostCommonValue(histogramOf(gray, band.left, band.top, band.right - band.left, band.height));
}

namespace {

// Splits [left, right) at gutters: runs of columns without writing, over all
// the band's rows, at least `gutter` wide, with at least `leastPart` columns
// of writing on either side. Each part keeps a margin of its gutter. A column
// of a terminal's table that holds a digit or two stays with its neighbours:
// read alone, Tesseract has nothing to tell a 0 from an 8 by.
void splitAtGutters(const std::vector<uint8_t> &written, int left, int right, int gutter, int leastPart,
                    std::vector<Cell> *cells)
{
    int first = left;
    while (first < right && !written[first])
        ++first;
    if (first == right)
        return; // nothing written: nothing to read
    int last = right - 1;
    while (!written[last])
        --last;
    // The gutters, as [begin, end) of their empty columns.
    std::vector<std::pair<int, int>> gutters;
    for (int x = first; x <= last;) {
        if (written[x]) {
            ++x;
            continue;
        }
        int end = x;
        while (!written[end])
            ++end;
        if (end - x >= gutter)
            gutters.emplace_back(x, end);
        x = end;
    }
    int start = left;
    int writingFrom = first; // where the writing of the part being cut begins
    for (size_t i = 0; i < gutters.size(); ++i) {
        const int nextEnd = i + 1 < gutters.size() ? gutters[i + 1].first : last + 1;
        if (gutters[i].first - writingFrom < leastPart || nextEnd - gutters[i].second < leastPart)
            continue;
        cells->push_back({start, gutters[i].first + kWritingMargin - start});
        start = gutters[i].second - kWritingMargin;
        writingFrom = gutters[i].second;
    }
    cells->push_back({start, right - start});
}

} // namespace

std::vector<Cell> findCells(const Pix *gray, const Band &band, const BandRules &rules)
{
    const int wpl = static_cast<int>(pixGetWpl(const_cast<Pix *>(gray)));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(gray));
    const int ground = groundOf(gray, band);
    const int width = static_cast<int>(pixGetWidth(gray));
    // crossing[x]: every row of the band has an edge between x - 1 and x;
    // written[x]: some row of the band has writing in column x; edgeRows[x]:
    // the rows with that edge.
    std::vector<uint8_t> crossing(width + 1, 0);
    std::vector<uint8_t> written(width + 1, 0);
    std::vector<int> edgeRows(width + 1, 0);
    std::fill(crossing.begin() + band.left + 1, crossing.begin() + band.right, band.height > 0 ? 1 : 0);
    // A row of the neighbouring band's writing holds none of this band's;
    // a border crosses it too.
    const int from = band.top + (band.neighbourAbove ? 1 : 0);
    const int to = band.top + band.height - (band.neighbourBelow ? 1 : 0);
    for (int y = band.top; y < band.top + band.height; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = band.left; x < band.right; ++x) {
            const int value = static_cast<int>(GET_DATA_BYTE(line, x));
            if (y >= from && y < to && std::abs(value - ground) >= rules.edgeContrast)
                written[x] = 1;
            if (x > band.left && std::abs(value - static_cast<int>(GET_DATA_BYTE(line, x - 1))) >= rules.edgeContrast)
                ++edgeRows[x];
            else
                crossing[x] = 0;
        }
    }
    // A box drawn around one line (an input field, a table's cell, an
    // outlined button) makes its band tall: its sides run down all but its
    // corners' rows, with ground between each side and the writing. Its top
    // and bottom run across every column of the band, so ground and
    // writing inside it are told apart in the band's middle rows.
    const int corners = rules.boxCornerRows + 2 * static_cast<int>(rules.roundedCornerPerRow * band.height);
    std::vector<uint8_t> side(width + 1, 0);
    for (int x = band.left + 1; x < band.right; ++x) {
        if (edgeRows[x] + corners >= band.height)
            side[x] = side[x - 1] = 1;
    }
    const auto isWriting = [&](const l_uint32 *line, int x) {
        return std::abs(static_cast<int>(GET_DATA_BYTE(line, x)) - ground) >= rules.edgeContrast;
    };
    const int middleTop = band.top + band.height / 4, middleBottom = band.top + band.height - band.height / 4;
    std::vector<uint8_t> inMiddle(width + 1, 0);
    for (int y = middleTop; y < middleBottom; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = band.left; x < band.right; ++x)
            inMiddle[x] |= isWriting(line, x);
    }
    // The rows of the writing in columns [from, to), the box's top and
    // bottom (rows of writing across all of them) left out; 0 when the
    // columns have no top or no bottom: no box is around them. A box's top
    // and bottom, which hold edges only where its corners turn, may lie
    // outside the band, by its rounded corners' rows.
    const int imageHeight = static_cast<int>(pixGetHeight(const_cast<Pix *>(gray)));
    const int beyond = rules.boxCornerRows + static_cast<int>(rules.roundedCornerPerRow * band.height);
    const auto rowsOfWriting = [&](int from, int to) {
        int first = -1, last = -1;
        bool top = false, bottom = false;
        const int lastRow = std::min(imageHeight, band.top + band.height + beyond);
        for (int y = std::max(0, band.top - beyond); y < lastRow; ++y) {
            const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
            int inked = 0;
            for (int x = from; x < to; ++x)
                inked += isWriting(line, x);
            if (inked == to - from) {
                top |= y < middleTop;
                bottom |= y >= middleBottom;
            } else if (inked > 0 && y >= band.top && y < band.top + band.height) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        return first < 0 || !top || !bottom ? 0 : last - first + 1;
    };
    // A box's left side that begins at column `from` (its first writing):
    // the side, then ground, then the writing it holds up to a right side
    // with ground before it and none of the cell's writing right after it.
    // Gives the first and last columns of that writing and the column after
    // the box, or nothing when no box begins there.
    struct Box
    {
        int first = 0, last = 0, end = 0;
    };
    const auto boxFrom = [&](int from, int to) -> std::optional<Box> {
        int x = from;
        if (!side[x])
            return std::nullopt;
        while (x != to && side[x])
            ++x;
        if (x == to || inMiddle[x])
            return std::nullopt;
        while (x != to && !inMiddle[x])
            ++x;
        if (x == to || side[x])
            return std::nullopt;
        Box box{x, x, to};
        for (; x != to; ++x) {
            if (!inMiddle[x])
                continue;
            if (side[x] && !inMiddle[x - 1]) {
                int end = x;
                while (end != to && side[end])
                    ++end;
                if (end == to || !inMiddle[end]) {
                    box.end = end;
                    return box;
                }
            }
            box.last = x;
        }
        return std::nullopt;
    };
    // The cells of a tall band's cell: the inside of each box drawn around
    // one line (an input field, a table's cell, an outlined button, several
    // side by side) read as the line it holds, and the writing between
    // boxes as it was. A cell without such a box stays whole.
    const auto boxed = [&](const Cell &cell, std::vector<Cell> *out) {
        const int to = cell.left + cell.width;
        std::vector<Cell> boxes;
        std::vector<std::pair<int, int>> spans; // each box's columns, its sides included
        for (int x = cell.left; band.height >= rules.shortestBox && x < to;) {
            const std::optional<Box> box = inMiddle[x] ? boxFrom(x, to) : std::nullopt;
            const int rows = box ? rowsOfWriting(box->first, box->last + 1) + 2 : 0;
            if (rows <= 2 || rows > rules.boxedWriting * band.height) {
                ++x;
                continue;
            }
            const int from = std::max(cell.left, box->first - kWritingMargin);
            boxes.push_back({from, std::min(to, box->last + 1 + kWritingMargin) - from, rows});
            spans.emplace_back(x, box->end);
            x = box->end;
        }
        if (boxes.empty()) {
            out->push_back({cell.left, cell.width, band.height});
            return;
        }
        // The writing between the boxes (a label beside a field), in all
        // the band's rows; a speck of a corner's shading is none.
        const auto outside = [&](int from, int by) {
            int first = -1, last = -1, columns = 0;
            for (int x = from; x < by; ++x) {
                if (written[x]) {
                    first = first < 0 ? x : first;
                    last = x;
                    ++columns;
                }
            }
            if (columns >= rules.shortWriting) {
                const int left = std::max(from, first - kWritingMargin);
                out->push_back({left, std::min(by, last + 1 + kWritingMargin) - left, band.height});
            }
        };
        int from = cell.left;
        for (size_t i = 0; i < boxes.size(); ++i) {
            outside(from, spans[i].first);
            out->push_back(boxes[i]);
            from = spans[i].second;
        }
        outside(from, to);
    };
    // A vertical line is a few crossing columns side by side, and is no
    // writing of either cell: its columns, and the column left of its
    // first edge, belong to neither.
    std::vector<uint8_t> text(written);
    for (int x = band.left + 1; x < band.right; ++x) {
        if (crossing[x])
            text[x] = text[x - 1] = 0;
    }
    const int gutter = std::clamp(static_cast<int>(rules.gutterPerRow * band.height), rules.leastGutter, rules.mostGutter);
    std::vector<Cell> cells;
    int left = band.left;
    for (int x = band.left + 1; x <= band.right; ++x) {
        if (x < band.right && !crossing[x])
            continue;
        int end = x;
        while (end < band.right && crossing[end])
            ++end;
        if (x - left >= rules.shortWriting)
            splitAtGutters(text, left, x, gutter, static_cast<int>(rules.partPerRow * band.height), &cells);
        left = end;
        x = end;
    }
    std::vector<Cell> boxedCells;
    for (const Cell &cell : cells)
        boxed(cell, &boxedCells);
    return boxedCells;
}

} // namespace visionstandin::detail
