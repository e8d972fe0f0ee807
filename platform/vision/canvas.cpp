#include "canvas.h"

#include "bandsplitter.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace visionstandin::detail {

namespace {

// A canvas's pitch lies between these (pixels, across and down alike).
constexpr int kLeastPitch = 4;
constexpr int kMostPitch = 32;
// A speck stands at least this far off the ground; a pixel within
// kTolerance of a shade is of that shade.
constexpr int kSpeckContrast = 16;
constexpr int kTolerance = 6;
// The frame's ground is its most common shade in every this many rows.
constexpr int kGroundRowStep = 8;
// A speck is at most this long, across or down: a dot, a dash.
constexpr int kLongestSpeck = 6;
// Specks that recur at one pitch to the right and below in their own
// shade: at least this many make a canvas worth a look, and the pitch is
// the smallest that holds this share of the most such specks (a grid of
// pitch 10 recurs at 20 and 30 as well).
constexpr int kLeastSpecks = 200;
constexpr double kPitchShare = 0.7;
// A place of the canvas's tile holds its speck in at least this share of
// the frame's tiles more than the tile's places do at the median (a panel
// of one shade holds it at every place alike): the canvas shows across a
// good part of the frame.
constexpr double kCanvasShare = 0.3;
// The specks fill at most this share of a tile, and every row and column of
// the tile holds ground: a canvas of dots or dashes, not a fill or a grid of
// solid rules.
constexpr double kThinTile = 0.25;
// A speck's pixel with more neighbours of writing than this lies within it.
constexpr int kTouchingWriting = 3;

class Frame
{
public:
    explicit Frame(Pix *gray)
        : width(static_cast<int>(pixGetWidth(gray)))
        , height(static_cast<int>(pixGetHeight(gray)))
        , m_wpl(static_cast<int>(pixGetWpl(gray)))
        , m_data(pixGetData(gray))
    {
    }
    int at(int x, int y) const { return static_cast<int>(GET_DATA_BYTE(m_data + static_cast<size_t>(y) * m_wpl, x)); }
    const l_uint32 *row(int y) const { return m_data + static_cast<size_t>(y) * m_wpl; }
    void set(int x, int y, int value) { SET_DATA_BYTE(m_data + static_cast<size_t>(y) * m_wpl, x, value); }

