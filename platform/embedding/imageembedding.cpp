#include "imageembedding.h"
#include "imageembedding_control.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <jpeglib.h>

struct _ImageEmbeddingSession
{
    bool ready = false;
    std::atomic<int> activeCalls{0};
};

struct _EmbeddingResult
{
    std::vector<float> values;
    bool zeroLength = false;
};

namespace {

constexpr int kDimension = 1024;

// The first fourteen dimensions are colours; images use only these.
enum Colour {
    Red, Orange, Yellow, Green, Cyan, Blue, Purple, Pink, Brown,
    White, LightGrey, Grey, DarkGrey, Black,
    ColourCount
};
constexpr int kFirstNeutral = White;
// A neutral background weighs less than a coloured area of the same size.
constexpr double kNeutralWeight = 0.15;
constexpr int kSampleStep = 4;

struct Controls
{
    std::mutex mutex;
    bool createFails = false;
    int failingInits = 0;
    int initCalls = 0;
    bool embeddingFails = false;
    bool zeroLength = false;
    int callDurationMs = 0;
    int maxConcurrent = 0;
    int liveResults = 0;
    int destroyCalls = 0;
};

// Never destroyed: the program's process-wide AI objects release their
// sessions in their destructors at exit, which may run after a function-local
// static of this file is gone.
Controls &controls()
{
    static Controls *instance = new Controls;
    return *instance;
}

Colour classify(QRgb pixel)
{
    const double r = qRed(pixel) / 255.0, g = qGreen(pixel) / 255.0, b = qBlue(pixel) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double value = max;
    const double saturation = max > 0 ? (max - min) / max : 0;
    if (saturation < 0.20 || value < 0.15) {
        if (value >= 0.90)
            return White;
        if (value >= 0.65)
            return LightGrey;
        if (value >= 0.40)
            return Grey;
        if (value >= 0.15)
            return DarkGrey;
        return Black;
    }
    const double delta = max - min;
    double hue;
    if (max == r)
        hue = 60.0 * std::fmod((g - b) / delta + 6.0, 6.0);
    else if (max == g)
        hue = 60.0 * ((b - r) / delta + 2.0);
    else
        hue = 60.0 * ((r - g) / delta + 4.0);

    Colour colour;
    if (hue < 15 || hue >= 345)
        colour = Red;
    else if (hue < 45)
        colour = Orange;
    else if (hue < 70)
        colour = Yellow;
    else if (hue < 165)
        colour = Green;
    else if (hue < 195)
        colour = Cyan;
    else if (hue < 260)
        colour = Blue;
    else if (hue < 305)
        colour = Purple;
    else
        colour = Pink;
    if ((colour == Red || colour == Orange) && value < 0.55)
        colour = Brown;
    return colour;
}

void normalise(std::vector<float> &values)
{
    double sum = 0;
    for (float v : values)
        sum += double(v) * v;
    if (sum <= 0)
        return;
    const double scale = 1.0 / std::sqrt(sum);
    for (float &v : values)
        v = float(v * scale);
}

// The colours of an image's sampled pixels: one in kSampleStep across and
// down, from the first.
struct ColourCounts
{
    double counts[ColourCount] = {};
    double total = 0;

    void addRow(const QRgb *line, int width)
    {
        for (int x = 0; x < width; x += kSampleStep) {
            counts[classify(line[x])] += 1;
            total += 1;
        }
    }
};

void countImageColours(const QImage &decoded, ColourCounts *colours)
{
    const QImage image = decoded.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y += kSampleStep)
        colours->addRow(reinterpret_cast<const QRgb *>(image.constScanLine(y)), image.width());
}

struct JpegFailure
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void failJpeg(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1);
}

// Damaged data is a warning, as for Qt's reader: the rest of the picture
// comes out grey.
void ignoreJpegMessage(j_common_ptr)
{
}

// A JPEG's sampled colours, decoded a row at a time with the settings Qt's
// reader uses, so the pixels are the ones it would give: a frame-sized
// picture for one pixel in sixteen would cost a new 8 MiB image for every
// screenshot. False for what libjpeg cannot read to RGB (CMYK among
// others), which is then left to Qt. Nothing here has a destructor, since
// an error leaves by longjmp.
bool countJpegColours(const unsigned char *data, size_t size, ColourCounts *colours)
{
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failJpeg;
    failure.manager.output_message = ignoreJpegMessage;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Rows of QRgb words, 0xffRRGGBB, in memory order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.out_color_space = JCS_EXT_BGRA;
#else
    info.out_color_space = JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 4, 1);
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        if (y % kSampleStep == 0)
            colours->addRow(reinterpret_cast<const QRgb *>(row[0]), static_cast<int>(info.output_width));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xd8 && uchar(bytes[2]) == 0xff;
}

