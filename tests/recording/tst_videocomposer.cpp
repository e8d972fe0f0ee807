#include "fastpng.h"
#include "recoverycopy.h"
#include "segmentfixtures.h"
#include "videocomposer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <sys/resource.h>

using namespace segmentfixtures;

namespace {

const char writeUnderLimitMode[] = "--write-segment-under-file-limit";

// How a batch of copies reaches the composer.
enum CopiesWay { HandedOver, HandedOverWithoutScreen, Recovered };
const QString segmentName = QStringLiteral("2024-05-01_10-00-00.mp4");

QString pngName(const QString &segment, int index)
{
    return segment + QStringLiteral("_%1.png").arg(index, 3, 10, QLatin1Char('0'));
}

void writePng(const QString &path, const QColor &colour)
{
    QVERIFY(solidImage(colour, QSize(64, 36)).save(path, "PNG"));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The encoder answers normally until its failingCall-th packet request,
// which fails as a broken encoder does.
std::atomic<int> packetCalls{0};
std::atomic<int> failingCall{0};
int failOnceAtCall(AVCodecContext *encoder, AVPacket *packet)
{
    if (++packetCalls == failingCall)
        return AVERROR(EINVAL);
    return avcodec_receive_packet(encoder, packet);
}

// What the disk held at each sync of a segment's file: the path synced, and
// then whether the backup was still there, which seconds the segment and the
// trim's copy decoded to, and how many recovery copies were left.
struct SyncMoment
{
    QString path;
    bool backupThere = false;
    QVector<qint64> segmentSeconds;
    QVector<qint64> copySeconds;
    int recoveryCopies = 0;
};
QString watchedSegment;
QVector<SyncMoment> syncMoments;
void recordSyncMoment(const QString &path)
{
    SyncMoment moment;
    moment.path = path;
    moment.backupThere = QFileInfo::exists(watchedSegment + QStringLiteral(".bak"));
    moment.segmentSeconds = secondsOf(decodeAll(watchedSegment));
    moment.copySeconds = secondsOf(decodeAll(watchedSegment + QStringLiteral(".pending.mp4")));
    moment.recoveryCopies = QFileInfo(watchedSegment).dir().entryList({QStringLiteral("*.png")}, QDir::Files).size();
    syncMoments.append(moment);
}

QSize screenFrameSize()
{
    return VideoComposer::frameSizeForBatch(QGuiApplication::primaryScreen(), {});
}

// Child mode: writes a segment of noise frames while the process may not
// write files larger than the limit, so the muxer's writes fail part-way.
int writeUnderFileLimit(int argc, char **argv)
{
    const QString path = QString::fromLocal8Bit(argv[2]);
    const rlim_t limit = rlim_t(QByteArray(argv[3]).toULongLong());
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileLimit{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fileLimit) != 0)
        return 3;
    QGuiApplication application(argc, argv);
    QRandomGenerator random(7);
    QVector<QImage> images;
    for (int index = 0; index < 10; ++index) {
        QImage noise(screenFrameSize(), QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
        images.append(noise);
    }
    VideoComposer composer;
    return writeSegment(composer, images, path) ? 0 : 1;
}

} // namespace

class TestVideoComposer : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void testBatchRoundTripPlacesFrameNAtSecondNMinusOne();
    void testNullImageKeepsItsSlot();
    void testEveryFrameIsCodedInSlices_data();
    void testEveryFrameIsCodedInSlices();
    void testEmptyBatchWritesSegmentWithoutFrames();
    void testFileBatchReadsEachSlotFromItsFileOrMemory();
    void testFileBatchFrameSizeWithoutScreen();
    void testFrameSizeFollowsScreenInDevicePixels_data();
    void testFrameSizeFollowsScreenInDevicePixels();
    void testFrameSizeWithoutScreenComesFromFirstImage();
    void testEverySourceFormatKeepsItsColours_data();
    void testEverySourceFormatKeepsItsColours();
    void testWriteFailureReturnsFalseAndKeepsPngs();
    void testMissingDirectoryReturnsFalseAndKeepsPngs();
    void testEncoderErrorReturnsFalseAndKeepsPngs_data();
    void testEncoderErrorReturnsFalseAndKeepsPngs();

    void testRecoveryEncodesEachGroupInIndexOrder();
    void testRecoveryKeepsSlotsOfMissingAndEmptyPngs();
    void testRecoveryNeverReplacesAReadableSegment_data();
    void testRecoveryNeverReplacesAReadableSegment();
    void testRecoverySettlesInterruptedWritesAndTrims();
    void testRecoveryKeepsBackupUnlessSegmentReads_data();
    void testRecoveryKeepsBackupUnlessSegmentReads();
    void testSegmentFromRecoveryCopiesHoldsOneFrameAtATime_data();
    void testSegmentFromRecoveryCopiesHoldsOneFrameAtATime();
    void testCopyCutShortInItsRowsLeavesOnlyItsSlotEmpty();

