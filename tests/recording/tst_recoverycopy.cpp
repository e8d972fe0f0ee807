#include "filemodes.h"
#include "imagebytes.h"
#include "fastpng.h"
#include "recoverycopy.h"
#include "videocomposer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Text over a grainy gradient, as a window over a photo wallpaper: every
// row filter and every match of the compressor is exercised.
QImage photoFrame(const QSize &size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(17);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random.bounded(40));
            row[x] = qRgba(qMin(255, x * 200 / size.width() + grain), qMin(255, 60 + y * 150 / size.height() + grain),
                           (x ^ y) & 0xff, 255 - (x + y) % 200);
        }
    }
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int y = 20; y < size.height(); y += 24)
        painter.drawText(10, y, QStringLiteral("row %1 of the recovery copy, quarterly figures").arg(y));
    painter.end();
    return image.convertToFormat(format);
}

// The frame over a buffer whose rows are longer than its pixels.
QImage paddedFrame(const QImage &frame, QVector<uchar> &buffer)
{
    const int stride = frame.bytesPerLine() + 36;
    buffer.fill(0xab, stride * frame.height());
    QImage padded(buffer.data(), frame.width(), frame.height(), stride, frame.format());
    for (int y = 0; y < frame.height(); ++y)
        memcpy(padded.scanLine(y), frame.constScanLine(y), size_t(frame.bytesPerLine()));
    return padded;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What was forced to disk, in order, and what each file held then.
QStringList synced;
QHash<QString, QByteArray> syncedBytes;
void recordSyncedBytes(const QString &path)
{
    synced.append(path);
    syncedBytes.insert(path, readFile(path));
}

} // namespace

class TestRecoveryCopy : public QObject
{
    Q_OBJECT

private slots:
    void testCopyReadsBackAsTheSamePixels_data()
    {
        QTest::addColumn<QImage>("frame");
        const QSize screen(1920, 1080);
        static QVector<uchar> padding;
        const QImage photo = photoFrame(screen);
        QImage flat(screen, QImage::Format_RGB32);
        flat.fill(QColor(250, 250, 250));
        QTest::newRow("1080p photo-like screen") << photo;
        QTest::newRow("flat screen") << flat;
        QTest::newRow("alpha bytes zero in memory") << withClearedAlphaBytes(photo);
        QTest::newRow("rows longer than the pixels") << paddedFrame(photoFrame(QSize(333, 77)), padding);
        QTest::newRow("one pixel") << photoFrame(QSize(1, 1));
        QTest::newRow("translucent ARGB32") << photoFrame(QSize(640, 360), QImage::Format_ARGB32);
        QTest::newRow("RGB888") << photoFrame(QSize(640, 360), QImage::Format_RGB888);
    }

    void testCopyReadsBackAsTheSamePixels()
    {
        QFETCH(QImage, frame);
        QString error;
        const QByteArray png = encodeFastPng(frame, &error);
        QVERIFY2(!png.isEmpty(), qPrintable(error));
        const QImage back = QImage::fromData(png, "PNG");
        QCOMPARE(back.size(), frame.size());
        if (frame.format() == QImage::Format_RGB32) {
            // Opaque: what the screen showed, with no alpha channel to carry.
            QCOMPARE(back.format(), QImage::Format_RGB32);
            QCOMPARE(back, frame.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32));
        } else {
            QCOMPARE(back.convertToFormat(frame.format()), frame);
        }
        // The zlib stream of the first image chunk names its level in the
        // top two bits of its second byte: 0 for the fastest levels.
        const int chunk = png.indexOf("IDAT");
        QVERIFY(chunk > 0 && chunk + 5 < png.size());
        QCOMPARE(quint8(png.at(chunk + 5)) >> 6, 0);
    }

    void testUnencodableFrameIsReported_data()
    {
        QTest::addColumn<QImage>("frame");
        // Wider than PNG writers accept.
        QTest::newRow("too wide, RGB32") << QImage(1000001, 1, QImage::Format_RGB32);
        QTest::newRow("too wide, ARGB32") << QImage(1000001, 1, QImage::Format_ARGB32);
        QTest::newRow("null") << QImage();
    }

    void testUnencodableFrameIsReported()
    {
        QFETCH(QImage, frame);
        QString error;
        QVERIFY(encodeFastPng(frame, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(encodeFastPng(frame).isEmpty());
    }

    void testCopyIsOnDiskWhenItReturns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("2030-03-14_10-00-00.mp4_001.png"));
        const QImage frame = photoFrame(QSize(1920, 1080));
        QThread *ranOn = nullptr;
        synced.clear();
        syncedBytes.clear();
        setSyncObserverForTesting(recordSyncedBytes);
        const RecoveryCopy copy = writeRecoveryCopy(frame, path, [&] { ranOn = QThread::currentThread(); });
        setSyncObserverForTesting(nullptr);
        QCOMPARE(ranOn, QThread::currentThread());
        QVERIFY(copy.saved);
        QCOMPARE(readFile(path), copy.png);
        // Forced to disk whole, not only handed to the system, and then its
        // name in the directory: a power cut after the frame's row is stored
        // leaves the copy the row points to.
        QCOMPARE(synced, QStringList({path, QFileInfo(path).absolutePath()}));
        QCOMPARE(syncedBytes.value(path), copy.png);
        QCOMPARE(QImage::fromData(copy.png, "PNG"), frame);
        QCOMPARE(modeOf(path), 0600);
    }

    void testUnwritableCopyKeepsItsBytes()
    {
        QTemporaryDir dir;
        // A directory where the file belongs: the write fails.
        const QString path = dir.filePath(QStringLiteral("2030-03-14_10-00-00.mp4_002.png"));
        QVERIFY(QDir().mkpath(path));
        bool ran = false;
        const QImage frame = photoFrame(QSize(320, 200));
        const RecoveryCopy copy = writeRecoveryCopy(frame, path, [&] { ran = true; });
        QVERIFY(ran);
        QVERIFY(!copy.saved);
        QCOMPARE(QImage::fromData(copy.png, "PNG"), frame);
        QVERIFY(QFileInfo(path).isDir());
    }

    void testUnencodableCopyWritesNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("2030-03-14_10-00-00.mp4_003.png"));
        bool ran = false;
        const RecoveryCopy copy = writeRecoveryCopy(QImage(1000001, 1, QImage::Format_RGB32), path, [&] { ran = true; });
        QVERIFY(ran);
        QVERIFY(!copy.saved);
        QVERIFY(copy.png.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(TestRecoveryCopy)
#include "tst_recoverycopy.moc"
