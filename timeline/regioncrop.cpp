#include "regioncrop.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

QRect regionCrop(const QSize &imageSize, float startx, float starty, float endx, float endy)
{
    const float width = endx - startx;
    const float height = endy - starty;
    if (!std::isfinite(startx) || !std::isfinite(starty) || !std::isfinite(width) || !std::isfinite(height))
        return QRect();
    // In double: a float far outside int must not overflow the conversion.
    const double x = std::trunc(double(startx));
    const double y = std::trunc(double(starty));
    const double w = std::trunc(double(width));
    const double h = std::trunc(double(height));
    if (w <= 0 || h <= 0)
        return QRect();
    const double left = qMax(x, 0.0);
    const double top = qMax(y, 0.0);
    const double right = qMin(x + w, double(imageSize.width()));
    const double bottom = qMin(y + h, double(imageSize.height()));
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

namespace {

// Gray levels by which writing stands off its row's ground at the least:
// less than dim text on a dark theme stands off, more than a video frame's
// noise on a blank row.
constexpr int kWritingContrast = 40;
// How far a selection's edge moves to reach a row without writing: more than
// a line of large text is tall.
constexpr int kFarthestRows = 64;
// Rows from a read's edge within which a line's box is cut by it.
constexpr int kSliverEdge = 1;

int groundOfRow(const QRgb *row, int left, int right)
{
    int histogram[256] = {};
    for (int x = left; x < right; ++x)
        ++histogram[qGray(row[x])];
    return int(std::max_element(std::begin(histogram), std::end(histogram)) - std::begin(histogram));
}

// The rows [top, bottom] within the columns [left, right), without the
// columns that stand off the ground in nearly every row: a window's or a
// panel's border, which runs on past any line.
class RowsOfWriting
{
public:
    RowsOfWriting(const QImage &frame, int top, int bottom, int left, int right)
        : m_frame(frame), m_left(left), m_right(right), m_structure(size_t(right - left), false)
    {
        std::vector<int> offGround(size_t(right - left), 0);
        for (int y = top; y <= bottom; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            const int ground = groundOfRow(row, left, right);
            for (int x = left; x < right; ++x)
                offGround[size_t(x - left)] += std::abs(qGray(row[x]) - ground) >= kWritingContrast ? 1 : 0;
        }
        const int rows = bottom - top + 1;
        for (size_t i = 0; i < offGround.size(); ++i)
            m_structure[i] = offGround[i] * 10 >= rows * 9;
    }

    bool holdsWriting(int y) const
    {
        const QRgb *row = reinterpret_cast<const QRgb *>(m_frame.constScanLine(y));
        const int ground = groundOfRow(row, m_left, m_right);
        for (int x = m_left; x < m_right; ++x) {
            if (!m_structure[size_t(x - m_left)] && std::abs(qGray(row[x]) - ground) >= kWritingContrast)
                return true;
        }
        return false;
    }

private:
    const QImage &m_frame;
    const int m_left, m_right;
    std::vector<bool> m_structure;
};

} // namespace

RegionRead RegionRead::around(const QImage &frame, const QRect &selection)
{
    RegionRead region{selection, selection};
    const QImage rgb = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32
        ? frame
        : frame.convertToFormat(QImage::Format_RGB32);
    const QRect within = selection.intersected(rgb.rect());
    if (within.isEmpty())
        return region;
    const int left = within.left(), right = within.right() + 1;
    const int reachTop = std::max(0, within.top() - kFarthestRows);
    const int reachBottom = std::min(rgb.height() - 1, within.bottom() + kFarthestRows);
    const RowsOfWriting rows(rgb, reachTop, reachBottom, left, right);
    int top = within.top();
    for (int y = top; y >= reachTop && rows.holdsWriting(y); --y)
        top = y - 1;
    int bottom = within.bottom();
    for (int y = bottom; y <= reachBottom && rows.holdsWriting(y); ++y)
        bottom = y + 1;
    // No row without writing within reach: the edge stays where it was.
    if (top < reachTop)
        top = within.top();
    if (bottom > reachBottom)
        bottom = within.bottom();
    region.read = QRect(QPoint(left, top), QPoint(right - 1, bottom));
    return region;
}

QVector<OCRTextData> RegionRead::linesInSelection(const QVector<OCRTextData> &lines) const
{
    if (selection.isEmpty())
        return lines;
    const QPointF shift = read.topLeft() - selection.topLeft();
    const double top = selection.top() - read.top();
    const double bottom = top + selection.height();
    // Where no row without writing was within reach (lines that touch by
    // their underscores and descenders), the read still holds the slivers
    // of the lines it cuts: lines at its top or bottom edge less than half
    // as tall as its tallest line.
    double tallest = 0;
    for (const OCRTextData &line : lines)
        tallest = std::max(tallest, line.cornerPoints.boundingRect().height());
    QVector<OCRTextData> kept;
    for (const OCRTextData &line : lines) {
        const QRectF box = line.cornerPoints.boundingRect();
        const double middle = box.center().y();
        if (!line.cornerPoints.isEmpty() && (middle < top || middle >= bottom))
            continue;
        const bool atEdge = box.top() <= kSliverEdge || box.bottom() >= read.height() - kSliverEdge;
        if (!line.cornerPoints.isEmpty() && atEdge && 2 * box.height() < tallest)
            continue;
        OCRTextData moved = line;
        moved.cornerPoints.translate(shift);
        kept.append(moved);
    }
    return kept;
}

namespace {

// Characters a line needs for its width to measure the cell, and the share
// of such lines whose cell lies this close to the block's.
constexpr int kMeasuringCells = 6;
constexpr double kSameCell = 0.06;
constexpr double kSameCellShare = 0.75;
// How far a line's start may lie off the grid of the block's cells: glyphs
// keep different bearings in their cells ("i" more than "m").
constexpr double kOffGrid = 0.3;
constexpr double kBearings = 0.25;

int cellsOf(const QString &text)
{
    int cells = 0;
    for (const uint c : text.toUcs4())
        cells += (c >= 0x2e80 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff)
                || (c >= 0xff00 && c <= 0xff60) || c >= 0x20000
            ? 2
            : 1;
    return cells;
}

} // namespace

QVector<OCRTextData> withIndentation(const QVector<OCRTextData> &lines)
{
    std::vector<double> cells;
    double blockLeft = std::numeric_limits<double>::max();
    for (const OCRTextData &line : lines) {
        if (line.cornerPoints.isEmpty() || line.text.trimmed().isEmpty())
            continue;
        const QRectF box = line.cornerPoints.boundingRect();
        blockLeft = std::min(blockLeft, box.left());
        // The box runs from the first glyph's ink to the last one's: a
        // quarter of a cell short of the cells, by the glyphs' bearings.
        const int n = cellsOf(line.text.trimmed());
        if (n >= kMeasuringCells)
            cells.push_back(box.width() / (n - kBearings));
    }
    if (cells.size() < 2)
        return lines;
    std::vector<double> sorted = cells;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double cell = sorted[sorted.size() / 2];
    const auto same = std::count_if(cells.begin(), cells.end(),
                                    [cell](double c) { return std::abs(c / cell - 1) <= kSameCell; });
    if (cell <= 0 || same < kSameCellShare * cells.size())
        return lines;
    QVector<OCRTextData> indented = lines;
    for (OCRTextData &line : indented) {
        if (line.cornerPoints.isEmpty() || line.text.startsWith(QLatin1Char(' ')))
            continue;
        const double at = (line.cornerPoints.boundingRect().left() - blockLeft) / cell;
        const long k = std::lround(at);
        if (k >= 1 && std::abs(at - k) <= kOffGrid)
            line.text.prepend(QString(int(k), QLatin1Char(' ')));
    }
    return indented;
}