    void testTrim_data();
    void testTrim();
    void testTrimKeepsInputFrameSize();
    void testTrimIsOnDiskBeforeBackupGoes();
    void testSegmentInPlaceIsOnDiskBeforeAndAfterItsRename_data();
    void testSegmentInPlaceIsOnDiskBeforeAndAfterItsRename();

private:
    QString segmentPath() const { return m_dir->filePath(segmentName); }
    // A segment of the images, each converted whole from memory, in a
    // directory of its own; empty when it could not be written.
    QString wholeFrameSegment(const QVector<QImage> &images, bool atImageSize = false);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestVideoComposer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestVideoComposer::testBatchRoundTripPlacesFrameNAtSecondNMinusOne()
{
    const QStringList untouched = {segmentName + QStringLiteral(".bak"), segmentName + QStringLiteral(".pending.mp4"),
                                   segmentName + QStringLiteral("_notes.txt"), pngName(QStringLiteral("2024-05-01_10-05-00.mp4"), 1)};
    for (int index = 1; index <= MAX_FRAMES_PER_VIDEO; ++index)
        writePng(m_dir->filePath(pngName(segmentName, index)), indexColour(index - 1));
    for (const QString &name : untouched)
        writePng(m_dir->filePath(name), Qt::red);

    // As the capture engine does it: the batch travels to the video thread,
    // and the GUI thread waits for it to be written.
    QThread videoThread;
    VideoComposer composer;
    composer.moveToThread(&videoThread);
    videoThread.start();
    emit composer.requestConvertImagesToVideo(indexedBatch(MAX_FRAMES_PER_VIDEO, {}, QSize(640, 360)), segmentPath());
    composer.waitForQueuedBatches();
    videoThread.quit();
    videoThread.wait();

    const QVector<DecodedFrame> frames = decodeAll(segmentPath());
    QCOMPARE(secondsOf(frames), slotRange(MAX_FRAMES_PER_VIDEO));
    QVector<int> expected;
    for (int index = 0; index < MAX_FRAMES_PER_VIDEO; ++index)
        expected.append(index);
    QCOMPARE(indicesOf(frames), expected);
    QCOMPARE(frames.first().size, screenFrameSize());

    QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
    left.removeOne(segmentName);
    std::sort(left.begin(), left.end());
    QStringList expectedLeft = untouched;
    std::sort(expectedLeft.begin(), expectedLeft.end());
    QCOMPARE(left, expectedLeft);
}

void TestVideoComposer::testEveryFrameIsCodedInSlices_data()
{
    QTest::addColumn<int>("slices");
    QTest::addColumn<uint>("trimTo");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");
    QTest::newRow("segment") << 0 << 0u << VIDEO_SLICES << VIDEO_SLICES;
    // The trim's low-latency encoder cuts a frame into one slice per thread
    // it runs, as many as the frame's height allows.
    QTest::newRow("trimmed segment") << 0 << 12u << 2 << INT_MAX;
    QTest::newRow("single-slice form") << 1 << 0u << 1 << 1;
}

void TestVideoComposer::testEveryFrameIsCodedInSlices()
{
    QFETCH(int, slices);
    QFETCH(uint, trimTo);
    QFETCH(int, fewest);
    QFETCH(int, most);
    VideoComposer composer;
    if (slices > 0)
        composer.setSlicesPerFrame(slices);
    QVERIFY(writeSegmentAtImageSize(composer, detailedBatch(20, QSize(640, 360)), segmentPath()));
    if (trimTo > 0)
        QVERIFY(composer.deleteFramesToEndFromVideoFile(segmentPath(), trimTo));

    const int frameCount = trimTo > 0 ? int(trimTo) : 20;
    const QVector<int> counts = slicesPerPacket(segmentPath());
    QCOMPARE(counts.size(), frameCount);
    for (int count : counts) {
        QVERIFY2(count >= fewest && count <= most, qPrintable(QString::number(count)));
    }
    QCOMPARE(secondsOf(decodeAll(segmentPath())), slotRange(frameCount));
}

void TestVideoComposer::testNullImageKeepsItsSlot()
{
    VideoComposer composer;
    QVERIFY(writeSegment(composer, indexedBatch(10, {4}), segmentPath()));

    const QVector<DecodedFrame> frames = decodeAll(segmentPath());
    QCOMPARE(secondsOf(frames), slotRange(10, {4}));
    QCOMPARE(indicesOf(frames), QVector<int>({0, 1, 2, 3, 5, 6, 7, 8, 9}));
}

void TestVideoComposer::testEmptyBatchWritesSegmentWithoutFrames()
{
    VideoComposer composer;
    QVERIFY(writeSegment(composer, {}, segmentPath()));
    QVERIFY(QFileInfo::exists(segmentPath()));
    QVERIFY(decodeAll(segmentPath()).isEmpty());
}

void TestVideoComposer::testFileBatchReadsEachSlotFromItsFileOrMemory()
{
    // Slot 3 could not be written and travels in memory; slot 5 has neither;
    // slot 6's file has gone.
    QStringList files;
    QVector<QImage> images(6);
    for (int index = 1; index <= 6; ++index) {
        const QString path = m_dir->filePath(pngName(segmentName, index));
        if (index == 3) {
            images[2] = solidImage(indexColour(2));
            files.append(QString());
        } else if (index == 5) {
            files.append(QString());
        } else {
            if (index != 6)
                writePng(path, indexColour(index - 1));
            files.append(path);
        }
    }

    QThread videoThread;
    VideoComposer composer;
    composer.moveToThread(&videoThread);
    videoThread.start();
    emit composer.requestConvertImageFilesToVideo(files, images, segmentPath());
    composer.waitForQueuedBatches();
    videoThread.quit();
    videoThread.wait();

    const QVector<DecodedFrame> frames = decodeAll(segmentPath());
    QCOMPARE(secondsOf(frames), QVector<qint64>({0, 1, 2, 3}));
    QCOMPARE(indicesOf(frames), QVector<int>({0, 1, 2, 3}));
    QCOMPARE(frames.first().size, screenFrameSize());
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
}

void TestVideoComposer::testFileBatchFrameSizeWithoutScreen()
{
    const QString odd = m_dir->filePath(QStringLiteral("odd.png"));
    QVERIFY(solidImage(Qt::blue, QSize(641, 359)).save(odd, "PNG"));
    const QString missing = m_dir->filePath(QStringLiteral("missing.png"));
    QCOMPARE(VideoComposer::frameSizeForFiles(nullptr, {QString(), missing, odd}, {}), QSize(640, 358));
    QCOMPARE(VideoComposer::frameSizeForFiles(nullptr, {odd, odd}, {QImage(), solidImage(Qt::red, QSize(99, 99))}),
             QSize(640, 358));
    QCOMPARE(VideoComposer::frameSizeForFiles(nullptr, {missing, odd}, {QImage(), solidImage(Qt::red, QSize(99, 99))}),
             QSize(98, 98));
    QVERIFY(!VideoComposer::frameSizeForFiles(nullptr, {missing}, {}).isValid());
}

void TestVideoComposer::testFrameSizeFollowsScreenInDevicePixels_data()
{
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("frameSize");
    QTest::newRow("odd height after scaling") << QSize(1600, 900) << 1.25 << QSize(2000, 1124);
    QTest::newRow("plain") << QSize(1920, 1080) << 1.0 << QSize(1920, 1080);
    QTest::newRow("odd both") << QSize(1365, 767) << 1.0 << QSize(1364, 766);
    QTest::newRow("fractional product truncated") << QSize(1366, 768) << 1.5 << QSize(2048, 1152);
}

void TestVideoComposer::testFrameSizeFollowsScreenInDevicePixels()
{
    QFETCH(QSize, logical);
    QFETCH(qreal, ratio);
    QFETCH(QSize, frameSize);
    QCOMPARE(VideoComposer::frameSizeForScreen(logical, ratio), frameSize);
}

void TestVideoComposer::testFrameSizeWithoutScreenComesFromFirstImage()
{
    QCOMPARE(VideoComposer::frameSizeForBatch(nullptr, {QImage(), solidImage(Qt::blue, QSize(641, 359)),
                                                        solidImage(Qt::blue, QSize(100, 100))}),
             QSize(640, 358));
    QVERIFY(!VideoComposer::frameSizeForBatch(nullptr, {QImage(), QImage()}).isValid());
}

void TestVideoComposer::testEverySourceFormatKeepsItsColours_data()
{
    QTest::addColumn<int>("format");
    for (int format = QImage::Format_Mono; format < QImage::NImageFormats; ++format)
        QTest::addRow("format %d", format) << format;
}

void TestVideoComposer::testEverySourceFormatKeepsItsColours()
{
    QFETCH(int, format);
    const QImage source = solidImage(QColor(200, 120, 40), QSize(64, 36))
                              .convertToFormat(QImage::Format(format), Qt::ThresholdDither);
    QVERIFY(!source.isNull());
    const QRgb expected = source.convertToFormat(QImage::Format_RGB32).pixel(32, 18);

    VideoComposer composer;
    QVERIFY(writeSegment(composer, {source}, segmentPath()));
    const QVector<DecodedFrame> frames = decodeAll(segmentPath());
    QCOMPARE(frames.size(), 1);
    const QRgb decoded = frames.first().centre;
    const int tolerance = 12;
    QVERIFY2(qAbs(qRed(decoded) - qRed(expected)) <= tolerance && qAbs(qGreen(decoded) - qGreen(expected)) <= tolerance
                 && qAbs(qBlue(decoded) - qBlue(expected)) <= tolerance,
             qPrintable(QStringLiteral("decoded %1, expected %2").arg(decoded, 8, 16).arg(expected, 8, 16)));
}

void TestVideoComposer::testWriteFailureReturnsFalseAndKeepsPngs()
{
    for (int index = 1; index <= 10; ++index)
        writePng(m_dir->filePath(pngName(segmentName, index)), indexColour(index));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(writeUnderLimitMode), segmentPath(), QStringLiteral("65536")});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);

    QStringList expected;
    for (int index = 1; index <= 10; ++index)
        expected.append(pngName(segmentName, index));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), expected);
}

