#include "inkpieces.h"

#include "ink.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace visionstandin::detail {

InkMask::InkMask(const Pix *image, int top, int bottom)
{
    Pix *pix = const_cast<Pix *>(image);
    m_width = static_cast<int>(pixGetWidth(pix));
    m_top = std::max(0, top);
    m_bottom = std::min(static_cast<int>(pixGetHeight(pix)), bottom);
    if (m_bottom <= m_top || m_width <= 0)
        return;
    const int wpl = static_cast<int>(pixGetWpl(pix));
    const l_uint32 *data = pixGetData(pix);
    const InkScale scale = InkScale::ofCell(image, 0, m_top, m_width, m_bottom - m_top);
    m_ink.resize(static_cast<size_t>(m_bottom - m_top) * m_width);
    for (int y = m_top; y < m_bottom; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        unsigned char *row = &m_ink[static_cast<size_t>(y - m_top) * m_width];
        for (int x = 0; x < m_width; ++x)
            row[x] = scale.isInk(static_cast<int>(GET_DATA_BYTE(line, x)));
    }
}

void InkMask::judgeByColumnWriting(const Pix *image, int from)
{
    from = std::max(from, m_top);
    if (from >= m_bottom)
        return;
    Pix *pix = const_cast<Pix *>(image);
    const int wpl = static_cast<int>(pixGetWpl(pix));
    const l_uint32 *data = pixGetData(pix);
    const InkScale scale = InkScale::ofCell(image, 0, m_top, m_width, m_bottom - m_top);
    const int ground = scale.ground();
    // A mark with no glyph within reach (a grid's dot) keeps the step of
    // the writing of the whole.
    const ColumnWriting writing(image, m_top, m_bottom, ground);
    std::vector<int> inkAtMost(static_cast<size_t>(m_width));
    for (int x = 0; x < m_width; ++x) {
        const int of = writing.writingOf(x);
        inkAtMost[x] = ground - (of > 0 ? scale.inkStepNear(of) : scale.inkStep());
    }
    for (int y = from; y < m_bottom; ++y) {
        const l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        unsigned char *row = &m_ink[static_cast<size_t>(y - m_top) * m_width];
        for (int x = 0; x < m_width; ++x)
            row[x] = static_cast<int>(GET_DATA_BYTE(line, x)) <= inkAtMost[x];
    }
}

// Found run by run, the runs of one row joined to those of the row above
// that they touch. Both rows' runs lie in order from left to right, so the
// two are walked together: the runs above that end before this one begins
// touch no later run of this row either, and the walk stays in proportion
// to the runs, not to their product.
std::vector<InkPiece> inkPieces(const InkMask &ink, int top, int bottom)
{
    struct Run
    {
        int y, left, right;
        size_t group;
    };
    std::vector<Run> runs;
    std::vector<size_t> parent;
    const auto find = [&](size_t g) {
        while (parent[g] != g)
            g = parent[g] = parent[parent[g]];
        return g;
    };
    size_t previousBegin = 0, previousEnd = 0;
    for (int y = top; y < bottom; ++y) {
        const size_t begin = runs.size();
        size_t above = previousBegin;
        for (int x = 0; x < ink.width();) {
            if (!ink.at(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < ink.width() && ink.at(end, y))
                ++end;
            Run run{y, x, end, parent.size()};
            parent.push_back(run.group);
            // Diagonal neighbours touch: a run above touches this one when
            // it reaches column x - 1 and starts by column end.
            while (above < previousEnd && runs[above].right < x)
                ++above;
            for (size_t k = above; k < previousEnd && runs[k].left <= end; ++k)
                parent[find(run.group)] = find(runs[k].group);
            runs.push_back(run);
            x = end;
        }
        previousBegin = begin;
        previousEnd = runs.size();
    }
    std::vector<InkPiece> pieces;
    std::vector<int> index(parent.size(), -1);
    for (const Run &run : runs) {
        const size_t g = find(run.group);
        if (index[g] < 0) {
            index[g] = static_cast<int>(pieces.size());
            pieces.push_back({run.left, run.right, run.y, run.y + 1, false});
        }
        InkPiece &piece = pieces[static_cast<size_t>(index[g])];
        piece.left = std::min(piece.left, run.left);
        piece.right = std::max(piece.right, run.right);
        piece.bottom = std::max(piece.bottom, run.y + 1);
        for (int x = run.left - 1; run.y == top && x <= run.right && !piece.reachesUp; ++x)
            piece.reachesUp = ink.at(x, top - 1);
    }
    return pieces;
}

} // namespace visionstandin::detail
