#include "fastpng.h"
#include "grayframe.h"
#include "imagebytes.h"

#include <QtTest>

#include <atomic>

using namespace visionstandin::detail;

#if defined(__SANITIZE_ADDRESS__)
#define LUMENTRAC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMENTRAC_ASAN 1
#endif
#endif

#ifdef LUMENTRAC_ASAN
// The sanitizer runtime's, as its allocator_interface.h declares it (GCC
// does not install the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                         void (*freeHook)(const volatile void *));
#else
// glibc's allocator under the names it keeps beside malloc's.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *pointer, size_t size);
#endif

namespace {

std::atomic<bool> metering{false};
std::atomic<size_t> meteredBytes{0};

void meter(size_t bytes)
{
    if (metering.load(std::memory_order_relaxed))
        meteredBytes += bytes;
}

} // namespace

// Every allocation of the test is counted, whoever asks: libpng for its
// rows, Leptonica for its pixels (its allocator is malloc) and the grey
// decoder for its lines. AddressSanitizer owns malloc and tells its hooks;
// elsewhere malloc is interposed here and glibc's frees as ever.
#ifdef LUMENTRAC_ASAN
namespace {

void meterAllocation(const volatile void *, size_t size)
{
    meter(size);
}

void ignoreFree(const volatile void *)
{
}

// Installed as the test loads, before any allocation is metered.
[[maybe_unused]] const int allocationHooks = __sanitizer_install_malloc_and_free_hooks(meterAllocation, ignoreFree);

} // namespace
#else
extern "C" void *malloc(size_t size)
{
    meter(size);
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    meter(count * size);
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *pointer, size_t size)
{
    meter(size);
    return __libc_realloc(pointer, size);
}
#endif