void TestVideoComposer::testMissingDirectoryReturnsFalseAndKeepsPngs()
{
    writePng(m_dir->filePath(pngName(segmentName, 1)), Qt::red);
    VideoComposer composer;
    QVERIFY(!writeSegment(composer, indexedBatch(3), m_dir->filePath(QStringLiteral("missing/") + segmentName)));
    QVERIFY(QFileInfo::exists(m_dir->filePath(pngName(segmentName, 1))));
}

void TestVideoComposer::testEncoderErrorReturnsFalseAndKeepsPngs_data()
{
    QTest::addColumn<int>("call");
    // Ten frames, each answered at once: its packet, then a try-again, so
    // the 21st request is the first one of the drain.
    QTest::newRow("with the first frame") << 1;
    QTest::newRow("between frames") << 12;
    QTest::newRow("while draining") << 21;
}

void TestVideoComposer::testEncoderErrorReturnsFalseAndKeepsPngs()
{
    QFETCH(int, call);
    for (int index = 1; index <= 10; ++index)
        writePng(m_dir->filePath(pngName(segmentName, index)), indexColour(index));
    packetCalls = 0;
    failingCall = call;
    VideoComposer::setPacketReceiverForTesting(&failOnceAtCall);
    VideoComposer composer;
    const bool written = writeSegment(composer, indexedBatch(10), segmentPath());
    VideoComposer::setPacketReceiverForTesting(nullptr);
    QVERIFY(packetCalls >= call);

    QVERIFY(!written);
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 10);
    QVERIFY(!QFileInfo::exists(segmentPath()));
}

