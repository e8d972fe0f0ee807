#include "grayframe.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && !defined(L_BIG_ENDIAN)
#include <emmintrin.h>
#define LUMENTRAC_GRAY_SSE2
#endif

namespace visionstandin::detail {

namespace {

// The frames the program submits are those the screenshot pipe takes
// (recording/screenshotpipe.h, whose MaxSide and MaxPixelBytes these
// mirror: the vision stand-in does not link the recording library). Only
// frames of these sides are decoded row by row.
constexpr l_int64 kMaxSide = 16384;
constexpr l_int64 kMaxPixelBytes = l_int64(1) << 30; // of the frame as 32-bit pixels

bool fitsPixelBytes(l_int64 width, l_int64 height)
{
    return width >= 1 && height >= 1 && width * height * 4 <= kMaxPixelBytes;
}

bool isFrameSize(l_int64 width, l_int64 height)
{
    return width <= kMaxSide && height <= kMaxSide && fitsPixelBytes(width, height);
}

// Leptonica believes a header before it sees a row: for a PNG it allocates
// a buffer for every row announced, each touched where it starts, for most
// other formats the whole frame, zero-filled. A PNG of a few hundred bytes
// announcing 65535 x 32767 costs it 2 to 10 GiB of requests and 130 MiB of
// touched pages, one announcing 268 x 1000000 790 MiB of touched pages. So
// it is given no image of more rows or more pixels than the pipe's frames;
// a wider one (a strip of 17000 x 20) it still reads.
bool mayLeptonicaRead(l_int64 width, l_int64 height)
{
    return height <= kMaxSide && fitsPixelBytes(width, height);
}

// A PNG's chunks as its bytes hold them, walked before either decoder
// allocates: libpng takes a chunk's declared length for the buffer it
// reads the chunk into, so 723 bytes whose text chunk declares 2 GiB had
// both decoders allocate and fill 2 GiB each. Every chunk must lie within
// the bytes, and the image data must be able to inflate to the rows the
// header announces: deflate packs at most 1032 bytes into one (a match of
// 258 bytes in two bits), so fewer bytes of data cannot hold them.
constexpr l_int64 kMaxDeflateRatio = 1032;
// Zlib's header and check value and the blocks' own headers.
constexpr l_int64 kDeflateOverhead = 1024;

l_int64 bitsPerPixel(int colorType, int bitDepth)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return bitDepth;
    case PNG_COLOR_TYPE_RGB:
        return 3 * bitDepth;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2 * bitDepth;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4 * bitDepth;
    default:
        return 0;
    }
}

bool isPng(const unsigned char *data, size_t size)
{
    return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

// Whether the bytes hold every chunk they declare, up to the image's end,
// and enough image data for the rows of its header.
bool holdsWhatItDeclares(const unsigned char *data, size_t size)
{
    if (!isPng(data, size))
        return false;
    const auto word = [data](size_t at) { return png_get_uint_32(data + at); };
    l_int64 width = 0, height = 0, bits = 0;
    l_int64 imageData = 0;
    for (size_t at = 8; size - at >= 12;) {
        const size_t length = word(at);
        if (length > PNG_UINT_31_MAX || length > size - at - 12)
            return false;
        const unsigned char *type = data + at + 4;
        if (at == 8) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return false;
            width = word(at + 8);
            height = word(at + 12);
            bits = bitsPerPixel(data[at + 17], data[at + 16]);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            imageData += static_cast<l_int64>(length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            if (width < 1 || height < 1 || bits < 1)
                return false;
            // The pixels alone, without the rows' filter bytes, so that an
            // interlaced image's rounding cannot make the bound too tight.
            const l_int64 rowBytes = (width * bits + 7) / 8;
            const l_int64 inflatable = imageData * kMaxDeflateRatio + kDeflateOverhead;
            return rowBytes <= inflatable / height;
        }
        at += length + 12;
    }
    return false;
}

// A frame's grey lines grow with the rows decoded, so that a header is
// believed only as far as its rows come: a frame cut short allocates for the
// rows it has, not for the 256 MiB of grey a 16384 x 16384 header announces.
// One block of the announced size without zero-fill would leave its pages
// untouched, but the request would still be the header's, whatever
// Leptonica's allocator makes of it. The first block holds the frame of a
// screen up to 4K (3840 x 2160) whole, allocated once as before; a larger
// frame's block doubles, its rows copied over. Blocks come from
// pixCreateNoInit, through Leptonica's own allocator as pixDestroy expects,
// and without zero-fill: every pixel is written before it is read, and
// pixCreateNoInit clears the bits past a line's last pixel itself.
constexpr size_t kFirstBlockBytes = size_t(8) << 20;

// Leptonica's luminance of an RGB pixel (pixConvertRGBToLuminance), in its
// own arithmetic: float weights, then rounded through double.
inline l_uint8 luminance(int red, int green, int blue)
{
    return static_cast<l_uint8>(
        static_cast<l_int32>(L_RED_WEIGHT * red + L_GREEN_WEIGHT * green + L_BLUE_WEIGHT * blue + 0.5));
}

#ifdef LUMENTRAC_GRAY_SSE2
// The lower or upper four of eight channel values widened to 16 bits, as
// floats.
inline __m128 lowFour(__m128i sixteenBits)
{
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(sixteenBits, _mm_setzero_si128()));
}

