#include "ink.h"

#include "bandsplitter.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

namespace visionstandin::detail {

namespace {

// A fill is one shade: a pixel within this of it is of that ground.
constexpr int kGroundTolerance = 2;
// A column that holds the cell's ground in fewer of its rows than this share
// lies on a ground of its own (a button, a highlight); a column through
// writing shows the ground between and around its strokes.
constexpr double kOwnGroundRows = 1.0 / 3;
// A part on a ground of its own is a fill that reaches the cell's top or
// bottom row (a button, the page between two buttons; the cell's writing
// leaves a row of ground there) at least a quarter as wide as the cell is
// tall and kNarrowestPart, or one as wide as the cell is tall (a highlight
// within a terminal's line): not the stem of a bold heading's glyph or a
// dense Chinese character, whose colour is a single shade too. Its own
// ground covers at least kFillShare of it: a fill, not a picture; and the
// rows that hold it in that share of their columns are the fill's rows.
constexpr int kNarrowestPart = 6;
constexpr double kFillShare = 0.3;
// Parts within parts within the cell, at the most.
constexpr int kNestedParts = 3;
// A row of a fill above or below its writing holds the fill's shade in this
// share of its columns at least.
constexpr double kAllAlong = 0.9;
// Pixels well off the ground, for lightWriting: this share of the way to
// the farthest writing, and at least kFaintest levels.
constexpr double kWellOff = 0.3;
// Ink stands at least this far off its ground, however faint its writing.
constexpr int kFaintest = 12;
// The steps of ink.h hold for writing that stands this far off its ground
// or farther (black on white stands 235 off, light grey on a dark theme
// 200); for writing that stands less far, a share of them. Measured on real
// screens: comments of dark themes stand 73 to 78 levels off, bold red 57,
// a terminal's red 61 and green 102; with the share of 235, the
// underscores of a light theme's comments at 15 px are lost, with that of
// 200, those of a terminal's red at 11 px.
constexpr int kFullContrast = 215;
// The farthest writing is that of at least this many pixels: not a stray
// pixel of a cursor or an icon.
constexpr int kFewestFarPixels = 4;
// Writing of several colours in one cell (a terminal's red decoration beside
// white text, a dim comment after bright code, white on a button beside the
// page's black) is lifted where it stands fainter than the cell's farthest
// writing: Tesseract sets one threshold for a cell and drops the faint part.
// Writing is looked at within this share of the cell's height either side
// (a glyph or so); where its farthest stands at most kLiftedBelow of the
// cell's, it is brought up to the cell's; from kLiftedBelow to kKeptAbove
// the lift goes down to none, so that one colour's glyphs, whose thin
// strokes at 11 to 13 px stand a little fainter, stay as drawn (lifted from
// 0.75 down, a terminal's "-rw-r--r--" beside Chinese read "-fw"). On real
// screens red stands 0.26 of white off a dark ground, dim comments 0.39,
// a terminal's green 0.45, its yellow 0.72.
constexpr double kLiftReach = 1.0 / 3;
constexpr double kLiftedBelow = 0.45;
constexpr double kKeptAbove = 0.6;
// Nothing fainter than this is lifted: not writing, but the shading of a
// panel or a grid's faint rules. A column whose writing spans less than
// kLiftedHeight of the cell's rows (an underscore, a dash, a grid's dots) is
// lifted as the glyphs nearest it within reach are, the less of the two:
// an underscore of red writing as its red letters, a grid's dash before a
// white word not at all. Its core is its own: a thin mark at 11 px, spread
// over two rows, stands fainter than its letters' strokes all along, and
// lifted as their rim it fell behind them (a dim comment's underscore
// below the ink step of the code beside it).
constexpr int kFaintestLifted = 24;
constexpr double kLiftedHeight = 0.3;
// Only writing on a plain ground is lifted: the ground's own shade (within
// kGroundTolerance) covers this share of the cell at least. A title bar's
// gradient is no plain ground, and its icons and buttons, lifted, became
// Chinese-shaped glyphs that cost every terminal screen the Chinese models'
// looks.
constexpr double kPlainGround = 0.4;
// A stroke's core is lifted in full, and its rim (the anti-aliased pixels
// beside it, where two glyphs or a glyph and an underscore nearly touch)
// the less the fainter it is: this share of the farthest writing within
// reach is core.
constexpr double kCoreShare = 0.6;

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

// How far the writing stands off its ground, lighter or darker.
int farthestEitherWay(const std::array<int, 256> &histogram, int ground)
{
    return std::max(farthestWriting(histogram, ground, 1), farthestWriting(histogram, ground, -1));
}

// A stretch of the cell's columns on a ground of its own.
struct Part
{
    int left = 0, right = 0; // columns [left, right)
    int ground = 0;
    bool light = false;
    // The fill's rows: the rows of the cell above and below them are the
    // ground around the fill (the page around a button).
    int top = 0, bottom = INT_MAX;
};

// The parts of columns [from, to) on a ground other than `ground`, left to
// right; within a part, the parts on a ground other than its own (the page
// between two buttons that a run of columns without the cell's ground
// spans) are parts of their own.
void addParts(const Pix *rows, int from, int to, int ground, int depth, std::vector<Part> *parts)
{
    const int height = static_cast<int>(pixGetHeight(rows));
    const int wpl = static_cast<int>(pixGetWpl(rows));
    const l_uint32 *data = pixGetData(const_cast<Pix *>(rows));
    const auto of = [&](int x, int y, int shade) {
        return std::abs(static_cast<int>(GET_DATA_BYTE(data + static_cast<size_t>(y) * wpl, x)) - shade)
            <= kGroundTolerance;
    };
    std::vector<int> groundRows(static_cast<size_t>(to - from), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = from; x < to; ++x)
            groundRows[x - from] += of(x, y, ground);
    }
    // The rows of columns [left, right) that hold `shade` in `share` of them.
    const auto rowsAlong = [&](int left, int right, int shade, double share) {
        std::vector<int> found;
        for (int y = 0; y < height; ++y) {
            int along = 0;
            for (int c = left; c < right; ++c)
                along += of(c, y, shade);
            if (along >= share * (right - left))
                found.push_back(y);
        }
        return found;
    };
    // The fill's rows, and its writing's side from them alone: not the page
    // around a button.
    const auto partOf = [&](int left, int right, int own) {
        const std::vector<int> fill = rowsAlong(left, right, own, kFillShare);
        const int top = fill.empty() ? 0 : fill.front();
        const int bottom = fill.empty() ? height : fill.back() + 1;
        return Part{left, right, own, lightWriting(histogramOf(rows, left, top, right - left, bottom - top), own), top,
                    bottom};
    };
    const auto lacksGround = [&](int x) { return groundRows[x - from] < kOwnGroundRows * height; };
    const int narrowest = std::max(kNarrowestPart, height / 4);
    const int width = static_cast<int>(pixGetWidth(rows));
    for (int x = from; x < to;) {
        if (!lacksGround(x)) {
            ++x;
            continue;
        }
        int end = x;
        while (end < to && lacksGround(end))
            ++end;
        const std::array<int, 256> histogram = histogramOf(rows, x, 0, end - x, height);
        const int own = mostCommonValue(histogram);
        int fill = 0;
        for (int v = std::max(0, own - kGroundTolerance); v <= std::min(255, own + kGroundTolerance); ++v)
            fill += histogram[v];
        const auto allAlong = [&](int y) {
            int along = 0;
            for (int c = x; c < end; ++c)
                along += of(c, y, own);
            return along >= kAllAlong * (end - x);
        };
        // At the cell's ends a fill may be cut to any width.
        const bool edgeToEdge = allAlong(0) || allAlong(height - 1);
        const bool wide = edgeToEdge ? end - x >= narrowest || x == 0 || end == width : end - x >= std::max(height, kNarrowestPart);
        if (!wide || fill < kFillShare * (end - x) * height || std::abs(own - ground) <= kGroundTolerance) {
            x = end;
            continue;
        }
        // The fill goes on over columns whose writing is in the cell's
        // ground's shade (black writing on a highlight in a black terminal):
        // as far as its rows above and below the writing, those that are
        // fill all along, go on.
        const std::vector<int> fillRows = rowsAlong(x, end, own, kAllAlong);
        const auto ofTheFill = [&](int column) {
            int held = 0;
            for (const int y : fillRows)
                held += of(column, y, own);
            return !fillRows.empty() && held >= kAllAlong * fillRows.size();
        };
        int left = x;
        while (left > std::max(from, parts->empty() ? 0 : parts->back().right) && ofTheFill(left - 1))
            --left;
        while (end < to && ofTheFill(end))
            ++end;
        std::vector<Part> inner;
        if (depth > 0)
            addParts(rows, left, end, own, depth - 1, &inner);
        int at = left;
        for (const Part &part : inner) {
            if (part.left > at)
                parts->push_back(partOf(at, part.left, own));
            parts->push_back(part);
            at = part.right;
        }
        if (end > at)
            parts->push_back(partOf(at, end, own));
        x = end;
    }
}

// Lifts writing that stands faint beside brighter writing of the same cell
// (see kLiftReach), in a cell of dark writing on a light ground at `level`.
void liftFaintWriting(Pix *rows, int level)
{
    const int width = static_cast<int>(pixGetWidth(rows));
    const int height = static_cast<int>(pixGetHeight(rows));
    const int wpl = static_cast<int>(pixGetWpl(rows));
    l_uint32 *data = pixGetData(rows);
    const std::array<int, 256> histogram = histogramOf(rows, 0, 0, width, height);
    std::array<int, 256> offs{};
    long plain = 0;
    for (int v = 0; v < 256; ++v) {
        offs[static_cast<size_t>(std::max(0, level - v))] += histogram[v];
        plain += std::abs(v - level) <= kGroundTolerance ? histogram[v] : 0;
    }
    const int farthest = farthestWriting(offs, 0, 1);
    if (farthest * kLiftedBelow < kFaintestLifted || plain < kPlainGround * width * height)
        return;
    const ColumnWriting writing(rows, 0, height, level);
    // Gain per column, in 1/256, from the farthest writing within reach,
    // and that writing's core.
    std::vector<int> gain(static_cast<size_t>(width), 256);
    std::vector<int> core(static_cast<size_t>(width), 1);
    bool lifted = false;
    for (int x = 0; x < width; ++x) {
        if (!writing.tall(x))
            continue;
        const int near = writing.near(x);
        if (near < kFaintestLifted || near >= kKeptAbove * farthest)
            continue;
        const double share = static_cast<double>(near) / farthest;
        const double target = share <= kLiftedBelow
            ? 1.0
            : 1.0 - (share - kLiftedBelow) / (kKeptAbove - kLiftedBelow) * (1.0 - kKeptAbove);
        gain[x] = static_cast<int>(256 * target * farthest / near);
        core[x] = std::max(1, static_cast<int>(kCoreShare * near));
        lifted = lifted || gain[x] > 256;
    }
    if (!lifted)
        return;
    // Short marks as the glyphs beside them.
    std::vector<int> shortGain(gain), shortCore(core);
    for (int x = 0; x < width; ++x) {
        if (writing.peak(x) == 0 || writing.tall(x))
            continue;
        const int left = writing.nearestTall(x, -1), right = writing.nearestTall(x, 1);
        const int from = left < 0 ? right : right < 0 ? left : gain[left] <= gain[right] ? left : right;
        if (from >= 0)
            shortGain[x] = gain[from], shortCore[x] = std::max(1, static_cast<int>(kCoreShare * writing.peak(x)));
    }
    gain.swap(shortGain);
    core.swap(shortCore);
    for (int y = 0; y < height; ++y) {
        l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < width; ++x) {
            if (gain[x] == 256)
                continue;
            const int off = std::max(0, level - static_cast<int>(GET_DATA_BYTE(line, x)));
            const int lift = (gain[x] - 256) * std::min(off, core[x]) / core[x];
            SET_DATA_BYTE(line, x, std::clamp(level - off * (256 + lift) / 256, 0, 255));
        }
    }
}