void TestVideoComposer::testRecoveryEncodesEachGroupInIndexOrder()
{
    const QString later = QStringLiteral("2024-05-01_10-05-00.mp4");
    writePng(m_dir->filePath(pngName(segmentName, 2)), indexColour(12));
    writePng(m_dir->filePath(pngName(segmentName, 1)), indexColour(11));
    writePng(m_dir->filePath(pngName(later, 1)), indexColour(21));
    writePng(m_dir->filePath(QStringLiteral("wallpaper.png")), indexColour(30));

    VideoComposer composer;
    composer.convertLocalImageFilesToVideo(m_dir->path());

    QCOMPARE(indicesOf(decodeAll(segmentPath())), QVector<int>({11, 12}));
    QCOMPARE(indicesOf(decodeAll(m_dir->filePath(later))), QVector<int>({21}));
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.png")}, QDir::Files), QStringList({QStringLiteral("wallpaper.png")}));
}

void TestVideoComposer::testRecoveryKeepsSlotsOfMissingAndEmptyPngs()
{
    for (int index = 1; index <= 10; ++index) {
        if (index != 4)
            writePng(m_dir->filePath(pngName(segmentName, index)), indexColour(index - 1));
    }
    QFile empty(m_dir->filePath(pngName(segmentName, 7)));
    QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    empty.close();

    VideoComposer composer;
    composer.convertLocalImageFilesToVideo(m_dir->path());

    const QVector<DecodedFrame> frames = decodeAll(segmentPath());
    QCOMPARE(secondsOf(frames), slotRange(10, {3, 6}));
    QCOMPARE(indicesOf(frames), QVector<int>({0, 1, 2, 4, 5, 7, 8, 9}));
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
}

void TestVideoComposer::testRecoveryNeverReplacesAReadableSegment_data()
{
    QTest::addColumn<int>("storedFrames"); // -1: a damaged file stands in its place
    QTest::addColumn<QVector<int>>("copySlots"); // 1-based
    QTest::addColumn<QVector<int>>("indicesAfter");
    QTest::newRow("segment written, copies left") << 5 << QVector<int>{1, 2, 3, 4, 5} << QVector<int>{50, 51, 52, 53, 54};
    QTest::newRow("some copies already deleted") << 5 << QVector<int>{1, 2, 3} << QVector<int>{50, 51, 52, 53, 54};
    QTest::newRow("copies of frames trimmed away") << 3 << QVector<int>{1, 2, 3, 4, 5} << QVector<int>{50, 51, 52};
    QTest::newRow("one copy beyond the stored frames") << 6 << QVector<int>{9} << QVector<int>{50, 51, 52, 53, 54, 55};
    QTest::newRow("damaged segment") << -1 << QVector<int>{1, 2, 3} << QVector<int>{0, 1, 2};
}