inline __m128 highFour(__m128i sixteenBits)
{
    return _mm_cvtepi32_ps(_mm_unpackhi_epi16(sixteenBits, _mm_setzero_si128()));
}

// The grey of four pixels from their weighted channels, r0 g0 b0 r1 |
// g1 b1 r2 g2 | b2 r3 g3 b3, as 32-bit lanes in the order of a word's
// bytes: the first pixel in the most significant one.
inline __m128i grayOfFour(__m128 a, __m128 b, __m128 c)
{
    const __m128 redGreenOf23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
    const __m128 greenBlueOf01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
    const __m128 red = _mm_shuffle_ps(a, redGreenOf23, _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 green = _mm_shuffle_ps(greenBlueOf01, redGreenOf23, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 blue = _mm_shuffle_ps(greenBlueOf01, c, _MM_SHUFFLE(3, 0, 3, 1));
    const __m128 sum = _mm_add_ps(_mm_add_ps(red, green), blue);
    const __m128i whole = _mm_cvttps_epi32(sum);
    const __m128i roundsUp = _mm_castps_si128(_mm_cmpge_ps(_mm_sub_ps(sum, _mm_cvtepi32_ps(whole)), _mm_set1_ps(0.5f)));
    return _mm_shuffle_epi32(_mm_sub_epi32(whole, roundsUp), _MM_SHUFFLE(0, 1, 2, 3));
}

// Sixteen RGB pixels (48 bytes) to the four words of their grey, in the
// luminance's arithmetic four pixels at a time: the same float products,
// summed in the same order. Its rounding, (int)(s + 0.5) through double,
// is taken as trunc(s) + (s - trunc(s) >= 0.5), exact in float for
// 0 <= s < 256.
void grayOfSixteen(const png_byte *pixels, l_uint32 *words)
{
    // Four channel values to a vector cycle through red, green and blue
    // with a period of three vectors.
    const __m128 rgbr = _mm_setr_ps(L_RED_WEIGHT, L_GREEN_WEIGHT, L_BLUE_WEIGHT, L_RED_WEIGHT);
    const __m128 gbrg = _mm_setr_ps(L_GREEN_WEIGHT, L_BLUE_WEIGHT, L_RED_WEIGHT, L_GREEN_WEIGHT);
    const __m128 brgb = _mm_setr_ps(L_BLUE_WEIGHT, L_RED_WEIGHT, L_GREEN_WEIGHT, L_BLUE_WEIGHT);
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 16));
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 32));
    const __m128i first0 = _mm_unpacklo_epi8(first, zero), first1 = _mm_unpackhi_epi8(first, zero);
    const __m128i second0 = _mm_unpacklo_epi8(second, zero), second1 = _mm_unpackhi_epi8(second, zero);
    const __m128i third0 = _mm_unpacklo_epi8(third, zero), third1 = _mm_unpackhi_epi8(third, zero);
    const __m128i pixels0to3 = grayOfFour(_mm_mul_ps(lowFour(first0), rgbr), _mm_mul_ps(highFour(first0), gbrg),
                                          _mm_mul_ps(lowFour(first1), brgb));
    const __m128i pixels4to7 = grayOfFour(_mm_mul_ps(highFour(first1), rgbr), _mm_mul_ps(lowFour(second0), gbrg),
                                          _mm_mul_ps(highFour(second0), brgb));
    const __m128i pixels8to11 = grayOfFour(_mm_mul_ps(lowFour(second1), rgbr), _mm_mul_ps(highFour(second1), gbrg),
                                           _mm_mul_ps(lowFour(third0), brgb));
    const __m128i pixels12to15 = grayOfFour(_mm_mul_ps(highFour(third0), rgbr), _mm_mul_ps(lowFour(third1), gbrg),
                                            _mm_mul_ps(highFour(third1), brgb));
    const __m128i grays = _mm_packus_epi16(_mm_packs_epi32(pixels0to3, pixels4to7),
                                           _mm_packs_epi32(pixels8to11, pixels12to15));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(words), grays);
}
#endif