std::vector<Part> partsOnTheirOwnGround(const Pix *rows, int ground)
{
    std::vector<Part> parts;
    addParts(rows, 0, static_cast<int>(pixGetWidth(rows)), ground, kNestedParts, &parts);
    return parts;
}

} // namespace

ColumnWriting::ColumnWriting(const Pix *image, int top, int bottom, int level)
{
    Pix *pix = const_cast<Pix *>(image);
    const int width = static_cast<int>(pixGetWidth(pix));
    top = std::max(0, top);
    bottom = std::min(static_cast<int>(pixGetHeight(pix)), bottom);
    const int height = std::max(0, bottom - top);
    m_reach = std::max(1, static_cast<int>(kLiftReach * height));
    m_peak.assign(static_cast<size_t>(width), 0);
    // The rows of each column between its first and last pixel of writing.
    std::vector<int> firstRow(static_cast<size_t>(width), -1), lastRow(static_cast<size_t>(width), -1);
    const int wpl = static_cast<int>(pixGetWpl(pix));
    const l_uint32 *data = pixGetData(pix);
    for (int y = top; y < bottom; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < width; ++x) {
            const int off = std::max(0, level - static_cast<int>(GET_DATA_BYTE(line, x)));
            m_peak[x] = std::max(m_peak[x], off);
            if (off >= kFaintestLifted) {
                firstRow[x] = firstRow[x] < 0 ? y : firstRow[x];
                lastRow[x] = y;
            }
        }
    }
    m_tall.assign(static_cast<size_t>(width), false);
    for (int x = 0; x < width; ++x)
        m_tall[x] = firstRow[x] >= 0 && lastRow[x] - firstRow[x] + 1 >= kLiftedHeight * height;
    // The farthest within reach of each column, walked with the columns of
    // falling peaks in the window, the farthest first.
    m_near.assign(static_cast<size_t>(width), 0);
    std::deque<int> window;
    for (int x = 0, next = 0; x < width; ++x) {
        for (; next < width && next <= x + m_reach; ++next) {
            while (!window.empty() && m_peak[window.back()] <= m_peak[next])
                window.pop_back();
            window.push_back(next);
        }
        while (window.front() < x - m_reach)
            window.pop_front();
        m_near[x] = m_peak[window.front()];
    }
    m_tallBefore.assign(static_cast<size_t>(width), -1);
    m_tallAfter.assign(static_cast<size_t>(width), -1);
    for (int x = 0; x < width; ++x)
        m_tallBefore[x] = m_tall[x] ? x : x > 0 ? m_tallBefore[x - 1] : -1;
    for (int x = width - 1; x >= 0; --x)
        m_tallAfter[x] = m_tall[x] ? x : x + 1 < width ? m_tallAfter[x + 1] : -1;
}

