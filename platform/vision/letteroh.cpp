#include "letteroh.h"

#include "ink.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cctype>

namespace visionstandin::detail {

namespace {

bool isUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The letters and digits around text[i], up to a sign or the ends: capital
// letters and zeros only, and a capital among them.
bool amongCapitals(const std::string &text, size_t i)
{
    size_t begin = i, end = i + 1;
    while (begin > 0 && isAlnum(text[begin - 1]))
        --begin;
    while (end < text.size() && isAlnum(text[end]))
        ++end;
    bool capital = false;
    for (size_t k = begin; k < end; ++k) {
        if (text[k] != '0' && !isUpper(text[k]))
            return false;
        capital |= isUpper(text[k]);
    }
    return capital;
}

// No ink in the middle fifth of the glyph's box, either way: where a zero's
// dot or bar is.
bool hollow(const Pix *pix, const SymbolBox &glyph)
{
    auto *image = const_cast<Pix *>(pix);
    const int width = static_cast<int>(pixGetWidth(image));
    const int height = static_cast<int>(pixGetHeight(image));
    const int w = glyph.right - glyph.left + 1, h = glyph.bottom - glyph.top + 1;
    if (w < 5 || h < 5 || glyph.left < 0 || glyph.top < 0 || glyph.right >= width || glyph.bottom >= height)
        return false;
    const l_uint32 *data = pixGetData(image);
    const int wpl = static_cast<int>(pixGetWpl(image));
    const InkScale scale = InkScale::ofCell(image, glyph.left, glyph.top, w, h);
    for (int y = glyph.top + 2 * h / 5; y <= glyph.bottom - 2 * h / 5; ++y) {
        for (int x = glyph.left + 2 * w / 5; x <= glyph.right - 2 * w / 5; ++x) {
            if (scale.isInk(static_cast<int>(GET_DATA_BYTE(data + static_cast<size_t>(y) * wpl, x))))
                return false;
        }
    }
    return true;
}

} // namespace

void hollowZerosToLetters(std::vector<WordBox> *words, const Pix *image)
{
    if (!image)
        return;
    for (WordBox &word : *words) {
        // Only where the word's text is its glyphs one by one, so that each
        // glyph's place in the text is known.
        std::string glyphs;
        for (const SymbolBox &symbol : word.symbols)
            glyphs += symbol.text;
        if (glyphs != word.text || word.text.find('0') == std::string::npos)
            continue;
        size_t at = 0;
        for (SymbolBox &symbol : word.symbols) {
            if (symbol.text == "0" && amongCapitals(word.text, at) && hollow(image, symbol)) {
                symbol.text = "O";
                word.text[at] = 'O';
            }
            at += symbol.text.size();
        }
    }
}

} // namespace visionstandin::detail
