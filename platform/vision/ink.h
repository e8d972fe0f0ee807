#pragma once

// What ink is, for every unit that looks at a cell's writing. Writing comes
// in every colour on every ground: dim grey comments and saturated red,
// green or yellow on a dark theme stand some 60 to 100 grey levels off their
// ground, white words on a coloured button lie inside a light page, a search
// hit in reverse video inside a dark terminal. A cell is therefore turned
// into dark writing on a light ground part by part, each part against its
// own ground (a fill of another shade across a stretch of the cell's columns
// is a part of its own). Then a pixel is ink when it stands off the ground
// by the share of the writing's own distance from it that black on white
// gives, not by a fixed step, for every unit alike.

#include "pixholder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace visionstandin::detail {

// Whether the writing of a region is lighter than its ground: how far the
// pixels well off the ground lie above it against how far below, "well
// off" measured against the farthest writing of the region, so that black
// writing on a mid-grey ground counts as dark, light or dim writing on a
// dark theme as light, and a neighbouring panel or a glyph's rim says
// nothing.
bool lightWriting(const std::array<int, 256> &histogram, int ground);

// The 8-bit rows of a cell, cut from a frame, as dark writing on a light
// ground, in place; returns the ground's level. Parts on a ground of their
// own are turned as their own writing needs, their ground brought to the
// cell's; writing that stands far fainter off its ground than the cell's
// farthest (red beside white, a dim comment beside code) is brought up to
// it, so that one threshold keeps both.
int toWritingOnLight(Pix *rows);

// Which writing each column of some rows of dark writing on a light ground
// belongs to, and how far that writing stands off the ground: the farthest
// pixel within a third of the rows' height either side (a glyph or so). A
// column whose writing spans less than 0.3 of the rows (an underscore, a
// dash, a grid's dot) belongs to the glyphs nearest it within that reach. A
// line's words may stand off their ground by different distances (a dim
// comment after bright code): the lift of faint writing and the units that
// judge ink after it see each part by this one measure, so that a thin
// mark is as faint as the writing it belongs to and no fainter.
class ColumnWriting
{
public:
    // Rows [top, bottom) of the image, its ground at `level`.
    ColumnWriting(const Pix *image, int top, int bottom, int level);

    int width() const { return static_cast<int>(m_peak.size()); }
    int reach() const { return m_reach; }
    // How far the column's farthest pixel stands off the ground.
    int peak(int x) const { return m_peak[static_cast<size_t>(x)]; }
    // Whether the column's writing spans a glyph's share of the rows.
    bool tall(int x) const { return m_tall[static_cast<size_t>(x)]; }
    // The farthest writing within reach of the column.
    int near(int x) const { return m_near[static_cast<size_t>(x)]; }
    // The nearest tall column before (direction -1) or after (1) the
    // column within reach, or -1.
    int nearestTall(int x, int direction) const;
    // How far the writing the column belongs to stands off the ground: a
    // tall column's writing near it; a short mark's, that of the glyphs
    // nearest it, the farther of the two; 0 for a mark with no glyph
    // within reach.
    int writingOf(int x) const;

private:
    int m_reach = 1;
    std::vector<int> m_peak, m_near;
    std::vector<bool> m_tall;
    std::vector<int> m_tallBefore, m_tallAfter; // nearest tall column at or before, at or after; -1
};

// How far the writing of a region stands off its ground, and so how far off
// a pixel must stand to be ink: for writing as far off as black on white,
// kInkStep (anti-aliased rims of small glyphs included), and more than
// kStrokeStep in the core of a stroke; for fainter writing the same share
// of its own distance.
class InkScale
{
public:
    InkScale(const std::array<int, 256> &histogram, int ground);
    // Of a part of a cell made by toWritingOnLight, whose corner pixel is the
    // ground; the rectangle is kept within the image.
    static InkScale ofCell(const Pix *image, int left, int top, int width, int height);

    int ground() const { return m_ground; }
    // Levels off the ground, either way, at which a pixel is ink.
    int inkStep() const { return m_inkStep; }
    // In a cell of dark writing on a light ground. Asked of every pixel of a
    // cell by several units: the thresholds are worked out once.
    bool isInk(int value) const { return value <= m_inkAtMost; }
    bool isStrokeCore(int value) const { return value < m_strokeBelow; }
    // The step of ink for writing that stands `farthest` off the ground, or
    // less, within writing that stands farther off elsewhere: a dim comment
    // beside brighter code on one line.
    int inkStepNear(int farthest) const { return step(kInkStep, std::min(m_farthest, farthest)); }

    static constexpr int kInkStep = 60;
    static constexpr int kStrokeStep = 80;

private:
    int step(int fullStep) const { return step(fullStep, m_farthest); }
    static int step(int fullStep, int farthest);

    int m_ground;
    int m_farthest;
    int m_inkStep;
    int m_inkAtMost;
    int m_strokeBelow;
};

} // namespace visionstandin::detail
