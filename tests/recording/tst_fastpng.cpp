#include "fastpng.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Every channel of every pixel drawn at random: a writer that drops, swaps
// or shifts a byte anywhere shows up.
QImage noise(const QSize &size, QImage::Format format, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate();
    }
    return image.convertToFormat(format);
}

} // namespace

class TestFastPng : public QObject
{
    Q_OBJECT

private slots:
    void testReadsBackPixelForPixel_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("screen frame, RGB32") << noise(QSize(1920, 1080), QImage::Format_RGB32, 1);
        QTest::newRow("odd width") << noise(QSize(3, 5), QImage::Format_RGB32, 2);
        QTest::newRow("one pixel") << noise(QSize(1, 1), QImage::Format_RGB32, 3);
        QTest::newRow("alpha channel") << noise(QSize(64, 48), QImage::Format_ARGB32, 4);
        QTest::newRow("premultiplied alpha") << noise(QSize(64, 48), QImage::Format_ARGB32_Premultiplied, 5);
        QTest::newRow("RGB888") << noise(QSize(33, 17), QImage::Format_RGB888, 6);
        QTest::newRow("gray") << noise(QSize(40, 30), QImage::Format_Grayscale8, 7);
    }

    void testReadsBackPixelForPixel()
    {
        QFETCH(QImage, image);
        const QByteArray png = encodeFastPng(image);
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        const QImage back = QImage::fromData(png, "PNG");
        QCOMPARE(back.size(), image.size());
        QCOMPARE(back.hasAlphaChannel(), image.hasAlphaChannel());
        QCOMPARE(back.convertToFormat(format), image.convertToFormat(format));
    }

    void testNullImageGivesNoBytes() { QVERIFY(encodeFastPng(QImage()).isEmpty()); }
};

QTEST_APPLESS_MAIN(TestFastPng)
#include "tst_fastpng.moc"
