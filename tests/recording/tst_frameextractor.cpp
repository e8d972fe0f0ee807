#include "frameextractor.h"
#include "segmentfixtures.h"
#include "sysinfo.h"
#include "sysinfocontrol.h"
#include "videocomposer.h"

#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace segmentfixtures;

class TestFrameExtractor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void testEveryIndexDecodesToItsOwnFrame_data();
    void testEveryIndexDecodesToItsOwnFrame();
    void testThreadsDecodeThePixelsOfOneThread_data();
    void testThreadsDecodeThePixelsOfOneThread();
    void testSteppingThroughSegmentGivesEveryFrame_data();
    void testSteppingThroughSegmentGivesEveryFrame();
    void testLookupsGiveThePixelsOfADecodeInOrder_data();
    void testLookupsGiveThePixelsOfADecodeInOrder();
    void testStandInProductionLineDefaultsToX11();
    void testProductionLineKeepsColours_data();
    void testProductionLineKeepsColours();
    void testEmptySecondGivesNextLaterFrame();
    void testLostFramesLeaveEveryOtherFrameFound_data();
    void testLostFramesLeaveEveryOtherFrameFound();
    void testNothingOpenGivesNullImage();
    void testImageNamedLikeSegmentIsNotServed_data();
    void testImageNamedLikeSegmentIsNotServed();
    void testMissingFileIsRetriedOnNextCall();
    void testTrimmedSegmentIsReopened();
    void testRewrittenSegmentServesNewFrames();

private:
    QString copyOfFullSegment(const QString &name);

    QTemporaryDir m_dir;
    QString m_fullSegment;
    QString m_singleSliceSegment;
    VideoComposer m_composer;
};

void TestFrameExtractor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fullSegment = m_dir.filePath(QStringLiteral("full.mp4"));
    QVERIFY(writeSegment(m_composer, indexedBatch(MAX_FRAMES_PER_VIDEO), m_fullSegment));
    // The form of segments recorded before frames were cut into slices.
    m_singleSliceSegment = m_dir.filePath(QStringLiteral("single-slice.mp4"));
    VideoComposer singleSlice;
    singleSlice.setSlicesPerFrame(1);
    QVERIFY(writeSegment(singleSlice, indexedBatch(MAX_FRAMES_PER_VIDEO), m_singleSliceSegment));
}

void TestFrameExtractor::cleanup()
{
    resetStandInProductionLine();
}

QString TestFrameExtractor::copyOfFullSegment(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(m_fullSegment, path))
        return QString();
    return path;
}

void TestFrameExtractor::testEveryIndexDecodesToItsOwnFrame_data()
{
    QTest::addColumn<bool>("singleSlice");
    QTest::addColumn<int>("threads");
    QTest::newRow("multi-slice, default threads") << false << 0;
    QTest::newRow("multi-slice, one thread") << false << 1;
    QTest::newRow("single-slice, default threads") << true << 0;
    QTest::newRow("single-slice, one thread") << true << 1;
}

void TestFrameExtractor::testEveryIndexDecodesToItsOwnFrame()
{
    QFETCH(bool, singleSlice);
    QFETCH(int, threads);
    const QString segment = singleSlice ? m_singleSliceSegment : m_fullSegment;
    FrameExtractor extractor;
    if (threads > 0)
        extractor.setThreadCount(threads);
    extractor.setAbsoluteVideoName(segment);
    QCOMPARE(extractor.getAbsoluteVideoName(), segment);

    // In random order, so every lookup seeks from somewhere else; the last
    // frames come out of the decoder only once the file has ended.
    QVector<int> order;
    for (int index = 0; index < MAX_FRAMES_PER_VIDEO; ++index)
        order.append(index);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    const QSize frameSize = VideoComposer::frameSizeForBatch(QGuiApplication::primaryScreen(), {});
    for (int index : order) {
        const QImage image = extractor.requestGetFrame(index);
        QCOMPARE(image.size(), frameSize);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(indexOfImage(image), index);
    }
    QVERIFY(extractor.requestGetFrame(MAX_FRAMES_PER_VIDEO).isNull());
    QVERIFY(extractor.requestGetFrame(-1).isNull());
}

void TestFrameExtractor::testThreadsDecodeThePixelsOfOneThread_data()
{
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QSize>("size");
    QTest::newRow("8 slices, 8 threads") << VIDEO_SLICES << 8 << QSize(640, 360);
    QTest::newRow("8 slices, 3 threads, bands of unequal height") << VIDEO_SLICES << 3 << QSize(640, 362);
    // Rows whose width is no multiple of the scaler's vector width.
    QTest::newRow("8 slices, 4 threads, 1366 x 770") << VIDEO_SLICES << 4 << QSize(1366, 770);
    QTest::newRow("single slice, 4 threads") << 1 << 4 << QSize(640, 360);
}

