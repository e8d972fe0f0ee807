#pragma once

// PNG bytes of a frame, written for speed rather than size: the copies that
// live for seconds (the frame handed to text recognition) do not repay the
// row-filter search and the deflate effort of a file kept for good.

#include <QByteArray>
#include <QImage>

// The image as a lossless PNG, read back pixel for pixel as it was:
// 8-bit RGB, or RGBA for images with an alpha channel, every row unfiltered
// and deflated at zlib's fastest level. Empty for a null image or when
// libpng fails.
QByteArray encodeFastPng(const QImage &image);
