#pragma once

// Hexadecimal codes (git's hashes, addresses in a debugger or a log) mix
// small letters and digits in no word the English model knows, and in the
// fonts of terminals it takes the one for the other: a dotted zero for "@"
// or "O", a one for "l", a five for "S", a c for "¢" ("24c2d@5", "alb317c",
// "Sec4c63"). Read again alone, with only the hexadecimal digits allowed,
// the same pixels give the code.

#include "recognisedwords.h"

#include <string>
#include <vector>

namespace visionstandin::detail {

// The digits a code is read again with.
extern const char kHexDigits[];

// Whether a word as read is a code misread: at least kShortestCode glyphs,
// each a hexadecimal digit or a glyph the English model takes for one, some
// of them not, and a digit or a sign among them, or a capital inside small
// letters a to f (a word of letters alone, "labelled", "Seabed", is a
// word).
bool misreadCode(const std::string &text);

// The codes misread of a read: word `word` of line `line`, and the box of
// the image to read it from, up to its neighbours and halfway to the lines
// around.
struct CodeToRead
{
    size_t line = 0, word = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<CodeToRead> codesToReadAgain(const std::vector<LineBox> &lines, int width, int height);

// Mends a code misread from its read again alone (its words, in the
// coordinates of the first read's image): that read in its place when it is
// one code of a glyph fewer (two glyphs read for one, "34c¢35ed"), else the
// first read with each glyph read for a digit that digit. Returns whether
// the word changed.
bool takeCode(WordBox *word, const std::vector<LineBox> &again);

// A dotted zero read as a sign ("@", "®") or a letter ("O") before a
// decimal point and a digit, after a digit or a version's v (a sign also at
// a number's start), is the zero: "v@.5" is v0.5. A sign after a digit in
// a word of digits is the zero too ("5@" is 50), and a registered or
// copyright sign alone whose box is a zero's, taller than wide. A sign
// read over a digit's own ink in a number ("8&5") goes.
void dottedZerosInNumbers(std::vector<WordBox> *words);

// A C literal's "0x" whose dotted zero the model read as a sign or a
// letter ("@x00000001", "Ox1f"), as another digit ("6x00000010"), or boxed
// with the x as one wide glyph ("x00010000"), and its digits' dotted zeros
// read as signs ("0x@0000002") or as an e as tall as the digits
// ("@xe1"); a zero and another glyph over one glyph's ink ("0©x", "09"),
// and the f read as a capital T: the literal as drawn.
void zerosOfHexLiterals(std::vector<WordBox> *words);

} // namespace visionstandin::detail
