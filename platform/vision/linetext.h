#pragma once

// A recognised line's text from its words. Tesseract reads an underscore
// between two words of an identifier as a blank ("make install" for
// "make_install"), or as a word of its own beside one of them ("frame
// _index"); the line's pixels tell which it was: a low stroke that fills the
// gap between the words, under nothing of the words themselves (so not the
// underline of a link), with nothing above it.

#include <string>
#include <vector>

struct Pix;

namespace visionstandin::detail {

struct WordBox
{
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0; // in pixels of the image read
    int baseline = 0;                             // row of the word's baseline
};

// The words joined by blanks, or by underscores where the image shows one.
// `image` is the 8-bit image that was read, dark writing on a light ground,
// its corner pixel the ground; without it the words are joined by blanks.
std::string lineText(const std::vector<WordBox> &words, const Pix *image);

} // namespace visionstandin::detail
