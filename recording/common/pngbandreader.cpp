#include "pngbandreader.h"

#include <QFile>

#include <png.h>

// libpng's state, with the reason of the last failure. The functions below
// that call into libpng keep no C++ object alive across those calls, since
// an error leaves them by longjmp.
struct PngBandReader::Decoder
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[200] = {};

    ~Decoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

namespace {

// Width and height past which a file is left to the whole-image reader,
// which refuses what it cannot hold: a frame of more than 2 GiB.
const qint64 MAX_BANDED_BYTES = qint64(1) << 31;

void failDecoding(png_structp png, png_const_charp message)
{
    auto *error = static_cast<char *>(png_get_error_ptr(png));
    qstrncpy(error, message, 200);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{
}

struct Header
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    bool transparency = false;
};

bool readHeader(png_structp png, png_infop info, std::FILE *file, Header *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colourType,
                 &header->interlace, nullptr, nullptr);
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

// Each RGB pixel is widened to the word 0xffRRGGBB, in memory B, G, R, 0xff
// on little-endian machines.
bool startRgb32Rows(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    png_read_update_info(png, info);
    return true;
}

// The last row is followed by the rest of the file, which must read as well:
// a file that ends before its end chunk is damaged, as Qt's reader takes it.
bool readPngRows(png_structp png, png_infop info, uchar *bits, qsizetype bytesPerLine, int rows, bool last)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int row = 0; row < rows; ++row)
        png_read_row(png, bits + row * bytesPerLine, nullptr);
    if (last)
        png_read_end(png, info);
    return true;
}

} // namespace

PngBandReader::PngBandReader(const QString &path)
    : m_file(std::fopen(QFile::encodeName(path).constData(), "rbe"))
{
    if (!m_file) {
        m_error = QStringLiteral("Cannot open the file");
        return;
    }
    m_decoder = std::make_unique<Decoder>();
    m_decoder->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, m_decoder->error, failDecoding, ignoreWarning);
    if (m_decoder->png)
        m_decoder->info = png_create_info_struct(m_decoder->png);
    if (!m_decoder->info) {
        m_decoder.reset();
        m_error = QStringLiteral("Cannot create the PNG reader");
        return;
    }
    Header header;
    if (!readHeader(m_decoder->png, m_decoder->info, m_file.get(), &header)) {
        m_error = QString::fromUtf8(m_decoder->error);
        m_decoder.reset();
        return;
    }
    m_size = QSize(int(header.width), int(header.height));
    m_banded = header.bitDepth == 8 && header.colourType == PNG_COLOR_TYPE_RGB
        && header.interlace == PNG_INTERLACE_NONE && !header.transparency
        && qint64(header.width) * header.height * 4 < MAX_BANDED_BYTES;
    if (m_banded && !startRgb32Rows(m_decoder->png, m_decoder->info)) {
        m_error = QString::fromUtf8(m_decoder->error);
        m_decoder.reset();
        m_banded = false;
    }
}

PngBandReader::~PngBandReader() = default;

bool PngBandReader::isOpen() const
{
    return m_decoder != nullptr;
}

bool PngBandReader::isBanded() const
{
    return m_banded;
}

QSize PngBandReader::size() const
{
    return m_size;
}

bool PngBandReader::readRows(uchar *bits, qsizetype bytesPerLine, int rows)
{
    if (!m_banded || m_failed || rows < 0 || rows > m_size.height() - m_rowsRead) {
        if (!m_failed && m_banded)
            m_error = QStringLiteral("Rows past the end of the image");
        m_failed = true;
        return false;
    }
    const bool last = m_rowsRead + rows == m_size.height();
    if (!readPngRows(m_decoder->png, m_decoder->info, bits, bytesPerLine, rows, last)) {
        m_error = QString::fromUtf8(m_decoder->error);
        m_failed = true;
        return false;
    }
    m_rowsRead += rows;
    return true;
}

int PngBandReader::rowsRead() const
{
    return m_rowsRead;
}

QString PngBandReader::errorString() const
{
    return m_error;
}
