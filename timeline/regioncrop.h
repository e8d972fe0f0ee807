#pragma once

#include <QRect>
#include <QSize>

// The pixels of a frame that a region selection from the QML covers: the
// corners are truncated toward zero as given, then the rectangle is cut down
// to the image. Empty when the numbers are not finite, when the truncated
// width or height is not positive, or when nothing of the image is left;
// the caller must not crop then (QImage::copy of an empty rectangle is the
// whole image).
QRect regionCrop(const QSize &imageSize, float startx, float starty, float endx, float endy);

#include "sharedtypes.h"

#include <QImage>
#include <QVector>

// A selection rarely ends on a row between two lines: it cuts the lines at
// its top and bottom edges through their glyphs, and their slivers, read on
// their own, come back as garbage ("wee eee"). The selection is read as
// the frame is, line by line whole: it is widened up and down, within its
// columns, to the first rows without writing (no further than a line or two),
// and of what that read finds, the lines whose middle lies in the selection
// are kept, in the selection's pixels.
struct RegionRead
{
    QRect selection; // what the user selected, in pixels of the frame
    QRect read;      // what is handed to recognition

    static RegionRead around(const QImage &frame, const QRect &selection);
    QVector<OCRTextData> linesInSelection(const QVector<OCRTextData> &lines) const;
};

// A monospaced block's lines with their leading indentation, one blank per
// cell, as a copied block of code needs it: the recogniser reads a line from
// its first glyph. The cell's width is the lines' own (their width over
// their characters, a Chinese character two cells); a line is indented by
// the cells its start lies right of the block's leftmost line, when it lies
// on that grid. Lines of a proportional font, whose widths per character
// differ from line to line, are left as they are.
QVector<OCRTextData> withIndentation(const QVector<OCRTextData> &lines);
