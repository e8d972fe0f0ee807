#include "grayframe.h"

#include <png.h>

#include <cstring>

namespace visionstandin::detail {

namespace {

// Leptonica's luminance of an RGB pixel (pixConvertRGBToLuminance), in its
// own arithmetic: float weights, then rounded through double.
inline l_uint8 luminance(int red, int green, int blue)
{
    return static_cast<l_uint8>(
        static_cast<l_int32>(L_RED_WEIGHT * red + L_GREEN_WEIGHT * green + L_BLUE_WEIGHT * blue + 0.5));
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
};

void release(Decoding *d)
{
    if (d->row)
        png_free(d->png, d->row);
    png_destroy_read_struct(&d->png, &d->info, nullptr);
}

bool decodeRgbPng(Decoding *d)
{
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failDecoding, ignoreWarning);
    if (!d->png)
        return false;
    d->info = png_create_info_struct(d->png);
    if (setjmp(png_jmpbuf(d->png))) {
        release(d);
        pixDestroy(&d->gray);
        return false;
    }
    if (!d->info)
        png_error(d->png, "no header");
    png_set_read_fn(d->png, &d->source, readBytes);
    png_read_info(d->png, d->info);
    const png_uint_32 width = png_get_image_width(d->png, d->info);
    const png_uint_32 height = png_get_image_height(d->png, d->info);
    const int colorType = png_get_color_type(d->png, d->info);
    const bool handled = png_get_bit_depth(d->png, d->info) == 8
        && png_get_interlace_type(d->png, d->info) == PNG_INTERLACE_NONE
        && (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        && !png_get_valid(d->png, d->info, PNG_INFO_tRNS) && width < (1u << 16) && height < (1u << 16);
    if (!handled)
        png_error(d->png, "left to Leptonica");
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    d->row = static_cast<png_bytep>(png_malloc(d->png, static_cast<png_alloc_size_t>(width) * channels));
    d->gray = pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8);
    if (!d->gray)
        png_error(d->png, "no memory");
    // The resolution as Leptonica takes it from the header, in pixels per inch.
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (png_get_pHYs(d->png, d->info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER)
        pixSetResolution(d->gray, static_cast<l_int32>(static_cast<l_float32>(xres) / 39.37 + 0.5),
                         static_cast<l_int32>(static_cast<l_float32>(yres) / 39.37 + 0.5));
    const l_int32 wpl = pixGetWpl(d->gray);
    l_uint32 *data = pixGetData(d->gray);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(d->png, d->row, nullptr);
        l_uint32 *line = data + static_cast<size_t>(y) * wpl;
        const png_byte *pixel = d->row;
        for (png_uint_32 x = 0; x < width; ++x, pixel += channels)
            SET_DATA_BYTE(line, x, luminance(pixel[0], pixel[1], pixel[2]));
    }
    png_read_end(d->png, nullptr);
    release(d);
    return true;
}

} // namespace

PixPtr grayFrameByLeptonica(const unsigned char *data, size_t size)
{
    PixPtr decoded(pixReadMem(data, size));
    return PixPtr(decoded ? pixConvertTo8(decoded.get(), 0) : nullptr);
}

PixPtr grayFrameOfRgbPng(const unsigned char *data, size_t size)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return nullptr;
    Decoding decoding{{data, size, 0}};
    return PixPtr(decodeRgbPng(&decoding) ? decoding.gray : nullptr);
}

PixPtr grayFrameOf(const unsigned char *data, size_t size)
{
    // A broken image goes to Leptonica too, which then fails as it always did.
    PixPtr gray = grayFrameOfRgbPng(data, size);
    return gray ? std::move(gray) : grayFrameByLeptonica(data, size);
}

} // namespace visionstandin::detail