int ColumnWriting::nearestTall(int x, int direction) const
{
    const int from = x + direction;
    if (from < 0 || from >= width())
        return -1;
    const int found = direction < 0 ? m_tallBefore[from] : m_tallAfter[from];
    return found >= 0 && std::abs(found - x) <= m_reach ? found : -1;
}

int ColumnWriting::writingOf(int x) const
{
    if (tall(x))
        return near(x);
    const int left = nearestTall(x, -1), right = nearestTall(x, 1);
    return std::max(left < 0 ? 0 : near(left), right < 0 ? 0 : near(right));
}

InkScale::InkScale(const std::array<int, 256> &histogram, int ground)
    : m_ground(ground)
    , m_farthest(farthestEitherWay(histogram, ground))
    , m_inkStep(step(kInkStep))
    , m_inkAtMost(ground - m_inkStep)
    , m_strokeBelow(ground - step(kStrokeStep))
{
}

InkScale InkScale::ofCell(const Pix *image, int left, int top, int width, int height)
{
    const int ground = static_cast<int>(GET_DATA_BYTE(pixGetData(const_cast<Pix *>(image)), 0));
    const int imageWidth = static_cast<int>(pixGetWidth(image));
    const int imageHeight = static_cast<int>(pixGetHeight(image));
    left = std::clamp(left, 0, imageWidth);
    top = std::clamp(top, 0, imageHeight);
    width = std::clamp(width, 0, imageWidth - left);
    height = std::clamp(height, 0, imageHeight - top);
    return InkScale(histogramOf(image, left, top, width, height), ground);
}

int InkScale::step(int fullStep, int farthest)
{
    return std::clamp(fullStep * farthest / kFullContrast, kFaintest, fullStep);
}

bool lightWriting(const std::array<int, 256> &histogram, int ground)
{
    const int farthest = farthestEitherWay(histogram, ground);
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

    // Each part is turned so that its ground lies at the cell's ground's
    // level and its writing below; the rows around a fill are ground.
    for (int y = 0; y < height; ++y) {
        l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        const auto turn = [&](int from, int to, const Part &part) {
            const bool around = y < part.top || y >= part.bottom;
            for (int x = from; x < to; ++x) {
                const int value = static_cast<int>(GET_DATA_BYTE(line, x));
                const int off = part.light ? value - part.ground : part.ground - value;
                SET_DATA_BYTE(line, x, around ? level : std::clamp(level - off, 0, 255));
            }
        };
        const Part cell{0, width, ground, light};
        int x = 0;
        for (const Part &part : parts) {
            turn(x, part.left, cell);
            turn(part.left, part.right, part);
            x = part.right;
        }
        turn(x, width, cell);
    }
    liftFaintWriting(rows, level);
    return level;
}

} // namespace visionstandin::detail
