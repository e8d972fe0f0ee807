#pragma once

// A recognised line's text with its underscores as the image draws them.
// Tesseract reads a run of underscores as one, as a blank or as nothing,
// loses the blank beside it ("def_init_(self" for "def __init__(self"),
// drops a leading one, and puts one in beside a link's underline; the pixels
// show them exactly. An underscore is a flat stroke below the glyphs' feet
// that ends at the glyphs on either side: its length in the line's own
// character pitch is the number of underscores, and the gap between its end
// and the glyph beside it, less the glyph's bearing, tells whether a blank
// is there. A low stroke that runs on under the glyphs is the underline of a
// link, a rule, a squiggle or the foot of a glyph, and no underscore; nor is
// one restored beside a Chinese character. Tesseract's own marks of a run
// (underscores, dashes, dots, even letters without ink of their own) give
// way to what the run measures, and a run inside one of its words splits
// the word there. A line without underscores is Tesseract's words joined by
// blanks.

#include "recognisedwords.h"

#include <string>
#include <vector>

struct Pix;

namespace visionstandin::detail {

// `image` is the 8-bit image that was read, dark writing on a light ground,
// its corner pixel the ground; without it the words are joined by blanks.
std::string lineText(const std::vector<WordBox> &words, const Pix *image);

} // namespace visionstandin::detail
