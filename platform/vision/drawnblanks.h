#pragma once

// Blanks and punctuation beside Chinese characters as the pixels draw them,
// and blanks between Latin words that Tesseract lost.
//
// A terminal draws a Chinese character in two cells and a Latin letter or a
// dot in one, each in the middle of its cells, so between 明 and the dot of
// "部署说明.md" lies a gap as wide as a blank in a proportional font:
// Tesseract puts a blank there ("部署说明 .md"), and a search for the file
// name finds nothing. On a line whose Latin glyphs stand on a grid of cells
// (its own pitch, measured from them), a blank beside a Chinese character is
// kept only where a cell is left empty.
//
// Full-width punctuation in Chinese writing (，。：；？！ and brackets) is read
// as its ASCII mark with blanks around it ("开发笔记 : 重构"). A mark beside
// a Chinese character that takes a Chinese character's room, two cells on a
// grid or most of a character's advance elsewhere, is the full-width mark,
// joined to its neighbours.

#include "recognisedwords.h"

#include <vector>

struct Pix;

namespace visionstandin::detail {

// `image` is the image that was read, dark writing on a light ground, its
// corner pixel the ground; the words are those of one line, in order.
void joinAsDrawn(std::vector<WordBox> *words, const Pix *image);

// Whether the line's Latin glyphs stand on a grid of cells, as a terminal
// or a monospaced font draws them.
bool onCellGrid(std::vector<WordBox> *words, const Pix *image);

// On a line of Latin writing in a proportional font, a word split where
// its ink leaves a gap between two letters as wide as the line's blanks.
void splitAtDrawnBlanks(std::vector<WordBox> *words, const Pix *image);

} // namespace visionstandin::detail
