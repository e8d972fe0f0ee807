#include "recognisedwords.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

namespace visionstandin::detail {

int characterCount(const std::string &text)
{
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

LineReach reachOf(const std::vector<LineBox> &lines, size_t l)
{
    const LineBox &line = lines[l];
    LineReach reach;
    reach.pad = std::max(2, (line.bottom - line.top + 1) / 4);
    reach.top = l > 0 ? std::max(line.top - reach.pad, (lines[l - 1].bottom + line.top) / 2) : line.top - reach.pad;
    reach.bottom = l + 1 < lines.size() ? std::min(line.bottom + reach.pad, (line.bottom + lines[l + 1].top) / 2)
                                        : line.bottom + reach.pad;
    reach.top = std::min(reach.top, line.top);
    reach.bottom = std::max(reach.bottom, line.bottom);
    return reach;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool blank(const std::string &text) { return std::all_of(text.begin(), text.end(), isBlank); }

std::string trimmed(const std::string &text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

std::vector<LineBox> recognisedLines(tesseract::TessBaseAPI *api)
{
    std::vector<LineBox> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it || it->Empty(tesseract::RIL_SYMBOL))
        return lines;
    // Symbol by symbol, so that a word's left and right are those of its
    // first and last glyph.
    WordBox *word = nullptr;
    do {
        if (it->Empty(tesseract::RIL_SYMBOL))
            continue;
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            lines.emplace_back();
            LineBox &line = lines.back();
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom))
                line = {};
            word = nullptr;
        }
        SymbolBox symbol;
        if (!it->BoundingBox(tesseract::RIL_SYMBOL, &symbol.left, &symbol.top, &symbol.right, &symbol.bottom))
            continue;
        if (!word || it->IsAtBeginningOf(tesseract::RIL_WORD)) {
            std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_WORD));
            std::string text = raw ? raw.get() : "";
            if (text.empty()) {
                word = nullptr;
                continue;
            }
            WordBox box;
            box.text = std::move(text);
            if (!it->BoundingBox(tesseract::RIL_WORD, &box.left, &box.top, &box.right, &box.bottom))
                box.top = symbol.top, box.bottom = symbol.bottom;
            box.left = symbol.left;
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            box.baseline = it->Baseline(tesseract::RIL_WORD, &x1, &y1, &x2, &y2) ? (y1 + y2) / 2 : box.bottom;
            box.confidence = it->Confidence(tesseract::RIL_WORD);
            lines.back().words.push_back(std::move(box));
            word = &lines.back().words.back();
        }
        std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        symbol.text = raw ? raw.get() : "";
        // A speck of ink beside a word comes back as a glyph of its own
        // read as a blank (git's graph before a hash at 11 px): no glyph,
        // and no part of the word's text.
        if (blank(symbol.text))
            continue;
        symbol.confidence = it->Confidence(tesseract::RIL_SYMBOL);
        if (word->symbols.empty())
            word->left = symbol.left;
        word->right = symbol.right;
        word->symbols.push_back(std::move(symbol));
    } while (it->Next(tesseract::RIL_SYMBOL));
    for (LineBox &line : lines) {
        for (WordBox &word : line.words)
            word.text = trimmed(word.text);
        line.words.erase(std::remove_if(line.words.begin(), line.words.end(),
                                        [](const WordBox &word) { return word.symbols.empty() || word.text.empty(); }),
                         line.words.end());
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const LineBox &line) { return line.words.empty() || line.right <= line.left; }),
                lines.end());
    return lines;
}

} // namespace visionstandin::detail
