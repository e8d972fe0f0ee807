#pragma once

// A form editor or a drawing page lays its ground as a canvas: a dot every
// 10 pixels, or a grid of dashed lines. Such a ground puts edges into every
// row, so the bands would not cut the frame into lines, and every cell would
// take the dots for writing. A grid of specks that repeats at one pitch
// across and down, each speck alone on the ground and far smaller than a
// glyph, is ground: it is cleared before bands, cells and ink look at the
// frame. A speck that touches writing stays, and so do the dots that are
// writing (an i's, a full stop, a colon, an ellipsis, a dotted leader): they
// do not repeat at the canvas's pitch down the frame in its shade.

struct Pix;

namespace visionstandin::detail {

// Clears a canvas from an 8-bit grey frame, in place, to the frame's ground;
// returns the canvas's pitch, or 0 where the frame shows none.
int clearCanvas(Pix *gray);

} // namespace visionstandin::detail