void TestFrameExtractor::testThreadsDecodeThePixelsOfOneThread()
{
    QFETCH(int, slices);
    QFETCH(int, threads);
    QFETCH(QSize, size);
    const QString path = m_dir.filePath(QStringLiteral("detailed-%1-%2.mp4").arg(slices).arg(size.width()));
    const QVector<QImage> source = detailedBatch(12, size);
    VideoComposer composer;
    composer.setSlicesPerFrame(slices);
    QVERIFY(writeSegmentAtImageSize(composer, source, path));

    FrameExtractor oneThread;
    oneThread.setThreadCount(1);
    oneThread.setAbsoluteVideoName(path);
    FrameExtractor manyThreads;
    manyThreads.setThreadCount(threads);
    manyThreads.setAbsoluteVideoName(path);
    for (int index : {0, 7, 3, 11, 4, 5}) {
        const QImage expected = oneThread.requestGetFrame(index);
        const QImage image = manyThreads.requestGetFrame(index);
        QCOMPARE(image.size(), size);
        const double difference = meanChannelDifference(expected, source.at(index));
        QVERIFY2(difference < 6.0, qPrintable(QString::number(difference)));
        QCOMPARE(image, expected);
    }
}

void TestFrameExtractor::testSteppingThroughSegmentGivesEveryFrame_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("every frame") << 1;
    QTest::newRow("every third") << 3;
    QTest::newRow("one group of pictures") << VIDEO_GOP_SIZE;
    QTest::newRow("past a group of pictures") << VIDEO_GOP_SIZE + 1;
}

void TestFrameExtractor::testSteppingThroughSegmentGivesEveryFrame()
{
    QFETCH(int, step);
    FrameExtractor extractor;
    extractor.setAbsoluteVideoName(m_fullSegment);
    for (int index = 0; index < MAX_FRAMES_PER_VIDEO; index += step)
        QCOMPARE(indexOfImage(extractor.requestGetFrame(index)), index);
    // Back again after the decoder reached the end of the file.
    QCOMPARE(indexOfImage(extractor.requestGetFrame(99)), 99);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(12)), 12);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(13)), 13);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(12)), 12);
}

void TestFrameExtractor::testLookupsGiveThePixelsOfADecodeInOrder_data()
{
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("skips");
    QTest::addColumn<QVector<int>>("order");
    // 25 frames: two whole groups of pictures and the segment's last five.
    QVector<int> shuffled;
    for (int index = 0; index < 25; ++index)
        shuffled.append(index);
    std::shuffle(shuffled.begin(), shuffled.end(), QRandomGenerator(20));
    QVector<int> backwards;
    for (int index = 24; index >= 0; --index)
        backwards.append(index);
    // Walks that start after a drained lookup, cross group borders, turn
    // back inside a group, repeat a frame and reach the segment's end.
    const QVector<int> walks = {5, 6, 7, 9, 10, 11, 3, 3, 19, 20, 21, 24, 23, 24, 0, 1, 12, 18, 14, 9, 8};
    for (int slices : {1, VIDEO_SLICES}) {
        for (int threads : {1, 0}) {
            const QString name = QStringLiteral("%1 slice(s), %2 thread(s)").arg(slices).arg(threads == 0 ? QStringLiteral("default") : QString::number(threads));
            QTest::newRow(qPrintable(name + QStringLiteral(", shuffled"))) << slices << threads << true << shuffled;
            QTest::newRow(qPrintable(name + QStringLiteral(", backwards"))) << slices << threads << true << backwards;
            QTest::newRow(qPrintable(name + QStringLiteral(", walks"))) << slices << threads << true << walks;
        }
    }
    QTest::newRow("8 slices, every frame decoded, walks") << VIDEO_SLICES << 0 << false << walks;
}