namespace {

// The bytes asked of malloc while it lives.
class AllocationMeter
{
public:
    AllocationMeter()
    {
        meteredBytes = 0;
        metering = true;
    }
    ~AllocationMeter() { metering = false; }
    size_t bytes() const { return meteredBytes; }
};

PixPtr rowByRow(const QByteArray &bytes)
{
    return grayFrameOfRgbPng(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
}

PixPtr fast(const QByteArray &bytes)
{
    return grayFrameOf(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
}

PixPtr leptonica(const QByteArray &bytes)
{
    return grayFrameByLeptonica(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
}

void compareGrey(Pix *gray, Pix *expected)
{
    QCOMPARE(pixGetDepth(gray), 8);
    l_int32 same = 0;
    QCOMPARE(pixEqual(gray, expected, &same), 0);
    QVERIFY(same);
    QCOMPARE(pixGetXRes(gray), pixGetXRes(expected));
    QCOMPARE(pixGetYRes(gray), pixGetYRes(expected));
}

void compareToLeptonica(const QByteArray &bytes, bool decodedRowByRow)
{
    const PixPtr expected = leptonica(bytes);
    const PixPtr gray = fast(bytes);
    QVERIFY(expected);
    QVERIFY(gray);
    QCOMPARE(bool(rowByRow(bytes)), decodedRowByRow);
    compareGrey(gray.get(), expected.get());
}

// A PNG with a text chunk after its header whose length field declares
// `declared` bytes, of which it holds a few.
QByteArray withTextChunkDeclaring(const QByteArray &png, quint32 declared)
{
    QByteArray chunk(8, '\0');
    qToBigEndian(declared, chunk.data());
    chunk.replace(4, 4, "tEXt");
    chunk += QByteArray("Comment\0not that long", 21);
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(chunk.size() - 4))),
                 crc.data());
    // The header chunk ends at byte 33.
    return png.left(33) + chunk + crc + png.mid(33);
}

// A JPEG whose frame header announces other sides than its scans hold.
QByteArray jpegAnnouncing(const QImage &image, bool progressive, quint16 width, quint16 height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        return QByteArray();
    // The start-of-frame segment: marker, length, precision, then the sides.
    const int frame = bytes.indexOf(progressive ? QByteArray("\xff\xc2", 2) : QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return QByteArray();
    qToBigEndian(height, bytes.data() + frame + 5);
    qToBigEndian(width, bytes.data() + frame + 7);
    return bytes;
}

// The frames of the allocation rows hold at most a few MiB of grey; their
// headers announce 256 MiB to 2 GiB of it, and Leptonica's reading asks
// for up to 10 GiB.
constexpr size_t kLargeAllocation = size_t(64) << 20;

} // namespace

class TestGrayFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Bands, their cache keys and what Tesseract reads all come from the
    // grey frame: it must be Leptonica's grey to the last pixel, for the
    // program's frames and for any other PNG.
    void testFramesDecodeToLeptonicasGrey_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodedRowByRow");
        const QImage frame = randomImage(QImage::Format_RGB32, 1920, 64);
        QTest::newRow("the program's frame") << encodeFastPng(frame) << true;
        QTest::newRow("RGB with a resolution") << encodedWithQt(frame) << true;
        QTest::newRow("RGBA") << encodedWithQt(randomImage(QImage::Format_ARGB32, 333, 97)) << true;
        QTest::newRow("one pixel") << encodeFastPng(randomImage(QImage::Format_RGB32, 1, 1)) << true;
        // Rows are converted sixteen pixels at a time, the rest one by one,
        // into the last word of a line that pixels only partly fill.
        QTest::newRow("a width of no whole words")
            << encodeFastPng(randomImage(QImage::Format_RGB32, 1917, 23)) << true;
        // More than a 4K screen's: the grey lines grow as they come.
        QTest::newRow("a 5K frame") << encodeFastPng(randomImage(QImage::Format_RGB32, 5120, 2880)) << true;
        // Wider than the program's frames: left to Leptonica.
        QTest::newRow("a strip of 17000 x 4") << encodeFastPng(randomImage(QImage::Format_RGB32, 17000, 4)) << false;
        QTest::newRow("grey") << encodedWithQt(randomImage(QImage::Format_Grayscale8, 257, 31)) << false;
        QTest::newRow("palette") << encodedWithQt(randomImage(QImage::Format_Indexed8, 129, 40)) << false;
        QTest::newRow("16 bits a channel") << encodedWithQt(randomImage(QImage::Format_RGBA64, 65, 33)) << false;
    }
    void testFramesDecodeToLeptonicasGrey()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodedRowByRow);
        compareToLeptonica(bytes, decodedRowByRow);
    }

    void testEveryColourGivesLeptonicasGrey()
    {
        // 2^24 colours, a million at a time.
        for (int strip = 0; strip < 16; ++strip) {
            QImage image(4096, 256, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = 0xff000000u | (uint(strip) << 20) | (uint(y) << 12) | uint(x);
            }
            compareToLeptonica(encodeFastPng(image), true);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void testBrokenImagesGiveNoFrame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray frame = encodeFastPng(randomImage(QImage::Format_RGB32, 640, 480));
        QTest::newRow("cut short") << frame.left(frame.size() / 2);
        QByteArray damaged = frame;
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
        QTest::newRow("damaged") << damaged;
        QTest::newRow("header only") << frame.left(40);
        QTest::newRow("no image") << QByteArray("not an image at all");
    }
    void testBrokenImagesGiveNoFrame()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!leptonica(bytes));
        QVERIFY(!rowByRow(bytes));
        QVERIFY(!fast(bytes));
    }

    // A header is believed only as far as the rows that follow it: an image
    // announcing more rows or pixels than a frame the program can submit
    // gives no frame, one cut short allocates for the rows it has, and
    // whatever way an image takes, the allocation follows what its bytes
    // hold.
    void testAllocationFollowsTheRowsNotTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("framed");
        // Images of a few hundred bytes.
        const QByteArray small = encodeFastPng(randomImage(QImage::Format_RGB32, 8, 8));
        QTest::newRow("sides beyond any frame") << withAnnouncedSize(small, 65535, 32767) << false;
        QTest::newRow("sides beyond any frame, RGBA")
            << withAnnouncedSize(encodedWithQt(randomImage(QImage::Format_ARGB32, 8, 8)), 65535, 32767) << false;
        QTest::newRow("sides beyond any frame, palette")
            << withAnnouncedSize(encodedWithQt(randomImage(QImage::Format_Indexed8, 8, 8)), 65535, 32767) << false;
        QTest::newRow("sides beyond any frame, 16 bits a channel")
            << withAnnouncedSize(encodedWithQt(randomImage(QImage::Format_RGBA64, 8, 8)), 65535, 32767) << false;
        QTest::newRow("sides beyond any frame, PNM") << QByteArray("P5\n65535 32767\n255\n") + QByteArray(256, '\0')
                                                     << false;
        // Leptonica reads a PNG into a buffer for each of its rows.
        QTest::newRow("more rows than any frame") << withAnnouncedSize(small, 268, 1000000) << false;
        const QByteArray rows = encodeFastPng(randomImage(QImage::Format_RGB32, 16384, 64));
        QTest::newRow("cut short at the largest frame's size")
            << withAnnouncedSize(rows, 16384, 16384).left(rows.size() / 2) << false;
        // Of a few kilobytes, announcing no more than a frame may have: their
        // bytes cannot hold what they declare, and only PNGs are submitted.
        QImage plain(64, 64, QImage::Format_RGB32);
        plain.fill(QColor(40, 90, 200));
        QTest::newRow("a text chunk declaring 2 GiB")
            << withTextChunkDeclaring(encodedWithQt(plain), 0x7fffffffu) << false;
        QTest::newRow("palette announcing the largest frame")
            << withAnnouncedSize(encodedWithQt(randomImage(QImage::Format_Indexed8, 8, 8)), 16384, 16384) << false;
        const QImage photo = randomImage(QImage::Format_RGB32, 64, 64);
        QTest::newRow("JPEG announcing the largest frame") << jpegAnnouncing(photo, false, 16384, 16384) << false;
        QTest::newRow("progressive JPEG announcing the largest frame")
            << jpegAnnouncing(photo, true, 16384, 16384) << false;
        QTest::newRow("PNM announcing the largest frame")
            << QByteArray("P5\n16384 16384\n255\n") + QByteArray(100, '\0') << false;
        QTest::newRow("the program's frame") << encodeFastPng(randomImage(QImage::Format_RGB32, 1920, 64)) << true;
        QTest::newRow("palette") << encodedWithQt(randomImage(QImage::Format_Indexed8, 129, 40)) << true;
        QTest::newRow("16 bits a channel") << encodedWithQt(randomImage(QImage::Format_RGBA64, 65, 33)) << true;
    }
    void testAllocationFollowsTheRowsNotTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, framed);
        QVERIFY(!bytes.isEmpty());
        PixPtr gray;
        size_t allocated = 0;
        {
            AllocationMeter meter;
            gray = fast(bytes);
            allocated = meter.bytes();
        }
        QCOMPARE(bool(gray), framed);
        QVERIFY2(allocated < kLargeAllocation, qPrintable(QStringLiteral("%1 MiB").arg(allocated / 1048576.0)));
        if (gray) {
            // The meter sees a decoding's allocations: the frame's lines at least.
            QVERIFY(allocated >= size_t(pixGetWpl(gray.get())) * 4 * pixGetHeight(gray.get()));
            const PixPtr expected = leptonica(bytes);
            QVERIFY(expected);
            compareGrey(gray.get(), expected.get());
        }
    }
};

QTEST_GUILESS_MAIN(TestGrayFrame)
#include "tst_grayframe.moc"
