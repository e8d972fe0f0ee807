#pragma once

// A word alone on its line (a heading, a table's cell) gives Tesseract no
// other glyphs to measure a capital against, and it reads the capitals that
// share their small letter's shape as small ("summary" for a bold
// "Summary"). The pixels tell them apart: a capital stands as tall as the
// line's ascenders, a small letter as its other small letters.

#include "recognisedwords.h"

#include <vector>

struct Pix;

namespace visionstandin::detail {

// In `image` (dark writing on a light ground, its corner pixel the ground),
// the c, o, s, v, w, x or z that begins a word alone on its line becomes
// its capital when it stands at least kCapitalHeight times as tall as the
// median of the word's small letters without ascenders (the x-height), its
// foot on their line; an s that ends it after a small letter, standing so,
// is the digit 5 (liblept5).
void tallSmallLettersToCapitals(std::vector<WordBox> *words, const Pix *image);

} // namespace visionstandin::detail
