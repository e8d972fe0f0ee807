#pragma once

// Which model reads what, cell by cell and word by word.
//
// A cell is read first with the model of the script it looks like: the
// Chinese one when it looks Chinese through and through, else the first
// language's. A line of one script may hold words of the other: Chinese
// place names in an English sentence, commands and paths in a Chinese one.
// The first read makes Latin garbage of the former ("4tR#0 bi" for
// "北京和上海") and loses case and letters of the latter ("terminat",
// "instaLL"), while it reads the rest of the line surely. So the stretches of
// a line that the first read is unsure of, and whose pixels look like the
// other script, are read once more, alone, with the other script's model,
// and the surer answer is taken group of words by group of words: the sure
// words of the line keep their first read, and no line is read twice whole.

#include "recognisedwords.h"

#include <string>
#include <vector>

struct Pix;

namespace visionstandin::detail {

enum class Script { Latin, Chinese };

// Whether a Tesseract language reads Chinese, Japanese or Korean.
bool isCjkModel(const std::string &language);
// Whether the UTF-8 character text[begin, end) is a CJK character or CJK
// punctuation (such as "，").
bool isCjk(const std::string &text, size_t begin, size_t end);
// Chinese characters of UTF-8 text, punctuation not counted.
int cjkCharacters(const std::string &text);

// Whether a cell (dark writing on a light ground, its corner pixel the
// ground) looks Chinese through and through: read it with the Chinese model
// first.
bool looksChineseThroughout(const Pix *cell);

// How sure a read is of its words.
struct Sureness
{
    // Tesseract's confidence in the words, weighted by their characters.
    double confidence = 0;
    int characters = 0;
    // Characters in words that Tesseract is unsure of.
    int unsureCharacters = 0;
    int cjk = 0;
    // Tesseract's confidence in the words that hold Chinese characters,
    // weighted by their characters: a Chinese read's small full stop may be
    // far less sure than its characters.
    double cjkConfidence = 0;

    // A read that found nothing is sure: writing of any script gives the
    // first model something to read.
    bool sure() const;
    // Whether this Chinese read of a cell that looks Chinese through and
    // through is better than the Latin one.
    bool betterChineseThan(const Sureness &latin) const;
};

// Of a read in `script`'s model. The Chinese model's confidence in the Latin
// words of a Chinese line says nothing (it misreads them surely, and reads
// them rightly with little confidence), and they are read again in English:
// they do not count.
Sureness surenessOf(const std::vector<LineBox> &lines, Script script);

// Words [first, last) of line `line`, and the box of the image to read them
// from: up to the words that stay on either side.
struct Stretch
{
    size_t line = 0;
    size_t first = 0, last = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    // For each of its words, whether its pixels hold glyphs shaped like
    // Chinese characters.
    std::vector<bool> chineseShaped;
};

// The stretches of a read in `firstRead`'s script to read again in the
// other: in a Latin read, the words it is unsure of, where the stretch's
// pixels hold glyphs shaped like Chinese characters, with the words beside
// them read surely yet shaped so too; in a Chinese read, its words of Latin
// letters and digits, whose confidence the Chinese model cannot give, unless
// they are shaped like Chinese characters.
// `image` is the image that was read, dark writing on a light ground, at
// `scale` times the frame's size.
std::vector<Stretch> stretchesToReadAgain(const std::vector<LineBox> &lines, const Pix *image, double scale,
                                          Script firstRead);

// Puts the second read's words of a stretch (in the coordinates of the
// first read's image) in place of the first read's, wherever they are the
// surer answer. Words of both reads that overlap form a group, decided as
// one. Returns how many words of the first read were replaced.
int takeSurerWords(LineBox *line, const Stretch &stretch, const std::vector<WordBox> &second, Script secondScript);

} // namespace visionstandin::detail