// Lookups leave out frames their target does not need; what they hand out
// is still, bit for bit, the frame a plain decode of the whole file gives.
void TestFrameExtractor::testLookupsGiveThePixelsOfADecodeInOrder()
{
    QFETCH(int, slices);
    QFETCH(int, threads);
    QFETCH(bool, skips);
    QFETCH(QVector<int>, order);
    const QString path = m_dir.filePath(QStringLiteral("moving-%1.mp4").arg(slices));
    if (!QFile::exists(path)) {
        VideoComposer composer;
        composer.setSlicesPerFrame(slices);
        QVERIFY(writeSegmentAtImageSize(composer, detailedBatch(25, QSize(320, 184)), path));
    }
    const QVector<DecodedFrame> reference = decodeAll(path, true);
    QCOMPARE(secondsOf(reference), slotRange(25));

    FrameExtractor extractor;
    if (threads > 0)
        extractor.setThreadCount(threads);
    extractor.setSkipsUnneededFrames(skips);
    extractor.setAbsoluteVideoName(path);
    for (int index : order) {
        const QImage image = extractor.requestGetExactFrame(index);
        QVERIFY2(image == reference.at(index).image, qPrintable(QStringLiteral("frame %1").arg(index)));
    }
    QVERIFY(extractor.requestGetFrame(25).isNull());
    QCOMPARE(extractor.requestGetFrame(24), reference.at(24).image);
}

void TestFrameExtractor::testStandInProductionLineDefaultsToX11()
{
    QCOMPARE(QByteArray(vdk_system_get_production_line()), QByteArray("X11"));
    setStandInProductionLine(nullptr);
    QVERIFY(!vdk_system_get_production_line());
    resetStandInProductionLine();
    QCOMPARE(QByteArray(vdk_system_get_production_line()), QByteArray("X11"));
}

void TestFrameExtractor::testProductionLineKeepsColours_data()
{
    QTest::addColumn<QByteArray>("productionLine");
    QTest::addColumn<bool>("known");
    QTest::newRow("Wayland") << QByteArray("Wayland") << true;
    QTest::newRow("X11") << QByteArray("X11") << true;
    QTest::newRow("none") << QByteArray() << false;
}

void TestFrameExtractor::testProductionLineKeepsColours()
{
    QFETCH(QByteArray, productionLine);
    QFETCH(bool, known);
    setStandInProductionLine(known ? productionLine.constData() : nullptr);

    FrameExtractor extractor;
    extractor.setAbsoluteVideoName(m_fullSegment);
    for (int index : {0, 37, 99}) {
        const QImage image = extractor.requestGetFrame(index);
        QCOMPARE(indexOfImage(image), index);
        const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
        const QColor expected = indexColour(index);
        QVERIFY(qAbs(qRed(pixel) - expected.red()) <= 12);
        QVERIFY(qAbs(qGreen(pixel) - expected.green()) <= 12);
        QVERIFY(qAbs(qBlue(pixel) - expected.blue()) <= 12);
    }
}

void TestFrameExtractor::testEmptySecondGivesNextLaterFrame()
{
    const QString path = m_dir.filePath(QStringLiteral("gap.mp4"));
    QVERIFY(writeSegment(m_composer, indexedBatch(20, {5}), path));
    FrameExtractor extractor;
    extractor.setAbsoluteVideoName(path);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(4)), 4);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(5)), 6);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(6)), 6);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(19)), 19);
}

void TestFrameExtractor::testLostFramesLeaveEveryOtherFrameFound_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<int>>("lost");
    // Two lost frames before a key frame: the demuxer's index is by decoding
    // time, so a seek to the frame after them lands on the key frame that is
    // shown after it.
    QTest::newRow("two lost before a key frame") << MAX_FRAMES_PER_VIDEO << QVector<int>{7, 8};
    QTest::newRow("two lost before a later key frame") << MAX_FRAMES_PER_VIDEO << QVector<int>{42, 43};
    QTest::newRow("three lost across a group") << MAX_FRAMES_PER_VIDEO << QVector<int>{18, 19, 20};
    QTest::newRow("two lost at the start") << 30 << QVector<int>{0, 1};
    QTest::newRow("last two lost") << 30 << QVector<int>{28, 29};
    QTest::newRow("every other frame of a group lost") << 40 << QVector<int>{21, 23, 25, 27, 29};
}

