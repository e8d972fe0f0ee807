#pragma once

// A terminal draws each character the same, pixel for pixel, wherever it
// stands on its grid, but Tesseract reads a thin glyph by its neighbours:
// the r of DejaVu and Noto Sans Mono, with its foot serif, comes back as I in `-rw-r--r--`
// (`-Iw-r--r--`, while the other two r's of the word are read right), and its
// l as 1 in `ls -l` (`ls -1`, `1s -l`), both readings the model knows well.
// A glyph read as one of those strokes that is drawn as the glyphs of the
// same line read as another character, and more of them, is that character.

#include "recognisedwords.h"

#include <vector>

struct Pix;

namespace visionstandin::detail {

// `image` is the image that was read, dark writing on a light ground, its
// corner pixel the ground; the words are those of one line, in order.
void alikeGlyphsReadAlike(std::vector<WordBox> *words, const Pix *image);

} // namespace visionstandin::detail
