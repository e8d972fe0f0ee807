#include "fastpng.h"
#include "imagebytes.h"
#include "pngbandreader.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <png.h>

namespace {

void appendPngBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), int(length));
}

void flushNothing(png_structp)
{
}

// 8-bit RGB written by libpng itself, interlaced or with a transparent
// colour: forms of the capture's colour type that Qt's writer never makes.
QByteArray rgbPngWithLibpng(const QImage &image, bool interlaced, bool transparentColour)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &bytes, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_16 transparent{};
    transparent.red = 10;
    transparent.green = 20;
    transparent.blue = 30;
    if (transparentColour)
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int pass = 0; pass < passes; ++pass) {
        for (int row = 0; row < rgb.height(); ++row)
            png_write_row(png, rgb.constScanLine(row));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The image as Qt's reader gives it; null when Qt cannot read it.
QImage readByQt(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// The whole image through the band reader, `bandRows` rows at a time; null
// when a band fails.
QImage readInBands(PngBandReader &reader, int bandRows)
{
    QImage image(reader.size(), QImage::Format_RGB32);
    for (int row = 0; row < image.height(); row += bandRows) {
        const int rows = qMin(bandRows, image.height() - row);
        if (!reader.readRows(image.scanLine(row), image.bytesPerLine(), rows))
            return QImage();
    }
    return image;
}

} // namespace

class TestPngBandReader : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void testCapturesCopyReadsInBandsAsQtReadsIt_data();
    void testCapturesCopyReadsInBandsAsQtReadsIt();
    void testOtherFormsAreLeftToTheWholeImageReader_data();
    void testOtherFormsAreLeftToTheWholeImageReader();
    void testDamagedFileFailsWhereQtFails_data();
    void testDamagedFileFailsWhereQtFails();
    void testMissingFileIsNotOpen();
    void testRowsPastTheEndFail();

private:
    QString writeFile(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPngBandReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestPngBandReader::writeFile(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("frame.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestPngBandReader::testCapturesCopyReadsInBandsAsQtReadsIt_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<int>("bandRows");
    const QImage frame = randomImage(QImage::Format_RGB32, 333, 101);
    for (int bandRows : {1, 7, 16, 101})
        QTest::addRow("capture's copy, %d rows a band", bandRows) << encodeFastPng(frame) << bandRows;
    QTest::newRow("one pixel") << encodeFastPng(randomImage(QImage::Format_RGB32, 1, 1)) << 16;
    QTest::newRow("one row") << encodeFastPng(randomImage(QImage::Format_RGB32, 640, 1)) << 16;
    // Qt writes a frame without alpha in the capture's form too.
    QTest::newRow("Qt's writer, RGB888") << encodedWithQt(randomImage(QImage::Format_RGB888, 99, 40)) << 16;
}

void TestPngBandReader::testCapturesCopyReadsInBandsAsQtReadsIt()
{
    QFETCH(QByteArray, png);
    QFETCH(int, bandRows);
    const QString path = writeFile(png);
    const QImage expected = readByQt(path);
    QVERIFY(!expected.isNull());
    QCOMPARE(expected.format(), QImage::Format_RGB32);

    PngBandReader reader(path);
    QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
    QVERIFY(reader.isBanded());
    QCOMPARE(reader.size(), expected.size());
    const QImage banded = readInBands(reader, bandRows);
    QVERIFY2(!banded.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(reader.rowsRead(), expected.height());
    QCOMPARE(banded, expected);
}

void TestPngBandReader::testOtherFormsAreLeftToTheWholeImageReader_data()
{
    QTest::addColumn<QByteArray>("png");
    const QImage frame = randomImage(QImage::Format_RGB32, 64, 48);
    QTest::newRow("with alpha") << encodedWithQt(randomImage(QImage::Format_ARGB32, 64, 48));
    QTest::newRow("grey") << encodedWithQt(frame.convertToFormat(QImage::Format_Grayscale8));
    QTest::newRow("palette") << encodedWithQt(frame.convertToFormat(QImage::Format_Indexed8));
    QTest::newRow("one bit") << encodedWithQt(frame.convertToFormat(QImage::Format_Mono));
    QTest::newRow("16 bits a channel") << encodedWithQt(frame.convertToFormat(QImage::Format_RGBX64));
    QTest::newRow("interlaced") << rgbPngWithLibpng(frame, true, false);
    QTest::newRow("transparent colour") << rgbPngWithLibpng(frame, false, true);
}

void TestPngBandReader::testOtherFormsAreLeftToTheWholeImageReader()
{
    QFETCH(QByteArray, png);
    QVERIFY(!png.isEmpty());
    const QString path = writeFile(png);
    QVERIFY(!readByQt(path).isNull());
    PngBandReader reader(path);
    QVERIFY2(reader.isOpen(), qPrintable(reader.errorString()));
    QVERIFY(!reader.isBanded());
    QCOMPARE(reader.size(), QSize(64, 48));
    uchar row[64 * 4];
    QVERIFY(!reader.readRows(row, sizeof row, 1));
}

void TestPngBandReader::testDamagedFileFailsWhereQtFails_data()
{
    QTest::addColumn<QByteArray>("png");
    const QByteArray whole = encodeFastPng(randomImage(QImage::Format_RGB32, 200, 120));
    const int idat = whole.indexOf("IDAT");
    const int iend = whole.indexOf("IEND");
    QVERIFY(idat > 0 && iend > idat);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a PNG") << QByteArray("GIF89a and then some bytes that are no image at all");
    QTest::newRow("cut in the header") << whole.left(20);
    QTest::newRow("cut in the rows") << whole.left((idat + iend) / 2);
    QTest::newRow("cut before the end chunk") << whole.left(iend - 4);
    QByteArray flipped = whole;
    flipped[(idat + iend) / 2] = char(flipped.at((idat + iend) / 2) ^ 0x55);
    QTest::newRow("a byte of the rows changed") << flipped;
}

void TestPngBandReader::testDamagedFileFailsWhereQtFails()
{
    QFETCH(QByteArray, png);
    const QString path = writeFile(png);
    QVERIFY(readByQt(path).isNull());
    PngBandReader reader(path);
    if (reader.isOpen() && reader.isBanded())
        QVERIFY(readInBands(reader, 16).isNull());
    QVERIFY(!reader.errorString().isEmpty());
}

void TestPngBandReader::testMissingFileIsNotOpen()
{
    PngBandReader reader(m_dir->filePath(QStringLiteral("missing.png")));
    QVERIFY(!reader.isOpen());
    QVERIFY(!reader.isBanded());
    QVERIFY(!reader.errorString().isEmpty());
}

void TestPngBandReader::testRowsPastTheEndFail()
{
    const QString path = writeFile(encodeFastPng(randomImage(QImage::Format_RGB32, 8, 10)));
    PngBandReader reader(path);
    QVERIFY(reader.isBanded());
    QImage rows(8, 16, QImage::Format_RGB32);
    QVERIFY(reader.readRows(rows.bits(), rows.bytesPerLine(), 6));
    QVERIFY(!reader.readRows(rows.bits(), rows.bytesPerLine(), 5));
    QVERIFY(!reader.readRows(rows.bits(), rows.bytesPerLine(), 1));
    QCOMPARE(reader.rowsRead(), 6);
}

QTEST_GUILESS_MAIN(TestPngBandReader)

#include "tst_pngbandreader.moc"
