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