void TestVideoComposer::testRecoveryNeverReplacesAReadableSegment()
{
    QFETCH(int, storedFrames);
    QFETCH(QVector<int>, copySlots);
    QFETCH(QVector<int>, indicesAfter);
    VideoComposer composer;
    // The stored segment shows indices 50.., copy n shows n - 1.
    if (storedFrames >= 0) {
        QVector<QImage> stored;
        for (int index = 0; index < storedFrames; ++index)
            stored.append(solidImage(indexColour(50 + index)));
        QVERIFY(writeSegment(composer, stored, segmentPath()));
    } else {
        QFile damaged(segmentPath());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    for (int slot : copySlots)
        writePng(m_dir->filePath(pngName(segmentName, slot)), indexColour(slot - 1));

    composer.convertLocalImageFilesToVideo(m_dir->path());

    QCOMPARE(indicesOf(decodeAll(segmentPath())), indicesAfter);
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
}

void TestVideoComposer::testRecoverySettlesInterruptedWritesAndTrims()
{
    VideoComposer composer;
    const QString restored = m_dir->filePath(QStringLiteral("2024-05-01_09-00-00.mp4"));
    const QString trimmed = m_dir->filePath(QStringLiteral("2024-05-01_09-30-00.mp4"));
    const QString stalePart = segmentPath() + QStringLiteral(".part.mp4");
    QVERIFY(writeSegment(composer, indexedBatch(4), restored + QStringLiteral(".bak")));
    QVERIFY(writeSegment(composer, indexedBatch(2), trimmed));
    QVERIFY(writeSegment(composer, indexedBatch(4), trimmed + QStringLiteral(".bak")));
    QVERIFY(writeSegment(composer, indexedBatch(4), stalePart));
    // Copies of trims that stopped before and after moving the segment aside.
    QVERIFY(writeSegment(composer, indexedBatch(3), restored + QStringLiteral(".pending.mp4")));
    QVERIFY(writeSegment(composer, indexedBatch(1), trimmed + QStringLiteral(".pending.mp4")));

    composer.convertLocalImageFilesToVideo(m_dir->path());

    QCOMPARE(indicesOf(decodeAll(restored)), QVector<int>({0, 1, 2, 3}));
    QCOMPARE(indicesOf(decodeAll(trimmed)), QVector<int>({0, 1}));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
             QStringList({QFileInfo(restored).fileName(), QFileInfo(trimmed).fileName()}));
}

void TestVideoComposer::testRecoveryKeepsBackupUnlessSegmentReads_data()
{
    // What a power cut in the write-back window of a trim can leave in the
    // segment's place, beside the untrimmed original.
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QVector<int>>("indicesAfter");
    QTest::newRow("empty") << "empty" << QVector<int>({0, 1, 2, 3, 4, 5});
    QTest::newRow("cut short") << "short" << QVector<int>({0, 1, 2, 3, 4, 5});
    QTest::newRow("trimmed segment reads") << "trimmed" << QVector<int>({0, 1});
}

void TestVideoComposer::testRecoveryKeepsBackupUnlessSegmentReads()
{
    QFETCH(QString, segment);
    QFETCH(QVector<int>, indicesAfter);
    VideoComposer composer;
    QVERIFY(writeSegment(composer, indexedBatch(6), segmentPath() + QStringLiteral(".bak")));
    QVERIFY(writeSegment(composer, indexedBatch(2), segmentPath()));
    if (segment != QLatin1String("trimmed")) {
        const QByteArray written = fileBytes(segmentPath());
        QFile file(segmentPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (segment == QLatin1String("short"))
            file.write(written.left(written.size() / 2));
    }

    composer.convertLocalImageFilesToVideo(m_dir->path());

    QCOMPARE(indicesOf(decodeAll(segmentPath())), indicesAfter);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({segmentName}));
}

