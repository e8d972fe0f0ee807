#include "bandsplitter.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>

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

RowEdges writingEdgesPerRow(const Pix *gray, const BandRules &rules)
{
    const int width = static_cast<int>(pixGetWidth(gray));
    const int height = static_cast<int>(pixGetHeight(gray));
    const int wpl = static_cast<int>(pixGetWpl(gray));
    l_uint32 *data = pixGetData(const_cast<Pix *>(gray));

    std::vector<uint8_t> edges(static_cast<size_t>(width) * height, 0);
    std::vector<int> runStart(width, -1);
    // A run of edges in one column that is long enough is structure: its
    // pixels are cleared once the run ends.
    auto endRun = [&](int x, int end) {
        if (runStart[x] >= 0 && end - runStart[x] >= rules.structureRows) {
            for (int y = runStart[x]; y < end; ++y)
                edges[static_cast<size_t>(y) * width + x] = 0;
        }
        runStart[x] = -1;
    };
    for (int y = 0; y < height; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        uint8_t *row = edges.data() + static_cast<size_t>(y) * width;
        int previous = static_cast<int>(GET_DATA_BYTE(line, 0));
        for (int x = 1; x < width; ++x) {
            const int value = static_cast<int>(GET_DATA_BYTE(line, x));
            if (std::abs(value - previous) >= rules.edgeContrast) {
                row[x] = 1;
                if (runStart[x] < 0)
                    runStart[x] = y;
            } else if (runStart[x] >= 0) {
                endRun(x, y);
            }
            previous = value;
        }
    }
    for (int x = 1; x < width; ++x)
        endRun(x, height);

    RowEdges rows{std::vector<int>(height, 0), std::vector<int>(height, width), std::vector<int>(height, -1)};
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = edges.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            if (row[x]) {
                ++rows.counts[y];
                rows.first[y] = std::min(rows.first[y], x);
                rows.last[y] = x;
            }
        }
    }
    return rows;
}

// Maximal runs of rows with writing.
std::vector<Rows> writingRuns(const std::vector<int> &counts, int strayEdges)
{
    std::vector<Rows> runs;
    const int height = static_cast<int>(counts.size());
    for (int y = 0; y < height;) {
        if (counts[y] <= strayEdges) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < height && counts[y] > strayEdges)
            ++y;
        runs.push_back({top, y});
    }
    return runs;
}

// Short runs join the nearer neighbour within reach; the rest are dropped,
// as nothing that short can be read.
std::vector<Rows> mergeShortRuns(std::vector<Rows> runs, const BandRules &rules)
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

} // namespace

std::vector<Band> findBands(const Pix *gray, const BandRules &rules)
{
    const int width = static_cast<int>(pixGetWidth(gray));
    const int height = static_cast<int>(pixGetHeight(gray));
    const RowEdges edges = writingEdgesPerRow(gray, rules);
    const std::vector<Rows> runs = mergeShortRuns(writingRuns(edges.counts, rules.strayEdges), rules);

    // Each band takes up to `padding` separator rows on either side, at most
    // half of the gap to its neighbour, so that bands never overlap.
    std::vector<Band> bands;
    bands.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const int gapAbove = runs[i].top - (i == 0 ? 0 : runs[i - 1].bottom);
        const int gapBelow = (i + 1 < runs.size() ? runs[i + 1].top : height) - runs[i].bottom;
        const int above = std::min(rules.padding, i == 0 ? gapAbove : gapAbove - gapAbove / 2);
        const int below = std::min(rules.padding, i + 1 == runs.size() ? gapBelow : gapBelow / 2);
        Band band{runs[i].top - above, runs[i].height() + above + below, width, 0, runs[i].top, runs[i].height()};
        for (int y = band.top; y < band.top + band.height; ++y) {
            if (edges.counts[y] > 0) {
                band.left = std::min(band.left, edges.first[y]);
                band.right = std::max(band.right, edges.last[y] + 1);
            }
        }
        band.left = std::max(0, band.left - kWritingMargin);
        band.right = std::min(width, std::max(band.right + kWritingMargin, band.left));
        bands.push_back(band);
    }
    return bands;
}

std::vector<Cell> findCells(const Pix *gray, const Band &band, const BandRules &rules)
{
    const int width = static_cast<int>(pixGetWidth(gray));
    const int wpl = static_cast<int>(pixGetWpl(gray));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(gray));
    // crossing[x]: every row of the band has an edge between x - 1 and x.
    std::vector<uint8_t> crossing(width, band.height > 0 ? 1 : 0);
    crossing[0] = 0;
    for (int y = band.top; y < band.top + band.height; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = 1; x < width; ++x) {
            if (crossing[x]
                && std::abs(static_cast<int>(GET_DATA_BYTE(line, x)) - static_cast<int>(GET_DATA_BYTE(line, x - 1)))
                    < rules.edgeContrast)
                crossing[x] = 0;
        }
    }
    // A line is a few crossing columns side by side; the cells lie between.
    std::vector<Cell> cells;
    int left = 0;
    for (int x = 1; x <= width; ++x) {
        if (x < width && !crossing[x])
            continue;
        int end = x;
        while (end < width && crossing[end])
            ++end;
        if (x - left >= rules.shortWriting)
            cells.push_back({left, x - left});
        left = end;
        x = end;
    }
    if (cells.empty())
        cells.push_back({0, width});
    return cells;
}

} // namespace visionstandin::detail
