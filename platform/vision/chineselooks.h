#pragma once

// Other looks at a Chinese line, and the characters that make words.
//
// Tesseract's Chinese model misreads one character in fifty or so of small
// screen text (栖 for 橙, 宗 for 索, 国 for 围), often surely. Read again
// from the same pixels prepared another way (unsharpened, at twice the
// size), or by the model of the Han script, other characters are misread,
// and many of the first read's misreadings read rightly. Tesseract's
// confidence does not tell which look is right, but the words of the
// model's own dictionary do: 搜索 and 围巾 are words, 搜宗 and 国巾 are not.
// So the lines of a Chinese read that hold a character the model is unsure
// of, outside a word, are looked at again, and where the looks read
// characters differently, the readings that put most characters in
// dictionary words are taken, or, where no word tells, those that more
// looks read.

#include "recognisedwords.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace visionstandin::detail {

using IsWord = std::function<bool(const std::string &)>;

// Whether a line of a Chinese read holds a Chinese character that Tesseract
// is unsure of: without one, it is not worth another look, and the
// dictionary need not be asked.
bool holdsUnsureCharacter(const LineBox &line);
// Whether it holds one that makes no dictionary word with the characters
// beside it either, and is no short line read surely throughout (a title):
// worth other looks. A stretch of a longer line read again alone is
// short by itself: `wordsBeside` are the words of its line outside it.
bool worthAnotherLook(const LineBox &line, const IsWord &isWord, size_t wordsBeside = 0);
// A first, narrow look at a long line: its unsure characters outside words
// with a few glyphs of their neighbours either side (glyphs `first` to
// `last`, counted through the line's words), cut from the line's pixels
// halfway to the glyphs beyond them (`left`, `right`; at the line's ends
// its glyphs' edges, `toLineStart`, `toLineEnd`). Nothing when they do not lie close together, or
// when the line is short enough to be looked at whole.
struct NarrowLook
{
    size_t first = 0, last = 0;
    int left = 0, right = 0;
    bool toLineStart = false, toLineEnd = false;
};
std::optional<NarrowLook> narrowLookAt(const LineBox &line, const IsWord &isWord);
// Whether a narrow look read the Chinese characters of its glyphs as the
// line does, one after another: then its unsure characters are settled.
// Matched by their order, not by where they stand: Tesseract boxes the
// first glyph of so short a read over the ones after it.
bool narrowLookAgrees(const LineBox &line, const NarrowLook &look, const std::vector<SymbolBox> &read);
// Whether, with the looks taken so far, such a character is still left:
// one that no look reads as it is now taken, outside a word.
bool stillWorthAnotherLook(const LineBox &line, const std::vector<std::vector<SymbolBox>> &looks, const IsWord &isWord);

// Reads each run of Chinese characters of the line anew: of the readings of
// each glyph (its own, and those of the looks' glyphs over it, in the
// line's pixels), those that put most characters of the run in dictionary
// words, then those that most reads agree on, then the first read's.
// Returns how many characters changed.
int takeCharactersThatMakeWords(LineBox *line, const std::vector<std::vector<SymbolBox>> &looks, const IsWord &isWord);

} // namespace visionstandin::detail
