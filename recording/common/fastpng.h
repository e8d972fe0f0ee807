#pragma once

// PNG bytes of a frame, made for speed rather than size: the copies that
// live for seconds (the recovery copy until its segment is written, the
// frame handed to text recognition) do not repay libpng's search over every
// row filter nor the default deflate effort. Lossless all the same.

#include <QByteArray>
#include <QString>

class QImage;

// The frame as PNG bytes; empty (with the reason in *errorString) when it
// cannot be encoded. RGB32 frames go straight from their rows through
// libpng as 8-bit RGB with one cheap row filter at zlib's fastest level;
// every other format goes through Qt's writer at the same zlib level.
QByteArray encodeFastPng(const QImage &image, QString *errorString = nullptr);
