#include "fastpng.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace {

void appendToBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), int(length));
}

void flushNothing(png_structp) {}

// libpng's warnings are about the ancillary chunks it is not asked to write.
void ignoreWarning(png_structp, png_const_charp) {}

class PngWriter
{
public:
    PngWriter()
        : m_png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &ignoreWarning))
        , m_info(m_png ? png_create_info_struct(m_png) : nullptr)
    {
    }
    ~PngWriter() { png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr); }
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info;
};

// Everything libpng may leave through longjmp: no object with a destructor
// is made in here, so none is skipped.
bool writeRows(png_structp png, png_infop info, const QImage &image, QByteArray *bytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const bool alpha = image.format() == QImage::Format_ARGB32;
    png_set_write_fn(png, bytes, &appendToBytes, &flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    // Rows are 32-bit pixels 0xAARRGGBB in the machine's byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    if (alpha)
        png_set_swap_alpha(png);
    else
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, info);
    return true;
}

} // namespace

QByteArray encodeFastPng(const QImage &image)
{
    if (image.isNull())
        return QByteArray();
    const QImage rows = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    PngWriter writer;
    if (!writer.png() || !writer.info())
        return QByteArray();
    QByteArray bytes;
    bytes.reserve(rows.width() * rows.height());
    if (!writeRows(writer.png(), writer.info(), rows, &bytes))
        return QByteArray();
    return bytes;
}