    const int width;
    const int height;

private:
    const int m_wpl;
    l_uint32 *m_data;
};

bool near(int a, int b) { return std::abs(a - b) <= kTolerance; }

int groundOfFrame(const Frame &frame)
{
    std::array<int, 256> histogram{};
    for (int y = 0; y < frame.height; y += kGroundRowStep) {
        for (int x = 0; x < frame.width; ++x)
            ++histogram[frame.at(x, y)];
    }
    return mostCommonValue(histogram);
}

// The pitch at which the frame's specks recur across and down, or 0. A
// speck is counted at its first pixel, the one with ground to its left and
// above.
int pitchOf(const Frame &frame, int ground)
{
    const auto startsSpeck = [&](int x, int y, int value) {
        return near(frame.at(x, y), value) && (x == 0 || near(frame.at(x - 1, y), ground))
            && (y == 0 || near(frame.at(x, y - 1), ground));
    };
    // A speck ends within kLongestSpeck to the right and down: a glyph's
    // stem or bar does not.
    const auto small = [&](int x, int y) {
        const auto endsAlong = [&](int dx, int dy) {
            for (int k = 1; k <= kLongestSpeck; ++k) {
                const int ax = x + k * dx, ay = y + k * dy;
                if (ax >= frame.width || ay >= frame.height || near(frame.at(ax, ay), ground))
                    return true;
            }
            return false;
        };
        return endsAlong(1, 0) && endsAlong(0, 1);
    };
    // Most of a frame is its ground to the bit: four such pixels at a time
    // are passed over.
    const l_uint32 groundWord = 0x01010101u * static_cast<l_uint32>(ground);
    std::array<int, kMostPitch + 1> recurring{};
    for (int y = 0; y + kLeastPitch < frame.height; ++y) {
        const l_uint32 *words = frame.row(y);
        for (int x = 0; x + kLeastPitch < frame.width; ++x) {
            if (x % 4 == 0 && words[x / 4] == groundWord) {
                x += 3;
                continue;
            }
            const int value = frame.at(x, y);
            if (std::abs(value - ground) < kSpeckContrast || !startsSpeck(x, y, value) || !small(x, y))
                continue;
            const int most = std::min({kMostPitch, frame.width - 1 - x, frame.height - 1 - y});
            for (int pitch = kLeastPitch; pitch <= most; ++pitch) {
                if (startsSpeck(x + pitch, y, value) && startsSpeck(x, y + pitch, value))
                    ++recurring[pitch];
            }
        }
    }
    const int most = *std::max_element(recurring.begin(), recurring.end());
    if (most < kLeastSpecks)
        return 0;
    int pitch = kLeastPitch;
    while (recurring[pitch] < kPitchShare * most)
        ++pitch;
    return pitch;
}

// The canvas's tile: for each place of a pitch-by-pitch tile, the shade of
// its speck, or -1 where the canvas shows its ground.
std::vector<int> tileOf(const Frame &frame, int ground, int pitch)
{
    const int places = pitch * pitch;
    std::vector<int> histograms(static_cast<size_t>(places) * 256, 0);
    for (int y = 0; y < frame.height; ++y) {
        int *row = histograms.data() + static_cast<size_t>(y % pitch) * pitch * 256;
        for (int x = 0, across = 0; x < frame.width; ++x, across = across + 1 == pitch ? 0 : across + 1)
            ++row[across * 256 + frame.at(x, y)];
    }
    const auto around = [&](int place, int shade) {
        int count = 0;
        for (int v = std::max(0, shade - kTolerance); v <= std::min(255, shade + kTolerance); ++v)
            count += histograms[static_cast<size_t>(place) * 256 + v];
        return count;
    };
    std::vector<int> tile(places, -1);
    const double tiles = static_cast<double>(frame.width) * frame.height / places;
    std::vector<int> atPlaces(places);
    for (int place = 0; place < places; ++place) {
        const int *histogram = histograms.data() + static_cast<size_t>(place) * 256;
        int shade = -1;
        for (int v = 0; v < 256; ++v) {
            if (std::abs(v - ground) >= kSpeckContrast && (shade < 0 || histogram[v] > histogram[shade]))
                shade = v;
        }
        if (shade < 0)
            continue;
        for (int other = 0; other < places; ++other)
            atPlaces[other] = around(other, shade);
        std::nth_element(atPlaces.begin(), atPlaces.begin() + places / 2, atPlaces.end());
        if (around(place, shade) - atPlaces[places / 2] >= kCanvasShare * tiles)
            tile[place] = shade;
    }
    const int specks = static_cast<int>(std::count_if(tile.begin(), tile.end(), [](int shade) { return shade >= 0; }));
    if (specks == 0 || specks > kThinTile * places)
        return {};
    for (int i = 0; i < pitch; ++i) {
        bool rowHoldsGround = false;
        bool columnHoldsGround = false;
        for (int j = 0; j < pitch; ++j) {
            rowHoldsGround |= tile[i * pitch + j] < 0;
            columnHoldsGround |= tile[j * pitch + i] < 0;
        }
        if (!rowHoldsGround || !columnHoldsGround)
            return {};
    }
    return tile;
}

} // namespace

int clearCanvas(Pix *gray)
{
    if (!gray || pixGetDepth(gray) != 8)
        return 0;
    Frame frame(gray);
    const int ground = groundOfFrame(frame);
    const int pitch = pitchOf(frame, ground);
    if (pitch == 0)
        return 0;
    const std::vector<int> tile = tileOf(frame, ground, pitch);
    if (tile.empty())
        return 0;
    const auto shadeAt = [&](int x, int y) { return tile[(y % pitch) * pitch + x % pitch]; };
    // A pixel in the canvas's shade at a speck's place is cleared unless it
    // lies within writing: more than kTouchingWriting of its neighbours are
    // neither ground nor the canvas. A dash that runs into a link's
    // underline or a glyph's foot is canvas up to them; a glyph's rim in
    // that shade keeps its pixel.
    const auto alone = [&](int x, int y) {
        int writing = 0;
        for (int ny = std::max(0, y - 1); ny <= std::min(frame.height - 1, y + 1); ++ny) {
            for (int nx = std::max(0, x - 1); nx <= std::min(frame.width - 1, x + 1); ++nx) {
                const int value = frame.at(nx, ny);
                const int shade = shadeAt(nx, ny);
                writing += !near(value, ground) && (shade < 0 || !near(value, shade));
            }
        }
        return writing <= kTouchingWriting;
    };
    std::vector<int> columns;
    for (int y = 0; y < frame.height; ++y) {
        columns.clear();
        for (int across = 0; across < pitch; ++across) {
            if (shadeAt(across, y) >= 0)
                columns.push_back(across);
        }
        for (const int first : columns) {
            for (int x = first; x < frame.width; x += pitch) {
                if (near(frame.at(x, y), shadeAt(x, y)) && alone(x, y))
                    frame.set(x, y, ground);
            }
        }
    }
    return pitch;
}

} // namespace visionstandin::detail
