#pragma once

// What one Tesseract read found, line by line and word by word, with the
// boxes of every glyph: the units that restore underscores and that choose a
// language word by word work on these, and on nothing of Tesseract's own.

#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace visionstandin::detail {

struct SymbolBox
{
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0; // in pixels of the image read
    float confidence = 0;                          // Tesseract's, 0 to 100
};

struct WordBox
{
    std::string text;
    // Left and right are those of its first and last glyph: Tesseract's box
    // of a word may reach over its neighbour's.
    int left = 0, top = 0, right = 0, bottom = 0;
    int baseline = 0;       // row of the word's baseline
    float confidence = 0;   // Tesseract's, 0 to 100
    std::vector<SymbolBox> symbols;
};

struct LineBox
{
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<WordBox> words;
};

// The lines of the api's last recognition, in reading order; words without
// text and lines without words are left out.
std::vector<LineBox> recognisedLines(tesseract::TessBaseAPI *api);

// The rows to read line `l` of a read from when it is cut out to be read
// again: its own, with a margin of a quarter of its height (at least 2
// rows), up to halfway to the lines above and below.
struct LineReach
{
    int pad = 0;
    int top = 0, bottom = 0;
};
LineReach reachOf(const std::vector<LineBox> &lines, size_t l);

// Characters of UTF-8 text.
int characterCount(const std::string &text);
// Bytes of the UTF-8 character that begins with this byte.
inline size_t characterBytes(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
}

} // namespace visionstandin::detail
