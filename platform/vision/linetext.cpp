#include "linetext.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <optional>

namespace visionstandin::detail {

namespace {

// Gray levels by which a mark is darker than the ground at the least.
constexpr int kInkContrast = 64;

class Ink
{
public:
    explicit Ink(const Pix *image)
        : m_image(const_cast<Pix *>(image))
        , m_width(static_cast<int>(pixGetWidth(m_image)))
        , m_height(static_cast<int>(pixGetHeight(m_image)))
        , m_wpl(static_cast<int>(pixGetWpl(m_image)))
        , m_ground(static_cast<int>(GET_DATA_BYTE(pixGetData(m_image), 0)))
    {
    }

    int height() const { return m_height; }

    // The share of rows [top, bottom) of column x that hold ink.
    double columnShare(int x, int top, int bottom) const
    {
        top = std::max(0, top);
        bottom = std::min(m_height, bottom);
        if (x < 0 || x >= m_width || bottom <= top)
            return 0;
        int inked = 0;
        for (int y = top; y < bottom; ++y)
            inked += static_cast<int>(GET_DATA_BYTE(pixGetData(m_image) + static_cast<size_t>(y) * m_wpl, x))
                    + kInkContrast
                <= m_ground;
        return static_cast<double>(inked) / (bottom - top);
    }

    // The share of columns [left, right) of row y that hold ink.
    double share(int y, int left, int right) const
    {
        left = std::max(0, left);
        right = std::min(m_width, right);
        if (y < 0 || y >= m_height || right <= left)
            return 0;
        const l_uint32 *line = pixGetData(m_image) + static_cast<size_t>(y) * m_wpl;
        int inked = 0;
        for (int x = left; x < right; ++x)
            inked += static_cast<int>(GET_DATA_BYTE(line, x)) + kInkContrast <= m_ground;
        return static_cast<double>(inked) / (right - left);
    }

private:
    Pix *m_image;
    int m_width;
    int m_height;
    int m_wpl;
    int m_ground;
};

// Whether the seam between two words is an underscore and no blank: the
// columns between their writing (nothing above the baseline there) are
// mostly filled by one low stroke, which does not run on under the words
// (the underline of a link does). A blank beside an underscore leaves half
// of those columns without the stroke.
bool underscoreAtSeam(const Ink &ink, const WordBox &a, const WordBox &b, double characterWidth)
{
    const int top = std::min(a.top, b.top);
    const int lineHeight = std::max(a.bottom, b.bottom) - top;
    const int baseline = (a.baseline + b.baseline) / 2;
    // Tesseract's baseline may be a row or two off the glyphs' feet.
    const int strokeTop = baseline - std::max(1, lineHeight / 10);
    const int strokeBottom = std::min(ink.height(), baseline + lineHeight / 2 + 1);
    const int reach = static_cast<int>(characterWidth) + 1;
    // Tesseract's word boxes only roughly show where the seam is, and may
    // overlap: the widest run of columns without writing near where they
    // meet is it.
    const int from = std::max(a.left, std::min(a.right, b.left) - reach);
    const int to = std::min(b.right, std::max(a.right, b.left) + reach);
    int seamLeft = 0, seamRight = 0;
    for (int x = from; x < to;) {
        if (ink.columnShare(x, top, strokeTop) > 0) {
            ++x;
            continue;
        }
        int end = x;
        while (end < b.right && ink.columnShare(end, top, strokeTop) == 0)
            ++end;
        int begin = x;
        while (begin > a.left && ink.columnShare(begin - 1, top, strokeTop) == 0)
            --begin;
        if (end - begin > seamRight - seamLeft) {
            seamLeft = begin;
            seamRight = end;
        }
        x = end;
    }
    if (seamRight - seamLeft < 2)
        return false;
    for (int y = strokeTop; y < strokeBottom; ++y) {
        if (ink.share(y, seamLeft, seamRight) >= 0.55 && !(ink.share(y, seamLeft - reach, seamLeft) > 0.7
                                                           && ink.share(y, seamRight, seamRight + reach) > 0.7))
            return true;
    }
    return false;
}

int characters(const std::string &text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

} // namespace

std::string lineText(const std::vector<WordBox> &words, const Pix *image)
{
    std::string text;
    if (words.empty())
        return text;
    int count = static_cast<int>(words.size()) - 1; // the blanks between words
    for (const WordBox &word : words)
        count += characters(word.text);
    const double characterWidth =
        static_cast<double>(words.back().right - words.front().left) / std::max(1, count);
    std::optional<Ink> ink;
    if (image)
        ink.emplace(image);
    text = words.front().text;
    for (size_t i = 1; i < words.size(); ++i) {
        const WordBox &a = words[i - 1];
        const WordBox &b = words[i];
        const bool markAtSeam = (!a.text.empty() && a.text.back() == '_') || (!b.text.empty() && b.text.front() == '_');
        // Identifiers are ASCII: the feet of Chinese characters, which reach
        // out low beside their neighbours, are never taken for one.
        const bool ascii = !a.text.empty() && !b.text.empty() && static_cast<unsigned char>(a.text.back()) < 0x80
            && static_cast<unsigned char>(b.text.front()) < 0x80;
        if (ink && ascii && underscoreAtSeam(*ink, a, b, characterWidth)) {
            // The underscore that Tesseract read as a blank, or beside
            // which it read one.
            if (!markAtSeam)
                text += '_';
        } else {
            text += ' ';
        }
        text += b.text;
    }
    return text;
}

} // namespace visionstandin::detail
