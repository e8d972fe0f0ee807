#pragma once

// Ink and its connected pieces in rows of an 8-bit cell image of dark
// writing on a light ground (toWritingOnLight), its corner pixel the
// ground: what the units that look at a line's glyphs (underscores, Chinese
// shapes) measure.

#include <algorithm>
#include <cstddef>
#include <vector>

struct Pix;

namespace visionstandin::detail {

// The middle one of the values (the upper of the two middles of an even
// count), as the units measure a line's typical glyph; the values must not
// be empty.
template<typename T>
T median(std::vector<T> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Ink in rows [top, bottom) of the image, one byte a pixel, as ink.h
// judges it.
class InkMask
{
public:
    InkMask(const Pix *image, int top, int bottom);

    // Rows from `from` on judged again, each column by the writing it
    // belongs to (ColumnWriting), as the lift of faint writing saw it: a
    // line's words may stand off the ground by different distances (a dim
    // comment after bright code), and a thin mark below them is as faint as
    // the writing it belongs to.
    void judgeByColumnWriting(const Pix *image, int from);

    int width() const { return m_width; }
    int top() const { return m_top; }
    int bottom() const { return m_bottom; }

    bool at(int x, int y) const
    {
        return x >= 0 && x < m_width && y >= m_top && y < m_bottom
            && m_ink[static_cast<size_t>(y - m_top) * m_width + x];
    }

private:
    int m_width = 0;
    int m_top = 0;
    int m_bottom = 0;
    std::vector<unsigned char> m_ink;
};

// A connected piece of ink (diagonal neighbours touch).
struct InkPiece
{
    int left = 0, right = 0; // columns [left, right)
    int top = 0, bottom = 0; // rows [top, bottom)
    bool reachesUp = false;  // it touches ink in the row above those searched
};

// The connected pieces of ink in rows [top, bottom) of the mask.
std::vector<InkPiece> inkPieces(const InkMask &ink, int top, int bottom);

} // namespace visionstandin::detail
