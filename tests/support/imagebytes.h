#pragma once

#include <QImage>

// The same pixels in other bytes: an RGB32 copy with the unused alpha byte
// cleared. Compared with the original it cannot take the similarity test's
// identical-bytes exit, so both frames are analysed, as every comparison
// was before that exit.
inline QImage withClearedAlphaBytes(const QImage &image)
{
    QImage copy = image.convertToFormat(QImage::Format_RGB32).copy();
    for (int y = 0; y < copy.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            row[x] &= 0x00ffffffu;
    }
    return copy;
}
