#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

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

// Pixels of random colours, alpha included, converted to the format: every
// pixel tests a conversion or a decoder afresh, and a row put in the wrong
// place shows at once.
inline QImage randomImage(QImage::Format format, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(quint32(width * 7919 + height));
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate();
    }
    return image.convertToFormat(format);
}

// The image as Qt's own PNG writer stores it.
inline QByteArray encodedWithQt(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "PNG").write(image);
    return bytes;
}

// PNG bytes whose header announces other sides than the rows that follow
// hold: a header that cannot be trusted.
inline QByteArray withAnnouncedSize(QByteArray png, quint32 width, quint32 height)
{
    // The header chunk follows the 8-byte signature: its length and type,
    // the sides at bytes 16 and 20, and a CRC over its type and 13 bytes.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17)), png.data() + 29);
    return png;
}