// One row of 8-bit RGB or RGBA pixels to the grey of a Pix's line.
void grayRow(const png_byte *pixels, int channels, png_uint_32 width, l_uint32 *line)
{
    png_uint_32 x = 0;
#ifdef LUMENTRAC_GRAY_SSE2
    if (channels == 3) {
        for (; x + 16 <= width; x += 16)
            grayOfSixteen(pixels + static_cast<size_t>(x) * 3, line + x / 4);
    }
#endif
    for (; x < width; ++x) {
        const png_byte *pixel = pixels + static_cast<size_t>(x) * channels;
        SET_DATA_BYTE(line, x, luminance(pixel[0], pixel[1], pixel[2]));
    }
}

struct Source
{
    const unsigned char *data;
    size_t size;
    size_t offset;
};

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (length > source->size - source->offset)
        png_error(png, "truncated image");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void failDecoding(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{
}

// What a decoding holds across libpng's calls, which an error leaves by
// longjmp: nothing here has a destructor.
struct Decoding
{
    Source source;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep row = nullptr;
    Pix *gray = nullptr;
    // Read far enough to tell: an image whose header libpng read and that
    // is no frame of the program's sides and formats, left to Leptonica.
    bool leftToLeptonica = false;
};

// The grey of the rows decoded so far, moved to a block of `rows` lines.
void holdRows(Decoding *d, png_uint_32 width, png_uint_32 rows, png_uint_32 decoded)
{
    Pix *block = pixCreateNoInit(static_cast<l_int32>(width), static_cast<l_int32>(rows), 8);
    if (!block)
        png_error(d->png, "no memory");
    if (d->gray) {
        std::memcpy(pixGetData(block), pixGetData(d->gray), size_t(decoded) * pixGetWpl(d->gray) * 4);
        pixDestroy(&d->gray);
    }
    d->gray = block;
}

void release(Decoding *d)
{
    if (d->row)
        png_free(d->png, d->row);
    png_destroy_read_struct(&d->png, &d->info, nullptr);
}

// Leaves d->gray null for an image it does not take, and for a broken one.
void decodeRgbPng(Decoding *d)
{
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failDecoding, ignoreWarning);
    if (!d->png)
        return;
    d->info = png_create_info_struct(d->png);
    if (setjmp(png_jmpbuf(d->png))) {
        release(d);
        pixDestroy(&d->gray);
        return;
    }
    if (!d->info)
        png_error(d->png, "no header");
    png_set_read_fn(d->png, &d->source, readBytes);
    // No chunk other than the image data may ask for more than the bytes
    // hold, nor a compressed text or profile inflate beyond that.
    png_set_chunk_malloc_max(d->png, d->source.size);
    png_read_info(d->png, d->info);
    const png_uint_32 width = png_get_image_width(d->png, d->info);
    const png_uint_32 height = png_get_image_height(d->png, d->info);
    const int colorType = png_get_color_type(d->png, d->info);
    const bool handled = png_get_bit_depth(d->png, d->info) == 8
        && png_get_interlace_type(d->png, d->info) == PNG_INTERLACE_NONE
        && (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        && !png_get_valid(d->png, d->info, PNG_INFO_tRNS) && isFrameSize(width, height);
    if (!handled) {
        d->leftToLeptonica = true;
        png_error(d->png, "left to Leptonica");
    }
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    d->row = static_cast<png_bytep>(png_malloc(d->png, static_cast<png_alloc_size_t>(width) * channels));
    const size_t wpl = (size_t(width) + 3) / 4;
    const png_uint_32 firstRows = static_cast<png_uint_32>(std::max<size_t>(1, kFirstBlockBytes / (wpl * 4)));
    png_uint_32 rows = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        if (y == rows) {
            rows = std::min(height, y == 0 ? firstRows : 2 * rows);
            holdRows(d, width, rows, y);
        }
        png_read_row(d->png, d->row, nullptr);
        grayRow(d->row, channels, width, pixGetData(d->gray) + y * wpl);
    }
    png_read_end(d->png, nullptr);
    // The resolution as Leptonica takes it from the header, in pixels per inch.
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (png_get_pHYs(d->png, d->info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER)
        pixSetResolution(d->gray, static_cast<l_int32>(static_cast<l_float32>(xres) / 39.37 + 0.5),
                         static_cast<l_int32>(static_cast<l_float32>(yres) / 39.37 + 0.5));
    release(d);
}

// The row decoder's answer: the grey frame, or none, and whether the
// image is one for Leptonica.
struct RowByRow
{
    PixPtr gray;
    bool leftToLeptonica = false;
};

RowByRow decodedRowByRow(const unsigned char *data, size_t size)
{
    Decoding decoding{{data, size, 0}};
    if (holdsWhatItDeclares(data, size))
        decodeRgbPng(&decoding);
    return {PixPtr(decoding.gray), decoding.leftToLeptonica};
}

} // namespace