void TestFrameExtractor::testLostFramesLeaveEveryOtherFrameFound()
{
    QFETCH(int, count);
    QFETCH(QVector<int>, lost);
    const QString path = m_dir.filePath(QStringLiteral("lost-%1-%2.mp4").arg(count).arg(lost.first()));
    QVERIFY(writeSegment(m_composer, indexedBatch(count, lost), path));
    QCOMPARE(secondsOf(decodeAll(path)), slotRange(count, lost));

    // Each index looked up alone, so that every lookup seeks.
    for (int index = 0; index < count; ++index) {
        int next = index;
        while (lost.contains(next))
            ++next;
        const int expectedNext = next < count ? next : -1;
        FrameExtractor extractor;
        extractor.setAbsoluteVideoName(path);
        QCOMPARE(indexOfImage(extractor.requestGetFrame(index)), expectedNext);
        FrameExtractor exact;
        exact.setAbsoluteVideoName(path);
        QCOMPARE(indexOfImage(exact.requestGetExactFrame(index)), lost.contains(index) ? -1 : index);
    }
    // And one after another in random order, as the timeline asks.
    QVector<int> order;
    for (int index = 0; index < count; ++index)
        order.append(index);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    FrameExtractor extractor;
    extractor.setAbsoluteVideoName(path);
    for (int index : order)
        QCOMPARE(indexOfImage(extractor.requestGetExactFrame(index)), lost.contains(index) ? -1 : index);
}

void TestFrameExtractor::testNothingOpenGivesNullImage()
{
    FrameExtractor extractor;
    QVERIFY(extractor.requestGetFrame(0).isNull());
    extractor.setAbsoluteVideoName(m_fullSegment);
    extractor.clearVideoFile();
    QVERIFY(extractor.getAbsoluteVideoName().isNull());
    QVERIFY(extractor.requestGetFrame(0).isNull());
}

void TestFrameExtractor::testImageNamedLikeSegmentIsNotServed_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("PNG") << QByteArray("PNG");
    QTest::newRow("JPEG") << QByteArray("JPEG");
    QTest::newRow("BMP") << QByteArray("BMP");
}

void TestFrameExtractor::testImageNamedLikeSegmentIsNotServed()
{
    QFETCH(QByteArray, format);
    // A frame's recovery copy, say, renamed into a segment's place.
    const QString path = m_dir.filePath(QStringLiteral("2030-03-14_10-00-00-%1.mp4").arg(QString::fromLatin1(format)));
    QVERIFY(solidImage(indexColour(7)).save(path, format.constData()));
    FrameExtractor extractor;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Not an H.264 segment:")));
    extractor.setAbsoluteVideoName(path);
    QVERIFY(extractor.getAbsoluteVideoName().isNull());
    QVERIFY(extractor.requestGetFrame(0).isNull());
    QVERIFY(extractor.requestGetExactFrame(0).isNull());

    // A segment in its place is served.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(m_fullSegment, path));
    extractor.setAbsoluteVideoName(path);
    QCOMPARE(indexOfImage(extractor.requestGetExactFrame(7)), 7);
}

void TestFrameExtractor::testMissingFileIsRetriedOnNextCall()
{
    const QString path = m_dir.filePath(QStringLiteral("later.mp4"));
    FrameExtractor extractor;
    extractor.setAbsoluteVideoName(path);
    QVERIFY(extractor.getAbsoluteVideoName().isNull());
    QVERIFY(extractor.requestGetFrame(0).isNull());

    // The segment appears once the video thread has written it.
    QVERIFY(QFile::copy(m_fullSegment, path));
    extractor.setAbsoluteVideoName(path);
    QCOMPARE(extractor.getAbsoluteVideoName(), path);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(42)), 42);
}

void TestFrameExtractor::testTrimmedSegmentIsReopened()
{
    const QString path = copyOfFullSegment(QStringLiteral("trimmed.mp4"));
    QVERIFY(!path.isEmpty());
    FrameExtractor extractor;
    extractor.setAbsoluteVideoName(path);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(60)), 60);

    QVERIFY(m_composer.deleteFramesToEndFromVideoFile(path, 40));

    // The same name, as the frame lookup always passes it first.
    extractor.setAbsoluteVideoName(path);
    QVERIFY(extractor.requestGetFrame(60).isNull());
    QVERIFY(extractor.requestGetFrame(40).isNull());
    QCOMPARE(indexOfImage(extractor.requestGetFrame(39)), 39);
}

void TestFrameExtractor::testRewrittenSegmentServesNewFrames()
{
    const QString path = copyOfFullSegment(QStringLiteral("rewritten.mp4"));
    QVERIFY(!path.isEmpty());
    FrameExtractor extractor;
    extractor.setAbsoluteVideoName(path);
    QCOMPARE(indexOfImage(extractor.requestGetFrame(3)), 3);

    QVector<QImage> reversed = indexedBatch(MAX_FRAMES_PER_VIDEO);
    std::reverse(reversed.begin(), reversed.end());
    QVERIFY(writeSegment(m_composer, reversed, path));

    QCOMPARE(indexOfImage(extractor.requestGetFrame(3)), 96);
}

QTEST_MAIN(TestFrameExtractor)

#include "tst_frameextractor.moc"
