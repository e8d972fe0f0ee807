// Recording killed while a 1080p segment is being written: frames with a
// page of text and a photo-like region encode for seconds, so the kill can
// be placed before, inside and after the segment file's write. Whatever the
// moment, a restart finds every filed frame's pixels and sound month files.

#include "killfixture.h"
#include "trackerfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

using namespace segmentfixtures;
using namespace trackerfixture;

namespace {

const char recordMode[] = "--record-1080p-until-killed";
const QSize fullHd(1920, 1080);

// Frame n: its flat background shows colour n mod 100 at the centre; a page
// of text (top left) and noise standing for a photo (bottom right) change
// with every frame, so the encoder has a desktop's work to do.
QImage desktopFrame(int frame)
{
    QImage image(fullHd, QImage::Format_RGB32);
    image.fill(indexColour(frame % MAX_FRAMES_PER_VIDEO));
    QPainter painter(&image);
    painter.fillRect(QRect(40, 40, 760, 420), Qt::white);
    painter.setPen(Qt::black);
    for (int line = 0; line < 18; ++line)
        painter.drawText(56, 70 + line * 22,
                         QStringLiteral("Frame %1, line %2: the quarterly figures were revised again").arg(frame).arg(line));
    painter.end();
    QRandomGenerator random{quint32(frame)};
    for (int y = 620; y < 1040; ++y) {
        auto *pixels = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 1160; x < 1880; ++x)
            pixels[x] = 0xff000000u | (random.generate() & 0x1f1f1fu) | quint32((x - 1160) / 3) << 16 | quint32(y - 620) / 2;
    }
    return image;
}

int recordUntilKilled(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    registerSharedMetaTypes();
    // Scripted answers: recognising every 1080p page would starve the encoder.
    for (int answer = 0; answer < 1000; ++answer)
        visionstandin::appendScriptedResult(visionstandin::linesResult({"scripted"}));
    return killfixture::recordUntilKilled(QByteArray(argv[2]).toUInt(), desktopFrame);
}

QStringList filesIn(const QString &dir, const QString &pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files);
}

} // namespace

class TestRecordingCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void testKillDuringSegmentWriteLosesNoFiledFrame_data();
    void testKillDuringSegmentWriteLosesNoFiledFrame();

private:
    Environment m_env;
    QString m_root;
};

void TestRecordingCrashSafety::initTestCase()
{
    if (QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio() != fullHd)
        QSKIP("needs a 1920x1080 screen");
    QString reason;
    if (!m_env.setUp(&reason))
        QSKIP(qPrintable(reason));
    m_root = ScreenHistoryTracker().screenshotRoot();
}

void TestRecordingCrashSafety::init()
{
    m_env.kwinControl().reset();
    clearHistory(m_root);
}

void TestRecordingCrashSafety::testKillDuringSegmentWriteLosesNoFiledFrame_data()
{
    // The moment of the first segment's write at which the child dies, told
    // by what its day directory holds.
    QTest::addColumn<QString>("moment");
    QTest::newRow("header written") << "started";
    QTest::newRow("half the frames encoded") << "half";
    QTest::newRow("segment moved into place") << "placed";
}

void TestRecordingCrashSafety::testKillDuringSegmentWriteLosesNoFiledFrame()
{
    QFETCH(QString, moment);
    QProcess child;
    QVERIFY(killfixture::startRecorder(child, recordMode, m_env.xtermPid()));
    const QString dayDir = ScreenHistoryTracker().getVideoStorageDir();

    // The 101st frame hands the first 100 to the encoder. An MP4 is written
    // front to back, its index last: half the frames is about half the size
    // a finished segment of these frames has (some 1.5 MiB).
    const auto reached = [&](uint) {
        const QStringList parts = filesIn(dayDir, QStringLiteral("*.part.mp4"));
        if (moment == QLatin1String("placed"))
            return filesIn(dayDir, QStringLiteral("*.mp4")).size() > parts.size();
        if (parts.isEmpty())
            return false;
        return moment == QLatin1String("started") || QFileInfo(dayDir + QLatin1Char('/') + parts.first()).size() > 700 * 1024;
    };
    QElapsedTimer recording;
    recording.start();
    const uint filed = killfixture::readCountsUntil(child, reached, 400000);
    const bool atMoment = reached(filed);
    killfixture::kill(child);
    qInfo() << "killed after" << recording.elapsed() << "ms with" << filed << "frames filed";
    QVERIFY2(atMoment, qPrintable(QStringLiteral("never reached, %1 frames filed").arg(filed)));
    QVERIFY(filed > uint(MAX_FRAMES_PER_VIDEO));
    killfixture::verifyEveryRowKeepsItsPixels(filed, fullHd);
}

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], recordMode) == 0)
        return recordUntilKilled(argc, argv);
    // Each kill needs some 110 captures of 1080p frames; on a busy machine
    // that outlasts Qt Test's default five minutes per function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1500000");
    QGuiApplication application(argc, argv);
    TestRecordingCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordingcrashsafety.moc"
