#include "fastpng.h"
#include "grayframe.h"
#include "imagebytes.h"

#include <QtTest>

using namespace visionstandin::detail;

namespace {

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

void compareToLeptonica(const QByteArray &bytes, bool decodedRowByRow)
{
    const PixPtr expected = leptonica(bytes);
    const PixPtr gray = fast(bytes);
    QVERIFY(expected);
    QVERIFY(gray);
    QCOMPARE(bool(rowByRow(bytes)), decodedRowByRow);
    QCOMPARE(pixGetDepth(gray.get()), 8);
    l_int32 same = 0;
    QCOMPARE(pixEqual(gray.get(), expected.get(), &same), 0);
    QVERIFY(same);
    QCOMPARE(pixGetXRes(gray.get()), pixGetXRes(expected.get()));
    QCOMPARE(pixGetYRes(gray.get()), pixGetYRes(expected.get()));
}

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
};

QTEST_GUILESS_MAIN(TestGrayFrame)
#include "tst_grayframe.moc"
