#include "alikeglyphs.h"

#include "drawnblanks.h"
#include "ink.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace visionstandin::detail {

namespace {

// The thin strokes that Tesseract reads for one another and for r or l:
// the glyphs whose reading the line's others may settle.
constexpr char kStrokes[] = "1lI|f";
// The readings a stroke may take from its line's others: the letters that
// terminal fonts give a foot or a tail and Tesseract reads as strokes. A
// capital I and a one differ by a pixel or two of the one's flag at 11 px,
// less than their rims vary.
constexpr char kTaken[] = "rl";
// Drawn alike in proportional fonts too (DejaVu Sans draws I and l as one
// bar, a pixel apart in height): the line's others never move a glyph
// among these.
constexpr char kBars[] = "lI|";
// Two glyphs are drawn alike when their ink spans the same rows and
// columns within a pixel, on the same foot, and at the best shift by up to
// a pixel either way (a cell scaled by 1.5 starts on a half pixel every
// other cell) at most this share of the cores of the one with more lie off
// the other's ink. r and I of DejaVu Sans Mono, l and 1, differ in their
// arm, flag or foot: a third of their cores and more.
constexpr double kAlike = 0.12;
// An l and a one differ only by a flag or a foot of a few pixels (4 of the
// 38 cores of Noto Sans Mono's at 11 px): a stroke takes an l's reading
// only from glyphs drawn alike but for this share.
constexpr double kAlikeL = 0.05;
constexpr int kShift = 1;
// Cores a glyph needs for its shape to say anything.
constexpr int kLeastCores = 12;

bool oneOf(const std::string &text, const char *set)
{
    return text.size() == 1 && text[0] != '\0' && std::strchr(set, text[0]) != nullptr;
}

struct Glyph
{
    WordBox *word = nullptr;
    SymbolBox *symbol = nullptr;
    size_t at = 0; // its byte in the word's text
    // Its own ink within its box: what joins the ink its middle column
    // crosses (Tesseract's boxes take in the rims of neighbouring glyphs),
    // and of that the cores of its strokes. A rim's pixel stands near the
    // ink step and comes and goes with the lift beside other writing; the
    // cores give a glyph's shape.
    int width = 0, height = 0;
    std::vector<unsigned char> ink, core;
    int cores = 0;
    // The rows and columns its own ink spans, within the box.
    int left = 0, top = 0, right = -1, bottom = -1;

    bool inkAt(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[y * width + x]; }
    bool coreAt(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && core[y * width + x]; }
};

void takeOwnInk(const Pix *pix, const InkScale &scale, Glyph *glyph)
{
    auto *image = const_cast<Pix *>(pix);
    const int imageWidth = static_cast<int>(pixGetWidth(image)), imageHeight = static_cast<int>(pixGetHeight(image));
    const l_uint32 *data = pixGetData(image);
    const int wpl = static_cast<int>(pixGetWpl(image));
    const SymbolBox &box = *glyph->symbol;
    glyph->width = box.right - box.left + 1;
    glyph->height = box.bottom - box.top + 1;
    glyph->ink.assign(static_cast<size_t>(glyph->width) * glyph->height, 0);
    glyph->core.assign(glyph->ink.size(), 0);
    const auto level = [&](int x, int y) {
        x += box.left, y += box.top;
        return x < 0 || y < 0 || x >= imageWidth || y >= imageHeight
            ? 255
            : static_cast<int>(GET_DATA_BYTE(data + static_cast<size_t>(y) * wpl, x));
    };
    glyph->left = glyph->width, glyph->top = glyph->height;
    std::vector<std::pair<int, int>> stack;
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= glyph->width || y >= glyph->height)
            return;
        const size_t i = static_cast<size_t>(y) * glyph->width + x;
        const int value = level(x, y);
        if (glyph->ink[i] || !scale.isInk(value))
            return;
        glyph->ink[i] = 1;
        glyph->left = std::min(glyph->left, x), glyph->right = std::max(glyph->right, x);
        glyph->top = std::min(glyph->top, y), glyph->bottom = std::max(glyph->bottom, y);
        if (scale.isStrokeCore(value)) {
            glyph->core[i] = 1;
            ++glyph->cores;
        }
        stack.emplace_back(x, y);
    };
    for (int y = 0; y < glyph->height; ++y)
        visit(glyph->width / 2, y);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                visit(x + dx, y + dy);
        }
    }
}