void TestVideoComposer::testTrim_data()
{
    QTest::addColumn<QVector<int>>("nullSlots"); // of a 100-frame segment; {-1}: no segment
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<uint>("keep");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVector<qint64>>("slotsAfter"); // {-1}: the file is gone
    const QVector<qint64> all = slotRange(100);
    const QVector<qint64> gone = {-1};
    QTest::newRow("keep 0 removes the segment") << QVector<int>() << QString() << 0u << true << gone;
    QTest::newRow("keep 40") << QVector<int>() << QString() << 40u << true << slotRange(40);
    QTest::newRow("keep 100 leaves it") << QVector<int>() << QString() << 100u << true << all;
    QTest::newRow("keep 101 leaves it") << QVector<int>() << QString() << 101u << true << all;
    QTest::newRow("missing file") << QVector<int>({-1}) << QString() << 40u << true << gone;
    QTest::newRow("stale backup beside the segment") << QVector<int>() << QStringLiteral("stale-bak") << 40u << true
                                                     << slotRange(40);
    QTest::newRow("backup without the segment") << QVector<int>() << QStringLiteral("only-bak") << 40u << true
                                                << slotRange(40);
    QTest::newRow("backup without the segment, keep 0") << QVector<int>() << QStringLiteral("only-bak") << 0u << true
                                                        << gone;
    QTest::newRow("corrupt input stays") << QVector<int>() << QStringLiteral("corrupt") << 40u << false
                                         << QVector<qint64>();
    // Slot 5 holds no frame; the last frame still lies at 99 s, so keeping
    // 99 seconds must drop it.
    QTest::newRow("gap, keep 99") << QVector<int>({5}) << QString() << 99u << true << slotRange(99, {5});
    QTest::newRow("gap, keep 20") << QVector<int>({5}) << QString() << 20u << true << slotRange(20, {5});
    // The last ten seconds are empty: 90 slots are all there is.
    QTest::newRow("empty tail, keep 90 leaves it") << QVector<int>({90, 91, 92, 93, 94, 95, 96, 97, 98, 99})
                                                   << QString() << 90u << true << slotRange(90);
}

void TestVideoComposer::testTrim()
{
    QFETCH(QVector<int>, nullSlots);
    QFETCH(QString, setUp);
    QFETCH(uint, keep);
    QFETCH(bool, result);
    QFETCH(QVector<qint64>, slotsAfter);
    VideoComposer composer;
    const QString backup = segmentPath() + QStringLiteral(".bak");
    if (nullSlots != QVector<int>({-1}))
        QVERIFY(writeSegment(composer, indexedBatch(100, nullSlots), setUp == QLatin1String("only-bak") ? backup : segmentPath()));
    if (setUp == QLatin1String("stale-bak"))
        QVERIFY(QFile::copy(segmentPath(), backup));
    QByteArray corrupt;
    if (setUp == QLatin1String("corrupt")) {
        corrupt = fileBytes(segmentPath()).mid(1000, 20000);
        QFile file(segmentPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(corrupt);
    }

    QCOMPARE(composer.deleteFramesToEndFromVideoFile(segmentPath(), keep), result);

    if (setUp == QLatin1String("corrupt")) {
        QCOMPARE(fileBytes(segmentPath()), corrupt);
    } else if (slotsAfter == QVector<qint64>({-1})) {
        QVERIFY(!QFileInfo::exists(segmentPath()));
    } else {
        const QVector<DecodedFrame> frames = decodeAll(segmentPath());
        QCOMPARE(secondsOf(frames), slotsAfter);
        for (const DecodedFrame &frame : frames)
            QCOMPARE(frame.index, int(frame.second));
    }
    // Nothing but the segment (if any) is left: no copy, no backup.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
    QVERIFY2(left.isEmpty() || left == QStringList({segmentName}), qPrintable(left.join(QLatin1Char(' '))));
}

void TestVideoComposer::testTrimKeepsInputFrameSize()
{
    // Off the GUI thread no screen is asked, so the segment takes the size
    // of its images; the trim, on the GUI thread, keeps the file's size.
    VideoComposer composer;
    bool written = false;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        written = writeSegment(composer, indexedBatch(12, {}, QSize(322, 182)), segmentPath());
    }));
    writer->start();
    QVERIFY(writer->wait(60000));
    QVERIFY(written);
    QCOMPARE(decodeAll(segmentPath()).first().size, QSize(322, 182));

    QVERIFY(composer.deleteFramesToEndFromVideoFile(segmentPath(), 7));
    const QVector<DecodedFrame> frames = decodeAll(segmentPath());
    QCOMPARE(secondsOf(frames), slotRange(7));
    QCOMPARE(frames.first().size, QSize(322, 182));
}

