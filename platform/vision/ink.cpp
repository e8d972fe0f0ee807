#include "ink.h"

#include "bandsplitter.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace visionstandin::detail {

namespace {

// A fill is one shade: a pixel within this of it is of that ground.
constexpr int kGroundTolerance = 2;
// A column that holds the cell's ground in fewer of its rows than this share
// lies on a ground of its own (a button, a highlight); a column through
// writing shows the ground between and around its strokes.
constexpr double kOwnGroundRows = 1.0 / 3;
// A part on a ground of its own is at least as wide as the cell is tall
// (a single glyph's stem is none), and its own ground covers at least this
// share of it: a fill, not a picture.
constexpr double kFillShare = 0.4;
// Pixels well off the ground, for lightWriting: this share of the way to
// the farthest writing, and at least kFaintest levels.
constexpr double kWellOff = 0.3;
// A pixel this far off its ground toward its writing belongs to a piece of
// writing (its anti-aliased rim mostly too).
constexpr int kFaintest = 16;
// A piece of writing whose core stands less than kFaint off its ground is
// stretched until its core stands kStretchedTo off, as black on white
// stands; fainter than kLeastWriting it is no writing (the ground's own
// texture, the grid of a canvas) and stays as it is. Measured on real
// screens: comments of dark themes stand 73 to 78 levels off, bold red 57,
// a terminal's red 61 and green 102; writing standing 140 off and more was
// read as well as black.
constexpr int kFaint = 200;
constexpr int kStretchedTo = 200;
constexpr int kLeastWriting = 40;
// The farthest writing is that of at least this many pixels: not a stray
// pixel of a cursor or an icon.
constexpr int kFewestFarPixels = 4;

int farthestWriting(const std::array<int, 256> &histogram, int ground, int direction)
{
    int count = 0;
    for (int v = direction > 0 ? 255 : 0; direction > 0 ? v > ground : v < ground; v -= direction) {
        count += histogram[v];
        if (count >= kFewestFarPixels)
            return std::abs(v - ground);
    }
    return 0;
}

// A stretch of the cell's columns on a ground of its own.
struct Part
{
    int left = 0, right = 0; // columns [left, right)
    int ground = 0;
    bool light = false;
};

std::vector<Part> partsOnTheirOwnGround(const Pix *rows, int ground)
{
    const int width = static_cast<int>(pixGetWidth(rows));
    const int height = static_cast<int>(pixGetHeight(rows));
    const int wpl = static_cast<int>(pixGetWpl(rows));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(rows));
    std::vector<int> groundRows(static_cast<size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < width; ++x)
            groundRows[x] += std::abs(static_cast<int>(GET_DATA_BYTE(line, x)) - ground) <= kGroundTolerance;
    }
    std::vector<Part> parts;
    const int narrowest = std::max(height, 8);
    for (int x = 0; x < width;) {
        if (groundRows[x] >= kOwnGroundRows * height) {
            ++x;
            continue;
        }
        int end = x;
        while (end < width && groundRows[end] < kOwnGroundRows * height)
            ++end;
        if (end - x >= narrowest) {
            const std::array<int, 256> histogram = histogramOf(rows, x, 0, end - x, height);
            const int own = mostCommonValue(histogram);
            int fill = 0;
            for (int v = std::max(0, own - kGroundTolerance); v <= std::min(255, own + kGroundTolerance); ++v)
                fill += histogram[v];
            if (fill >= kFillShare * (end - x) * height)
                parts.push_back({x, end, own, lightWriting(histogram, own)});
        }
        x = end;
    }
    return parts;
}

// Connected pieces of writing (diagonal neighbours touch), found run by run,
// and how far the writing they belong to stands off its ground: a glyph's
// own core, so that a word in another colour beside others keeps its own;
// a thin piece's (an underscore, a dot, a hyphen, drawn across two rows at
// part of its colour) the strongest core of the glyphs within reach.
class WritingPieces
{
public:
    // `reach`: columns on either side of a thin piece where its glyphs are.
    WritingPieces(int width, int reach)
        : m_width(width)
        , m_reach(reach)
    {
    }

    // Adds row y's runs of writing, given each pixel's distance off its
    // ground toward its writing.
    void addRow(int y, const int *distance)
    {
        const size_t begin = m_runs.size();
        for (int x = 0; x < m_width;) {
            if (distance[x] < kFaintest) {
                ++x;
                continue;
            }
            Run run{y, x, x, m_parent.size()};
            int core = 0;
            while (run.right < m_width && distance[run.right] >= kFaintest)
                core = std::max(core, distance[run.right++]);
            m_parent.push_back(run.piece);
            m_core.push_back(core);
            for (size_t k = m_previousBegin; k < begin; ++k) {
                if (m_runs[k].left <= run.right && run.left <= m_runs[k].right)
                    join(run.piece, m_runs[k].piece);
            }
            m_runs.push_back(run);
            x = run.right;
        }
        m_previousBegin = begin;
    }

    struct Run
    {
        int y, left, right;
        size_t piece;
    };
    const std::vector<Run> &runs() const { return m_runs; }