// Whether at some shift the cores of each lie within the other's ink, but
// for kAlike of them.
bool drawnAlike(const Glyph &a, const Glyph &b, double share)
{
    const SymbolBox &p = *a.symbol, &q = *b.symbol;
    if (a.right < a.left || b.right < b.left || std::abs((a.right - a.left) - (b.right - b.left)) > kShift
        || std::abs((a.bottom - a.top) - (b.bottom - b.top)) > kShift
        || std::abs((p.top + a.bottom) - (q.top + b.bottom)) > kShift)
        return false;
    const int most = std::max(a.cores, b.cores);
    if (most < kLeastCores)
        return false;
    // From the top left of each one's ink.
    const int width = std::max(a.right - a.left, b.right - b.left) + 1 + kShift;
    const int height = std::max(a.bottom - a.top, b.bottom - b.top) + 1 + kShift;
    const int allowed = static_cast<int>(share * most);
    for (int dy = -kShift; dy <= kShift; ++dy) {
        for (int dx = -kShift; dx <= kShift; ++dx) {
            int differing = 0;
            for (int y = -kShift; y < height && differing <= allowed; ++y) {
                for (int x = -kShift; x < width; ++x) {
                    const int ax = a.left + x, ay = a.top + y, bx = b.left + x + dx, by = b.top + y + dy;
                    differing += (a.coreAt(ax, ay) && !b.inkAt(bx, by)) + (b.coreAt(bx, by) && !a.inkAt(ax, ay));
                }
            }
            if (differing <= allowed)
                return true;
        }
    }
    return false;
}

} // namespace

void alikeGlyphsReadAlike(std::vector<WordBox> *words, const Pix *image)
{
    if (!image || words->empty())
        return;
    int top = words->front().top, bottom = words->front().bottom;
    for (const WordBox &word : *words)
        top = std::min(top, word.top), bottom = std::max(bottom, word.bottom);
    std::vector<Glyph> glyphs;
    bool anyStroke = false;
    for (WordBox &word : *words) {
        // Only where the word's text is its glyphs one by one, so that each
        // glyph's place in the text is known.
        std::string text;
        for (const SymbolBox &symbol : word.symbols)
            text += symbol.text;
        if (text != word.text)
            continue;
        size_t at = 0;
        for (SymbolBox &symbol : word.symbols) {
            const unsigned char c = symbol.text.size() == 1 ? static_cast<unsigned char>(symbol.text[0]) : 0;
            if (c > 0 && c < 0x80 && std::isgraph(c) && symbol.right >= symbol.left && symbol.bottom >= symbol.top) {
                Glyph glyph;
                glyph.word = &word;
                glyph.symbol = &symbol;
                glyph.at = at;
                glyphs.push_back(std::move(glyph));
                anyStroke = anyStroke || oneOf(symbol.text, kStrokes);
            }
            at += symbol.text.size();
        }
    }
    // Off a grid, glyphs of one character differ with where they fall
    // between pixels, and Tesseract's boxes of a proportional font's
    // neighbours overlap.
    if (!anyStroke || !onCellGrid(words, image))
        return;
    const InkScale scale = InkScale::ofCell(image, 0, top, static_cast<int>(pixGetWidth(const_cast<Pix *>(image))),
                                            bottom + 1 - top);
    for (Glyph &glyph : glyphs)
        takeOwnInk(image, scale, &glyph);
    // Settled on the readings as Tesseract gave them, then taken.
    std::vector<std::pair<size_t, char>> settled;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const std::string &own = glyphs[i].symbol->text;
        if (!oneOf(own, kStrokes))
            continue;
        std::map<char, int> votes;
        for (size_t j = 0; j < glyphs.size(); ++j) {
            const char reading = glyphs[j].symbol->text[0];
            if (j == i || drawnAlike(glyphs[i], glyphs[j], reading == 'l' ? kAlikeL : kAlike))
                ++votes[reading];
        }
        char best = own[0];
        for (const auto &[reading, count] : votes) {
            if (count > votes[best])
                best = reading;
        }
        if (best == own[0] || std::strchr(kTaken, best) == nullptr
            || (oneOf(own, kBars) && std::strchr(kBars, best) != nullptr))
            continue;
        settled.emplace_back(i, best);
    }
    for (const auto &[i, reading] : settled) {
        glyphs[i].symbol->text = std::string(1, reading);
        glyphs[i].word->text[glyphs[i].at] = reading;
    }
}

} // namespace visionstandin::detail
