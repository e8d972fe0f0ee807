#pragma once

// Tesseract reads the letter O among capitals as the digit zero (the I0 of
// _I0_FILE for _IO_FILE), its models knowing the zero better in code. The
// pixels tell them apart in the fonts of terminals and code, which draw
// zero with a dot or a bar inside it: a hollow glyph is the letter.

#include "recognisedwords.h"

#include <vector>

struct Pix;

namespace visionstandin::detail {

// In `image` (dark writing on a light ground, its corner pixel the ground),
// every "0" of a word whose glyph is hollow and that stands among capital
// letters only (between underscores, signs or the word's ends) becomes "O".
void hollowZerosToLetters(std::vector<WordBox> *words, const Pix *image);

} // namespace visionstandin::detail