    // The writing's core for each run, once all rows are added.
    std::vector<int> writingCores()
    {
        const size_t count = m_parent.size();
        std::vector<int> left(count, m_width), right(count, 0), top(count, INT_MAX), bottom(count, 0);
        for (const Run &run : m_runs) {
            const size_t p = find(run.piece);
            left[p] = std::min(left[p], run.left);
            right[p] = std::max(right[p], run.right);
            top[p] = std::min(top[p], run.y);
            bottom[p] = std::max(bottom[p], run.y + 1);
        }
        const auto thin = [&](size_t p) { return bottom[p] - top[p] <= kThinRows; };
        std::vector<int> columnCore(static_cast<size_t>(m_width), 0);
        for (size_t p = 0; p < count; ++p) {
            for (int x = left[p]; x < right[p] && !thin(p); ++x)
                columnCore[x] = std::max(columnCore[x], m_core[p]);
        }
        std::vector<int> writing(m_core);
        for (size_t p = 0; p < count; ++p) {
            if (right[p] <= left[p] || !thin(p))
                continue;
            for (int x = std::max(0, left[p] - m_reach); x < std::min(m_width, right[p] + m_reach); ++x)
                writing[p] = std::max(writing[p], columnCore[x]);
        }
        std::vector<int> cores;
        cores.reserve(m_runs.size());
        for (const Run &run : m_runs)
            cores.push_back(writing[find(run.piece)]);
        return cores;
    }

private:
    size_t find(size_t p)
    {
        while (m_parent[p] != p)
            p = m_parent[p] = m_parent[m_parent[p]];
        return p;
    }
    void join(size_t a, size_t b)
    {
        a = find(a), b = find(b);
        if (a == b)
            return;
        m_parent[a] = b;
        m_core[b] = std::max(m_core[b], m_core[a]);
    }

    static constexpr int kThinRows = 2;

    int m_width;
    int m_reach;
    size_t m_previousBegin = 0;
    std::vector<Run> m_runs;
    std::vector<size_t> m_parent;
    std::vector<int> m_core;
};

} // namespace

bool lightWriting(const std::array<int, 256> &histogram, int ground)
{
    const int farthest = std::max(farthestWriting(histogram, ground, 1), farthestWriting(histogram, ground, -1));
    const int wellOff = std::max(kFaintest, static_cast<int>(kWellOff * farthest));
    long long above = 0, below = 0;
    for (int v = 0; v < 256; ++v) {
        const int distance = std::abs(v - ground);
        if (distance >= wellOff)
            (v > ground ? above : below) += static_cast<long long>(histogram[v]) * distance;
    }
    return above > below;
}

int toWritingOnLight(Pix *rows)
{
    const int width = static_cast<int>(pixGetWidth(rows));
    const int height = static_cast<int>(pixGetHeight(rows));
    const int wpl = static_cast<int>(pixGetWpl(rows));
    l_uint32 *data = pixGetData(rows);
    std::array<int, 256> histogram = histogramOf(rows, 0, 0, width, height);
    const int ground = mostCommonValue(histogram);
    const std::vector<Part> parts = partsOnTheirOwnGround(rows, ground);
    for (const Part &part : parts) {
        const std::array<int, 256> own = histogramOf(rows, part.left, 0, part.right - part.left, height);
        for (int v = 0; v < 256; ++v)
            histogram[v] -= own[v];
    }
    const bool light = lightWriting(histogram, ground);
    const int level = light ? 255 - ground : ground;

    // Each column's ground and the side its writing lies on.
    std::vector<int> groundOf(static_cast<size_t>(width), ground);
    std::vector<int> sideOf(static_cast<size_t>(width), light ? 1 : -1);
    for (const Part &part : parts) {
        std::fill(groundOf.begin() + part.left, groundOf.begin() + part.right, part.ground);
        std::fill(sideOf.begin() + part.left, sideOf.begin() + part.right, part.light ? 1 : -1);
    }
    // Every pixel's distance off its ground toward its writing (negative
    // on the other side), kept for the stretch.
    std::vector<int> distances(static_cast<size_t>(width) * height);
    const auto distanceAt = [&](int x, int y) -> int & { return distances[static_cast<size_t>(y) * width + x]; };
    // A thin piece's glyphs lie within about half an em of it; the cell's
    // rows are about an em.
    WritingPieces pieces(width, std::max(4, height / 2));
    for (int y = 0; y < height; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        int *distance = &distanceAt(0, y);
        for (int x = 0; x < width; ++x)
            distance[x] = sideOf[x] * (static_cast<int>(GET_DATA_BYTE(line, x)) - groundOf[x]);
        pieces.addRow(y, distance);
    }
    const std::vector<int> cores = pieces.writingCores();
    for (size_t r = 0; r < cores.size(); ++r) {
        const auto &run = pieces.runs()[r];
        const int core = cores[r];
        if (core < kLeastWriting || core >= kFaint)
            continue;
        for (int x = run.left; x < run.right; ++x)
            distanceAt(x, run.y) = distanceAt(x, run.y) * kStretchedTo / core;
    }
    for (int y = 0; y < height; ++y) {
        l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < width; ++x)
            SET_DATA_BYTE(line, x, std::clamp(level - distanceAt(x, y), 0, 255));
    }
    return level;
}

} // namespace visionstandin::detail