void TestVideoComposer::testTrimIsOnDiskBeforeBackupGoes()
{
    VideoComposer composer;
    QVERIFY(writeSegment(composer, indexedBatch(30), segmentPath()));
    watchedSegment = segmentPath();
    syncMoments.clear();
    setSyncObserverForTesting(recordSyncMoment);
    const bool trimmed = composer.deleteFramesToEndFromVideoFile(segmentPath(), 12);
    setSyncObserverForTesting(nullptr);
    QVERIFY(trimmed);
    QCOMPARE(secondsOf(decodeAll(segmentPath())), slotRange(12));
    QVERIFY(!QFileInfo::exists(segmentPath() + QStringLiteral(".bak")));

    // The copy's bytes reach the disk while the segment is still the
    // original, and the swap while the backup is still there: whatever a
    // power cut keeps of the directory, one of the two reads.
    QCOMPARE(syncMoments.size(), 2);
    const SyncMoment copy = syncMoments.at(0);
    QCOMPARE(copy.path, segmentPath() + QStringLiteral(".pending.mp4"));
    QCOMPARE(copy.copySeconds, slotRange(12));
    QCOMPARE(copy.segmentSeconds, slotRange(30));
    QVERIFY(!copy.backupThere);
    const SyncMoment swap = syncMoments.at(1);
    QCOMPARE(QFileInfo(swap.path).canonicalFilePath(), QFileInfo(m_dir->path()).canonicalFilePath());
    QCOMPARE(swap.segmentSeconds, slotRange(12));
    QVERIFY(swap.backupThere);
}

void TestVideoComposer::testSegmentInPlaceIsOnDiskBeforeAndAfterItsRename_data()
{
    // The two other ways a file is renamed into a segment's place (the
    // trim's is above).
    QTest::addColumn<bool>("recovered");
    QTest::newRow("segment written") << false;
    QTest::newRow("backup put back at start") << true;
}

void TestVideoComposer::testSegmentInPlaceIsOnDiskBeforeAndAfterItsRename()
{
    QFETCH(bool, recovered);
    VideoComposer composer;
    QString renamed = segmentPath() + QStringLiteral(".part.mp4");
    int copies = 2;
    if (recovered) {
        QVERIFY(writeSegment(composer, indexedBatch(6), segmentPath() + QStringLiteral(".bak")));
        renamed = segmentPath() + QStringLiteral(".bak");
        copies = 0;
    } else {
        writePng(m_dir->filePath(pngName(segmentName, 1)), Qt::red);
        writePng(m_dir->filePath(pngName(segmentName, 2)), Qt::blue);
    }
    watchedSegment = segmentPath();
    syncMoments.clear();
    setSyncObserverForTesting(recordSyncMoment);
    if (recovered)
        composer.convertLocalImageFilesToVideo(m_dir->path());
    else
        QVERIFY(writeSegment(composer, indexedBatch(6), segmentPath()));
    setSyncObserverForTesting(nullptr);

    QCOMPARE(secondsOf(decodeAll(segmentPath())), slotRange(6));
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
    // The file's data while the segment's name is free, its name once it
    // holds them, and the recovery copies stay until both are on the disk.
    QCOMPARE(syncMoments.size(), 2);
    QCOMPARE(syncMoments.at(0).path, renamed);
    QCOMPARE(syncMoments.at(0).segmentSeconds, QVector<qint64>());
    QCOMPARE(syncMoments.at(0).recoveryCopies, copies);
    QCOMPARE(QFileInfo(syncMoments.at(1).path).canonicalFilePath(), QFileInfo(m_dir->path()).canonicalFilePath());
    QCOMPARE(syncMoments.at(1).segmentSeconds, slotRange(6));
    QVERIFY(!syncMoments.at(1).backupThere);
    QCOMPARE(syncMoments.at(1).recoveryCopies, copies);
}

void TestVideoComposer::testSegmentFromRecoveryCopiesHoldsOneFrameAtATime_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QSize>("copySize"); // empty: the screen's
    QTest::newRow("batch handed over by the capture") << int(HandedOver) << QSize();
    QTest::newRow("copies left by an interrupted run") << int(Recovered) << QSize();
    // Rows of a width that is no multiple of 16 pixels, as a laptop's 1366.
    QTest::newRow("batch of a width not a multiple of 16") << int(HandedOverWithoutScreen) << QSize(650, 366);
    // Scaled to the segment's size as they are read.
    const QSize screen = screenFrameSize();
    QTest::newRow("copies larger than the segment, of odd size")
        << int(HandedOver) << QSize(screen.width() * 5 / 4 + 1, screen.height() * 5 / 4 + 1);
}