PixPtr grayFrameByLeptonica(const unsigned char *data, size_t size)
{
    // Only PNG, which is all the program submits: Leptonica allocates for
    // the sides other formats announce (a JPEG of 6 KB or a PNM header of
    // 119 bytes announcing 16384 x 16384 cost it up to 1.8 GiB) before it
    // finds that their bytes cannot fill them.
    if (!holdsWhatItDeclares(data, size))
        return nullptr;
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormapped = 0;
    if (pixReadHeaderMem(data, size, &format, &width, &height, &bitsPerSample, &samplesPerPixel, &colormapped) != 0
        || !mayLeptonicaRead(width, height))
        return nullptr;
    PixPtr decoded(pixReadMem(data, size));
    return PixPtr(decoded ? pixConvertTo8(decoded.get(), 0) : nullptr);
}

PixPtr grayFrameOfRgbPng(const unsigned char *data, size_t size)
{
    return decodedRowByRow(data, size).gray;
}

PixPtr grayFrameOf(const unsigned char *data, size_t size)
{
    RowByRow decoding = decodedRowByRow(data, size);
    if (decoding.gray)
        return std::move(decoding.gray);
    // A PNG that the row decoder found broken, in its rows or in its
    // header, is no frame: Leptonica's libpng would fail on it as well, only
    // after its own allocations. Only a sound PNG that is not of the
    // program's frames goes to Leptonica.
    return decoding.leftToLeptonica ? grayFrameByLeptonica(data, size) : nullptr;
}

} // namespace visionstandin::detail
