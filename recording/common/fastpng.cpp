#include "fastpng.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <new>
#include <png.h>
#include <zlib.h>

namespace {

// Sub and up cost about as much as none to compute; up keeps the copy of a
// photo-like screen as small as libpng's adaptive choice over all five
// filters, which costs twice the time.
const int FAST_PNG_FILTER = PNG_FILTER_UP;
// Fewer, larger image chunks than libpng's 8 KiB.
const size_t FAST_PNG_CHUNK = 128 * 1024;
// Qt's PNG writer maps a quality q to the zlib level (100 - q) * 9 / 91: 1
// for 89, the level of the fast path.
const int QT_FASTEST_PNG_QUALITY = 89;

// Where libpng's callbacks put the bytes and the reason of a failure. The
// encoder below keeps no C++ object alive across libpng's calls, since an
// error leaves them by longjmp.
struct PngSink
{
    QByteArray *bytes;
    char error[200];
};

void appendBytes(png_structp png, png_bytep data, size_t length)
{
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    bool appended = true;
    try {
        sink->bytes->append(reinterpret_cast<const char *>(data), int(length));
    } catch (const std::bad_alloc &) {
        appended = false;
    }
    if (!appended)
        png_error(png, "Out of memory for the encoded image");
}

void flushNothing(png_structp)
{
}

void failEncoding(png_structp png, png_const_charp message)
{
    auto *sink = static_cast<PngSink *>(png_get_error_ptr(png));
    qstrncpy(sink->error, message, sizeof sink->error);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{
}

bool encodeRgb32(const QImage &image, PngSink *sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, failEncoding, ignoreWarning);
    if (!png) {
        qstrncpy(sink->error, "Cannot create the PNG writer", sizeof sink->error);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (!info)
        png_error(png, "Cannot create the PNG header");
    png_set_write_fn(png, sink, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, FAST_PNG_FILTER);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_buffer_size(png, FAST_PNG_CHUNK);
    png_write_info(png, info);
    // An RGB32 pixel is the word 0xffRRGGBB: in memory B, G, R, 0xff on
    // little-endian machines. The fourth byte is dropped as libpng reads
    // each row.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    for (int row = 0; row < image.height(); ++row)
        png_write_row(png, image.constScanLine(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray encodeWithQt(const QImage &image, QString *errorString)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setQuality(QT_FASTEST_PNG_QUALITY);
    if (writer.write(image))
        return png;
    if (errorString)
        *errorString = writer.errorString();
    return QByteArray();
}

} // namespace

QByteArray encodeFastPng(const QImage &image, QString *errorString)
{
    if (image.isNull()) {
        if (errorString)
            *errorString = QStringLiteral("Null image");
        return QByteArray();
    }
    if (image.format() != QImage::Format_RGB32)
        return encodeWithQt(image, errorString);
    QByteArray png;
    png.reserve(int(qMin<qsizetype>(image.sizeInBytes() / 4, 64 * 1024 * 1024)));
    PngSink sink{&png, {}};
    if (encodeRgb32(image, &sink))
        return png;
    if (errorString)
        *errorString = QString::fromUtf8(sink.error);
    return QByteArray();
}