void TestVideoComposer::testSegmentFromRecoveryCopiesHoldsOneFrameAtATime()
{
    QFETCH(int, way);
    QFETCH(QSize, copySize);
    // A full segment of copies as the capture writes them, so every decoded
    // pixel can be held against its copy's.
    const QVector<QImage> source =
        detailedBatch(MAX_FRAMES_PER_VIDEO, copySize.isEmpty() ? screenFrameSize() : copySize);
    QStringList files;
    for (int index = 1; index <= MAX_FRAMES_PER_VIDEO; ++index) {
        const QString path = m_dir->filePath(pngName(segmentName, index));
        QVERIFY(writeRecoveryFile(path, encodeFastPng(source.at(index - 1))));
        files.append(path);
    }

    VideoComposer composer;
    if (way == Recovered) {
        composer.convertLocalImageFilesToVideo(m_dir->path());
    } else {
        QThread videoThread;
        composer.moveToThread(&videoThread);
        videoThread.start();
        // Handed over from a thread other than the GUI thread, the batch
        // takes the copies' size rather than the screen's.
        std::unique_ptr<QThread> handOver(QThread::create(
            [&] { emit composer.requestConvertImageFilesToVideo(files, {}, segmentPath()); }));
        if (way == HandedOverWithoutScreen) {
            handOver->start();
            handOver->wait();
        } else {
            emit composer.requestConvertImageFilesToVideo(files, {}, segmentPath());
        }
        composer.waitForQueuedBatches();
        videoThread.quit();
        videoThread.wait();
    }

    const VideoComposer::SegmentWriteStatistics statistics = composer.lastWriteStatistics();
    QCOMPARE(statistics.framesRead, MAX_FRAMES_PER_VIDEO);
    // Each frame is read, encoded and out as a packet before the next is
    // read: the write holds one frame, not a look-ahead or the batch.
    QCOMPARE(statistics.mostFramesHeld, 1);

    const QVector<DecodedFrame> frames = decodeAll(segmentPath(), true);
    QCOMPARE(secondsOf(frames), slotRange(MAX_FRAMES_PER_VIDEO));
    if (frames.first().size == source.first().size()) {
        for (int index = 0; index < frames.size(); ++index) {
            const double difference = meanChannelDifference(frames.at(index).image, source.at(index));
            QVERIFY2(difference < 6.0, qPrintable(QStringLiteral("frame %1: %2").arg(index).arg(difference)));
        }
    }
    QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());

    // The same frames each converted whole from memory, as every frame was
    // before copies were read in bands: the encoder is given the same
    // pixels, so the segments decode alike to the last pixel. Scaling, the
    // scaler reads a little past an image's last row, so there the corner
    // below on the right may differ by what lies beyond, within the codec's
    // tolerance.
    const QString whole = wholeFrameSegment(source, way == HandedOverWithoutScreen);
    QVERIFY(!whole.isEmpty());
    const QVector<DecodedFrame> expected = decodeAll(whole, true);
    QCOMPARE(secondsOf(frames), secondsOf(expected));
    const bool scaled = frames.first().size != source.first().size();
    for (int index = 0; index < frames.size(); ++index) {
        const QString message = QStringLiteral("frame %1").arg(index);
        if (scaled)
            QVERIFY2(meanChannelDifference(frames.at(index).image, expected.at(index).image) < 6.0, qPrintable(message));
        else
            QVERIFY2(frames.at(index).image == expected.at(index).image, qPrintable(message));
    }
}

void TestVideoComposer::testCopyCutShortInItsRowsLeavesOnlyItsSlotEmpty()
{
    // Cut part-way through its rows, the second copy fails after some of
    // its bands went to the scaler; the frame after it must not show them.
    const QVector<QImage> source = detailedBatch(4, screenFrameSize());
    for (int index = 1; index <= source.size(); ++index) {
        QByteArray png = encodeFastPng(source.at(index - 1));
        if (index == 2)
            png.truncate(png.size() * 3 / 5);
        QVERIFY(writeRecoveryFile(m_dir->filePath(pngName(segmentName, index)), png));
    }

    VideoComposer composer;
    composer.convertLocalImageFilesToVideo(m_dir->path());
    QCOMPARE(composer.lastWriteStatistics().framesRead, 3);

    const QVector<DecodedFrame> frames = decodeAll(segmentPath(), true);
    QCOMPARE(secondsOf(frames), slotRange(4, {1}));
    const QVector<DecodedFrame> expected =
        decodeAll(wholeFrameSegment({source.at(0), QImage(), source.at(2), source.at(3)}), true);
    QCOMPARE(secondsOf(expected), secondsOf(frames));
    for (int index = 0; index < frames.size(); ++index)
        QVERIFY2(frames.at(index).image == expected.at(index).image, qPrintable(QStringLiteral("frame %1").arg(index)));
}

QString TestVideoComposer::wholeFrameSegment(const QVector<QImage> &images, bool atImageSize)
{
    const QString directory = m_dir->filePath(QStringLiteral("whole"));
    const QString path = directory + QLatin1Char('/') + segmentName;
    VideoComposer composer;
    if (!QDir().mkpath(directory))
        return QString();
    const bool written =
        atImageSize ? writeSegmentAtImageSize(composer, images, path) : writeSegment(composer, images, path);
    return written ? path : QString();
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], writeUnderLimitMode) == 0)
        return writeUnderFileLimit(argc, argv);
    QGuiApplication application(argc, argv);
    TestVideoComposer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_videocomposer.moc"