bool imageVector(const QByteArray &encoded, std::vector<float> &values)
{
    ColourCounts colours;
    if (!isJpeg(encoded)
        || !countJpegColours(reinterpret_cast<const unsigned char *>(encoded.constData()), size_t(encoded.size()),
                             &colours)) {
        colours = ColourCounts();
        const QImage decoded = QImage::fromData(encoded);
        if (decoded.isNull())
            return false;
        countImageColours(decoded, &colours);
    }
    values.assign(kDimension, 0.0f);
    for (int c = 0; c < ColourCount; ++c) {
        const double share = colours.counts[c] / colours.total;
        values[c] = float((c >= kFirstNeutral ? kNeutralWeight : 1.0) * std::sqrt(share));
    }
    normalise(values);
    return true;
}

struct Term
{
    const char16_t *text;
    Colour colour;
};

// Chinese colour terms; the longest match at a position wins.
const Term chineseTerms[] = {
    {u"咖啡色", Brown},
    {u"红色", Red}, {u"深红", Red}, {u"橙色", Orange}, {u"橘色", Orange}, {u"黄色", Yellow},
    {u"绿色", Green}, {u"青色", Cyan}, {u"蓝色", Blue}, {u"深蓝", Blue}, {u"浅蓝", Blue},
    {u"天蓝", Blue}, {u"紫色", Purple}, {u"粉红", Pink}, {u"粉色", Pink}, {u"棕色", Brown},
    {u"褐色", Brown}, {u"白色", White}, {u"浅灰", LightGrey}, {u"深灰", DarkGrey}, {u"灰色", Grey},
    {u"黑色", Black},
    {u"红", Red}, {u"橙", Orange}, {u"黄", Yellow}, {u"绿", Green}, {u"青", Cyan}, {u"蓝", Blue},
    {u"紫", Purple}, {u"粉", Pink}, {u"棕", Brown}, {u"白", White}, {u"灰", Grey}, {u"黑", Black},
};

bool englishColour(const QString &word, Colour *colour)
{
    static const struct { const char *word; Colour colour; } words[] = {
        {"red", Red}, {"orange", Orange}, {"yellow", Yellow}, {"green", Green}, {"cyan", Cyan},
        {"blue", Blue}, {"purple", Purple}, {"pink", Pink}, {"brown", Brown}, {"white", White},
        {"grey", Grey}, {"gray", Grey}, {"black", Black},
    };
    for (const auto &entry : words) {
        if (word == QLatin1String(entry.word)) {
            *colour = entry.colour;
            return true;
        }
    }
    return false;
}

