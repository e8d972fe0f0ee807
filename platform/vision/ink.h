#pragma once

// What ink is, for every unit that looks at a cell's writing. Writing comes
// in every colour on every ground: dim grey comments and saturated red,
// green or yellow on a dark theme stand some 60 to 100 grey levels off their
// ground, white words on a coloured button lie inside a light page, a search
// hit in reverse video inside a dark terminal. A cell is therefore turned
// into dark writing on a light ground part by part, each part against its
// own ground (a fill of another shade across a stretch of the cell's columns
// is a part of its own), and each piece of writing that stands faintly off
// its ground is stretched until it stands as far as black on white does.
// Then one step from the ground tells ink from ground for every unit alike:
// the recogniser reads the same pixels the units measure.

#include "pixholder.h"

#include <array>

namespace visionstandin::detail {

// Whether the writing of a region is lighter than its ground: how far the
// pixels well off the ground lie above it against how far below, "well
// off" measured against the farthest writing of the region, so that black
// writing on a mid-grey ground counts as dark, light or dim writing on a
// dark theme as light, and a neighbouring panel or a glyph's rim says
// nothing.
bool lightWriting(const std::array<int, 256> &histogram, int ground);

// The 8-bit rows of a cell, cut from a frame, as dark writing on a light
// ground, in place; returns the ground's level. Faint writing is stretched
// from its ground, parts on a ground of their own are turned as their own
// writing needs.
int toWritingOnLight(Pix *rows);

// A pixel of a cell made by toWritingOnLight is ink when it lies this much
// below the cell's ground (anti-aliased rims of small glyphs included), and
// in a stroke's core when it lies kStrokeStep below.
constexpr int kInkStep = 60;
constexpr int kStrokeStep = 80;

inline bool isInk(int value, int ground) { return value + kInkStep <= ground; }
inline bool isStrokeCore(int value, int ground) { return value + kStrokeStep < ground; }

} // namespace visionstandin::detail
