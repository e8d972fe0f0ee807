#pragma once

// A submitted image as the 8-bit grey that bands are found in and read
// from. The frames the program submits are large 8-bit RGB PNGs; decoding
// them row by row straight to grey spares a full-size 32-bit copy of the
// frame and a pass over it, with the very grey values Leptonica's own
// reading and conversion give. Other PNGs take Leptonica's way.

#include "pixholder.h"

#include <cstddef>

namespace visionstandin::detail {

// Null when the bytes are no PNG (all the program submits), declare chunks
// or rows they cannot hold, or announce more rows or pixels than the
// largest frame the program can submit.
PixPtr grayFrameOf(const unsigned char *data, size_t size);

// The two ways grayFrameOf takes: row by row for an 8-bit, non-interlaced
// RGB or RGBA PNG of a frame's size (null for any other image, and for a
// broken one), and Leptonica's reading and grey conversion of any other
// PNG (null for one whose bytes cannot hold what it declares, or that
// announces too much).
PixPtr grayFrameOfRgbPng(const unsigned char *data, size_t size);
PixPtr grayFrameByLeptonica(const unsigned char *data, size_t size);

} // namespace visionstandin::detail