// Counts of colour names in a text: English whole words (case-insensitive,
// "dark"/"light" grey being their own shades) and Chinese terms.
bool textColours(const QString &text, double counts[ColourCount])
{
    bool found = false;
    QStringList words;
    QString current;
    for (QChar ch : text) {
        if (ch.unicode() < 128 && ch.isLetter()) {
            current += ch.toLower();
        } else if (!current.isEmpty()) {
            words << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        words << current;
    for (int i = 0; i < words.size(); ++i) {
        Colour colour;
        if ((words[i] == QLatin1String("dark") || words[i] == QLatin1String("light")) && i + 1 < words.size()
            && englishColour(words[i + 1], &colour) && colour == Grey) {
            counts[words[i] == QLatin1String("dark") ? DarkGrey : LightGrey] += 1;
            found = true;
            ++i;
        } else if (englishColour(words[i], &colour)) {
            counts[colour] += 1;
            found = true;
        }
    }

    const QString &utf16 = text;
    for (int pos = 0; pos < utf16.size();) {
        int matched = 0;
        // The table lists longer terms first, so the first match is the longest.
        for (const Term &term : chineseTerms) {
            const QString termText = QString::fromUtf16(term.text);
            if (utf16.midRef(pos, termText.size()) == termText) {
                matched = termText.size();
                counts[term.colour] += 1;
                found = true;
                break;
            }
        }
        pos += matched > 0 ? matched : 1;
    }
    return found;
}

quint64 splitMix(quint64 &state)
{
    quint64 z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void textVector(const QString &text, std::vector<float> &values)
{
    values.assign(kDimension, 0.0f);
    double counts[ColourCount] = {};
    if (textColours(text, counts)) {
        for (int c = 0; c < ColourCount; ++c)
            values[c] = float(counts[c]);
    } else {
        // Orthogonal to every image: no colour word, no hit.
        quint64 state = 1469598103934665603ull;
        for (char byte : text.toUtf8())
            state = (state ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
        for (int i = ColourCount; i < kDimension; ++i)
            values[i] = float(double(splitMix(state) >> 11) / double(1ull << 53) * 2.0 - 1.0);
    }
    normalise(values);
}

// Tracks calls that overlap on one session and applies the test duration.
class CallScope
{
public:
    explicit CallScope(ImageEmbeddingSession *session) : m_session(session)
    {
        const int active = ++m_session->activeCalls;
        int duration;
        {
            std::lock_guard<std::mutex> lock(controls().mutex);
            controls().maxConcurrent = std::max(controls().maxConcurrent, active);
            duration = controls().callDurationMs;
        }
        if (duration > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(duration));
    }
    ~CallScope() { --m_session->activeCalls; }

private:
    ImageEmbeddingSession *m_session;
};

bool finish(bool ok, std::vector<float> &values, EmbeddingResult **result)
{
    bool fails, zero;
    {
        std::lock_guard<std::mutex> lock(controls().mutex);
        fails = controls().embeddingFails;
        zero = controls().zeroLength;
        if (ok && !fails)
            ++controls().liveResults;
    }
    if (!ok || fails)
        return false;
    *result = new _EmbeddingResult{std::move(values), zero};
    return true;
}

} // namespace

namespace embeddingstandin {

void reset()
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    Controls &c = controls();
    c.createFails = false;
    c.failingInits = 0;
    c.initCalls = 0;
    c.embeddingFails = false;
    c.zeroLength = false;
    c.callDurationMs = 0;
    c.maxConcurrent = 0;
    c.liveResults = 0;
    c.destroyCalls = 0;
}

template<typename T>
static void setControl(T Controls::*field, T value)
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    controls().*field = value;
}

static int readControl(int Controls::*field)
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().*field;
}

void setCreateFails(bool fails) { setControl(&Controls::createFails, fails); }
void failNextInits(int count) { setControl(&Controls::failingInits, count); }
void setEmbeddingFails(bool fails) { setControl(&Controls::embeddingFails, fails); }
void setZeroLengthResults(bool zero) { setControl(&Controls::zeroLength, zero); }
void setCallDurationMs(int ms) { setControl(&Controls::callDurationMs, ms); }
int initCalls() { return readControl(&Controls::initCalls); }
int maxConcurrentCalls() { return readControl(&Controls::maxConcurrent); }
int liveResults() { return readControl(&Controls::liveResults); }
int destroySessionCalls() { return readControl(&Controls::destroyCalls); }

} // namespace embeddingstandin

extern "C" {

ImageEmbeddingSession *image_embedding_create_session(void)
{
    std::lock_guard<std::mutex> lock(controls().mutex);
    return controls().createFails ? nullptr : new _ImageEmbeddingSession;
}

int image_embedding_init_session(ImageEmbeddingSession *session)
{
    if (!session)
        return -1;
    std::lock_guard<std::mutex> lock(controls().mutex);
    ++controls().initCalls;
    if (controls().failingInits > 0) {
        --controls().failingInits;
        return 1;
    }
    session->ready = true;
    return 0;
}

bool image_embedding_by_base64_image_data(ImageEmbeddingSession *session, const char *base64, int32_t length,
                                          EmbeddingResult **result)
{
    if (!session || !session->ready || !base64 || length <= 0 || !result)
        return false;
    CallScope scope(session);
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(base64, length),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    std::vector<float> values;
    const bool ok = decoded && imageVector(*decoded, values);
    return finish(ok, values, result);
}

bool text_embedding_by_image_model(ImageEmbeddingSession *session, const char *text, EmbeddingResult **result)
{
    if (!session || !session->ready || !text || !result)
        return false;
    CallScope scope(session);
    std::vector<float> values;
    textVector(QString::fromUtf8(text), values);
    return finish(true, values, result);
}

const float *embedding_result_get_vector_data(EmbeddingResult *result)
{
    return result ? result->values.data() : nullptr;
}

int embedding_result_get_vector_length(EmbeddingResult *result)
{
    return result && !result->zeroLength ? static_cast<int>(result->values.size()) : 0;
}

void embedding_result_destroy(EmbeddingResult **result)
{
    if (!result || !*result)
        return;
    delete *result;
    *result = nullptr;
    std::lock_guard<std::mutex> lock(controls().mutex);
    --controls().liveResults;
}

void image_embedding_destroy_session(ImageEmbeddingSession **session)
{
    {
        std::lock_guard<std::mutex> lock(controls().mutex);
        ++controls().destroyCalls;
    }
    if (!session)
        return;
    delete *session;
    *session = nullptr;
}

} // extern "C"
