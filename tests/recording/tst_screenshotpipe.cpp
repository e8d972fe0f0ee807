#include "kwincontrol.h"
#include "screenshotpipe.h"
#include "standinprocess.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 7) & 0xff, (y * 13) & 0xff, (x * y) & 0xff, 0xff));
    }
    return image;
}

// Swallows the warnings of many deliberate failures.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

class TestScreenshotPipe : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInProcess> m_windowManager;
    KWinStandInControl m_control;

    void startWindowManager()
    {
        m_windowManager = std::make_unique<StandInProcess>(KWinStandInControl::executable(),
                                                           KWinStandInControl::busName(),
                                                           QStringList{QStringLiteral("--scripted")});
        QVERIFY(m_windowManager->start());
    }

private Q_SLOTS:
    void init()
    {
        if (!m_windowManager)
            startWindowManager();
        m_control.reset();
    }

    void testImageArrivesWhole_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("headerSplit");
        QTest::addColumn<int>("chunkSize");

        QTest::newRow("rgb32 at once") << int(QImage::Format_RGB32) << QSize(64, 48) << 0 << 0;
        QTest::newRow("rgb32 header 5+7, pixels in 7-byte pieces")
            << int(QImage::Format_RGB32) << QSize(37, 23) << 5 << 7;
        QTest::newRow("argb32 header 5+7, pixels in 1000-byte pieces")
            << int(QImage::Format_ARGB32) << QSize(320, 200) << 5 << 1000;
        QTest::newRow("rgb888 padded rows") << int(QImage::Format_RGB888) << QSize(37, 23) << 5 << 13;
        QTest::newRow("grayscale8 padded rows") << int(QImage::Format_Grayscale8) << QSize(31, 9) << 0 << 3;
        QTest::newRow("rgb16") << int(QImage::Format_RGB16) << QSize(33, 17) << 2 << 0;
        QTest::newRow("full hd") << int(QImage::Format_RGB32) << QSize(1920, 1080) << 0 << 65536;
    }

    void testImageArrivesWhole()
    {
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(int, headerSplit);
        QFETCH(int, chunkSize);

        const QImage source = patternImage(size.width(), size.height());
        QVERIFY(m_control.setNextImage(source, static_cast<QImage::Format>(format)));
        m_control.setDelivery(headerSplit, chunkSize, 0);

        const QImage image = ScreenshotPipe::requestScreenshot(0);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        QCOMPARE(int(image.format()), format);
        QCOMPARE(image, source.convertToFormat(static_cast<QImage::Format>(format)));
    }

    // A frame's buffer serves a later frame once every copy of it is gone,
    // never while one is held.
    void testFrameBufferServesALaterFrameOnceFreed()
    {
        const QSize size(53, 41);
        const auto request = [&](quint32 seed) {
            QImage source(size, QImage::Format_RGB32);
            source.fill(QColor::fromRgb(int(seed) * 40, 255 - int(seed) * 30, int(seed) * 7));
            source.setPixel(int(seed), int(seed), qRgb(1, 2, 3));
            if (!m_control.setNextImage(source, QImage::Format_RGB32))
                return std::make_pair(source, QImage());
            return std::make_pair(source, ScreenshotPipe::requestScreenshot(0));
        };

        auto [firstSource, first] = request(1);
        QCOMPARE(first, firstSource);
        const uchar *firstBits = first.constBits();

        const auto [secondSource, second] = request(2);
        QCOMPARE(second, secondSource);
        QVERIFY(second.constBits() != firstBits);
        QCOMPARE(first, firstSource);

        first = QImage();
        const auto [thirdSource, third] = request(3);
        QCOMPARE(third.constBits(), firstBits);
        QCOMPARE(third, thirdSource);
        QCOMPARE(second, secondSource);
    }

    void testUntrustedHeaderGivesNullImage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("format");

        QTest::newRow("width 0") << 0 << 10 << int(QImage::Format_RGB32);
        QTest::newRow("height 0") << 10 << 0 << int(QImage::Format_RGB32);
        QTest::newRow("invalid format") << 10 << 10 << int(QImage::Format_Invalid);
        QTest::newRow("unknown format") << 10 << 10 << 999;
        QTest::newRow("negative format") << 10 << 10 << -3;
        QTest::newRow("30000 x 17000") << 30000 << 17000 << int(QImage::Format_RGB32);
        QTest::newRow("negative width") << -5 << 10 << int(QImage::Format_RGB32);
        QTest::newRow("negative height") << 10 << -1 << int(QImage::Format_RGB32);
        QTest::newRow("more than 1 GiB of pixels") << 16384 << 16384 << int(QImage::Format_RGBA64);
    }

    void testUntrustedHeaderGivesNullImage()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, format);

        m_control.setRawPayload(KWinStandInControl::header(width, height, format) + QByteArray(4096, '\x7f'));
        QTest::ignoreMessage(QtWarningMsg, "Failed to create QImage.");
        QVERIFY(ScreenshotPipe::requestScreenshot(0).isNull());
    }

    void testHeaderLimitsAcceptLargestAllowedSide()
    {
        qint64 bytes = 0;
        QVERIFY(ScreenshotPipe::pixelByteCount(16384, 1, QImage::Format_RGB32, &bytes));
        QCOMPARE(bytes, qint64(16384 * 4));
        QVERIFY(!ScreenshotPipe::pixelByteCount(16385, 1, QImage::Format_RGB32, &bytes));
        QVERIFY(ScreenshotPipe::pixelByteCount(3, 2, QImage::Format_RGB888, &bytes));
        QCOMPARE(bytes, qint64(2 * 12)); // 9 bytes of a row padded to 12
        QVERIFY(ScreenshotPipe::pixelByteCount(9, 1, QImage::Format_Mono, &bytes));
        QCOMPARE(bytes, qint64(4));
    }

    void testEndOfFileMidPixels()
    {
        QVERIFY(m_control.setNextImage(patternImage(40, 30), QImage::Format_RGB32));
        m_control.setTruncateAfter(12 + 1000);
        QTest::ignoreMessage(QtWarningMsg, "Reached EOF before reading all image data.");
        QVERIFY(ScreenshotPipe::requestScreenshot(0).isNull());
    }

    void testEndOfFileMidHeader()
    {
        QVERIFY(m_control.setNextImage(patternImage(40, 30), QImage::Format_RGB32));
        m_control.setTruncateAfter(7);
        QTest::ignoreMessage(QtWarningMsg, "Reached EOF before reading all metadata.");
        QTest::ignoreMessage(QtWarningMsg, "Failed to load image metadata.");
        QVERIFY(ScreenshotPipe::requestScreenshot(0).isNull());
    }

    void testMissingServiceIsEndOfFileNotTimeout()
    {
        m_windowManager.reset();
        // The end of file (not the 5 s time-out) proves that no copy of the
        // write end was left in this process.
        QTest::ignoreMessage(QtWarningMsg, "Reached EOF before reading all metadata.");
        QTest::ignoreMessage(QtWarningMsg, "Failed to load image metadata.");
        QVERIFY(ScreenshotPipe::requestScreenshot(0).isNull());
    }

    void testAcceptedButNeverWrittenTimesOut()
    {
        m_control.setNeverWrite(true);
        QElapsedTimer timer;
        timer.start();
        QTest::ignoreMessage(QtWarningMsg, "select() timeout, no data available");
        QTest::ignoreMessage(QtWarningMsg, "Failed to load image metadata.");
        QVERIFY(ScreenshotPipe::requestScreenshot(0).isNull());
        QVERIFY(timer.elapsed() >= 4900);
    }

    void testTricklingHeaderIsBoundedByTransferDeadline()
    {
        // One byte every 4 s never trips the per-read bound; only the
        // deadline of the whole transfer ends the wait.
        QVERIFY(m_control.setNextImage(patternImage(8, 8), QImage::Format_RGB32));
        m_control.setDelivery(1, 1, 4000);
        QTest::ignoreMessage(QtWarningMsg, "select() timeout, no data available");
        QTest::ignoreMessage(QtWarningMsg, "Failed to load image metadata.");
        QVERIFY(ScreenshotPipe::requestScreenshot(0).isNull());
    }

    void testStallMidPixelsIsBoundedPerRead()
    {
        QVERIFY(m_control.setNextImage(patternImage(40, 30), QImage::Format_RGB32));
        m_control.setStall(12 + 100, 8000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error reading image data: .+")));
        QVERIFY(ScreenshotPipe::requestScreenshot(0).isNull());
    }

    void testShortTimingSeam()
    {
        // The same bounds apply when they are chosen smaller.
        m_control.setNeverWrite(true);
        QTest::ignoreMessage(QtWarningMsg, "select() timeout, no data available");
        QTest::ignoreMessage(QtWarningMsg, "Failed to load image metadata.");
        ScreenshotPipe::Timing timing;
        timing.firstDataMs = 200;
        QVERIFY(ScreenshotPipe::requestScreenshot(0, timing).isNull());
    }

    void testScreenIndexIsMinusOneWhenPrimaryNotListed()
    {
        QScreen *primary = QGuiApplication::primaryScreen();
        QVERIFY(primary);
        QCOMPARE(ScreenshotPipe::screenIndex(primary, QGuiApplication::screens()), 0);
        const int index = ScreenshotPipe::screenIndex(primary, {});
        QCOMPARE(index, -1);

        QVERIFY(m_control.setNextImage(patternImage(4, 4), QImage::Format_RGB32));
        QVERIFY(!ScreenshotPipe::requestScreenshot(index).isNull());
        QCOMPARE(m_control.lastScreenIndex(), -1);
    }

    void testThousandFailedCallsLeaveNoDescriptorOpen()
    {
        const QtMessageHandler previous = qInstallMessageHandler(quietHandler);

        // Warm-up: the bus connection and its sockets exist before counting.
        m_control.setRawPayload(KWinStandInControl::header(0, 0, 4));
        ScreenshotPipe::requestScreenshot(0);
        int before = openDescriptorCount();
        for (int i = 0; i < 300; ++i)
            ScreenshotPipe::requestScreenshot(0); // bad header
        m_control.setTruncateAfter(5);
        for (int i = 0; i < 200; ++i)
            ScreenshotPipe::requestScreenshot(0); // end of file in the header
        const int withService = openDescriptorCount();

        m_windowManager.reset();
        ScreenshotPipe::requestScreenshot(0);
        const int beforeMissing = openDescriptorCount();
        for (int i = 0; i < 1000; ++i)
            ScreenshotPipe::requestScreenshot(0); // no service
        const int withoutService = openDescriptorCount();

        qInstallMessageHandler(previous);
        // Descriptors of the bus library may close meanwhile; none may stay
        // behind from the calls.
        QVERIFY2(withService <= before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(withService)));
        QVERIFY2(withoutService <= beforeMissing,
                 qPrintable(QStringLiteral("%1 -> %2").arg(beforeMissing).arg(withoutService)));
    }
};

QTEST_MAIN(TestScreenshotPipe)
#include "tst_screenshotpipe.moc"
