#include "trackerfixture.h"

#include "killfixture.h"
#include "messagerecorder.h"
#include "ocrscreenshotdatabase.h"
#include "sqliteholders.h"
#include "storageroot.h"
#include "videocomposer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTextStream>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

using namespace segmentfixtures;
using namespace trackerfixture;

namespace {

const char recordMode[] = "--record-until-killed";
const QSize frameSize = Environment::frameSize();

QString pngName(const QString &segment, int index)
{
    return segment + QStringLiteral("_%1.png").arg(index, 3, 10, QLatin1Char('0'));
}

QString segmentNameAt(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
}

QStringList filesIn(const QString &dir, const QString &pattern)
{
    QStringList names = QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
    return names;
}

// Child mode: records flat frames of changing colour until it is killed.
int recordUntilKilled(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    registerSharedMetaTypes();
    visionstandin::setLanguages("eng");
    return killfixture::recordUntilKilled(QByteArray(argv[2]).toUInt(), [](int frame) {
        return solidImage(indexColour(frame % MAX_FRAMES_PER_VIDEO), frameSize);
    });
}

// Holds the encoder at its first packet request until released or for
// holdCapMs at the most, so a test can act while a batch is being written.
std::atomic<bool> encoderHeld{false};
std::atomic<bool> encoderReleased{false};
std::atomic<bool> encoderResumed{false};
std::atomic<int> holdCapMs{0};
int holdFirstPacket(AVCodecContext *encoder, AVPacket *packet)
{
    if (!encoderHeld.exchange(true)) {
        QDeadlineTimer cap(holdCapMs);
        while (!encoderReleased && !cap.hasExpired())
            QThread::msleep(5);
        encoderResumed = true;
    }
    return avcodec_receive_packet(encoder, packet);
}

// The recovery copies forced to disk while watched, each with the number
// of rows the frame index held at that moment.
QMutex syncedCopiesMutex;
QStringList syncedCopies;
QVector<int> rowsAtCopySync;
void recordCopySync(const QString &path)
{
    if (!path.endsWith(QLatin1String(".png")))
        return;
    const int rows = allRows().size();
    QMutexLocker locker(&syncedCopiesMutex);
    syncedCopies.append(path);
    rowsAtCopySync.append(rows);
}

const char scriptedMode[] = "--scripted-run";
const QDateTime runBase(QDate(2030, 3, 14), QTime(10, 0, 0));
const QString monthFileName = QStringLiteral("2030-03.db");

void reply(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// Child mode: a tracker whose clock the commands on stdin set, one per line:
// "capture <seconds after the base> <colour>", "delete <from> <to>" (seconds
// after the base; the files, then the rows, as the program deletes a range)
// and "quit". Each is answered on stdout once done.
int scriptedRun(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    registerSharedMetaTypes();
    visionstandin::setLanguages("eng");
    KWinStandInControl control;
    control.setActivePid(QByteArray(argv[2]).toUInt());
    QDateTime now = runBase;
    QElapsedTimer started;
    started.start();
    auto tracker = std::make_unique<ScreenHistoryTracker>([&now] { return now; });
    reply("up " + QByteArray::number(started.elapsed()));
    QTextStream input(stdin);
    for (QString line = input.readLine(); !line.isNull(); line = input.readLine()) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("capture") && words.size() == 3) {
            now = runBase.addSecs(words.at(1).toInt());
            control.setNextImage(solidImage(indexColour(words.at(2).toInt()), frameSize),
                                 QImage::Format_RGB32);
            QElapsedTimer took;
            took.start();
            QMetaObject::invokeMethod(tracker.get(), "processScreenShot", Qt::DirectConnection);
            const qint64 elapsed = took.elapsed();
            QCoreApplication::processEvents();
            reply("captured " + QByteArray::number(elapsed));
        } else if (words.value(0) == QLatin1String("delete") && words.size() == 3) {
            now = runBase.addSecs(words.at(2).toInt());
            const long from = long(runBase.addSecs(words.at(1).toInt()).toSecsSinceEpoch());
            const long to = long(now.toSecsSinceEpoch());
            QVector<ScreenShotData> gone;
            DatabaseManager *index = DatabaseManager::getInstance();
            if (tracker->deleteVideosWithinTime(from, to, &gone))
                index->deleteUserData({from, to});
            else
                index->deleteFrames(gone, to);
            reply("deleted");
        } else if (words.value(0) == QLatin1String("quit")) {
            break;
        }
    }
    tracker.reset();
    reply("bye");
    return 0;
}

// One run of the tracker in a child process.
class ScriptedRun
{
public:
    bool start(uint activePid)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        m_child.setProcessEnvironment(environment);
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(scriptedMode), QString::number(activePid)});
        if (!m_child.waitForStarted())
            return false;
        const QByteArray up = answer("up ");
        startMs = up.mid(3).toLongLong();
        return !up.isEmpty();
    }
    // The command's answer; the milliseconds of a capture go to captureMs.
    bool send(const QByteArray &command)
    {
        m_child.write(command + '\n');
        const QByteArray word = command.left(command.indexOf(' ')) + (command.startsWith("capture") ? "d " : "d");
        const QByteArray done = answer(command.startsWith("quit") ? QByteArray("bye") : word);
        if (command.startsWith("capture") && !done.isEmpty())
            captureMs.append(done.mid(word.size()).toLongLong());
        return !done.isEmpty();
    }
    bool capture(int seconds, int colour)
    {
        return send("capture " + QByteArray::number(seconds) + ' ' + QByteArray::number(colour));
    }
    // Quits and returns what the run logged on stderr.
    QString finish()
    {
        send("quit");
        m_child.waitForFinished(60000);
        return QString::fromLocal8Bit(m_child.readAllStandardError());
    }

    qint64 startMs = -1;
    QVector<qint64> captureMs;

private:
    // The first stdout line that begins with `prefix`, waited for as long
    // as a start with a locked index and a busy machine need.
    QByteArray answer(const QByteArray &prefix)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (m_child.canReadLine()) {
                const QByteArray line = m_child.readLine().trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (waited.elapsed() > 180000 || m_child.state() != QProcess::Running)
                return QByteArray();
            m_child.waitForReadyRead(200);
        }
    }

    QProcess m_child;
};

// What the test does to the month file: holds its exclusive lock from
// another connection, or overwrites it in place; undone by repair().
class MonthFileFault
{
public:
    explicit MonthFileFault(const QString &kind) : m_kind(kind), m_path(frameIndexDirectoryPath() + monthFileName) {}
    ~MonthFileFault() { repair(); }

    bool apply()
    {
        if (m_kind == QLatin1String("locked")) {
            m_holder = std::make_unique<SQLite3Connection>(m_path.toUtf8(), false);
            return executeSql(m_holder->db, "BEGIN EXCLUSIVE;", nullptr);
        }
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_intact = file.readAll();
        file.close();
        return overwrite(m_kind == QLatin1String("garbage") ? QByteArray(m_intact.size(), 'g')
                                                            : m_intact.left(m_intact.size() / 2));
    }
    bool repair()
    {
        if (m_holder) {
            const bool committed = executeSql(m_holder->db, "COMMIT;", nullptr);
            m_holder.reset();
            return committed;
        }
        if (m_intact.isEmpty())
            return true;
        const bool written = overwrite(m_intact);
        m_intact.clear();
        return written;
    }

private:
    bool overwrite(const QByteArray &bytes)
    {
        // In place, as a damaged disk or another program leaves it.
        QFile file(m_path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QString m_kind;
    QString m_path;
    QByteArray m_intact;
    std::unique_ptr<SQLite3Connection> m_holder;
};

} // namespace

class TestScreenHistoryTracker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void testCaptureDecision_data();
    void testCaptureDecision();
    void testUnkeptFramesAreExplainedOncePerSpell_data();
    void testUnkeptFramesAreExplainedOncePerSpell();
    void testDroppedFrameIsNotTheSimilarityReference();
    void testContentChangeModeCapturesOncePerTickAndNotWhilePaused();
    void testTickModeTakesOneMoreCaptureOnChangeSignal();
    void testRestartedWindowManagerIsAskedAgain();
    void testWindowManagerGoneBringsTickModeBack();
    void testOcrTextReachesTheRow();

    void testHundredFirstFrameStartsNextSegment();
    void testLookupServesOpenSegmentAndRetriesHandedOverOne();
    void testLookupOfEmptySlotIsNull();
    void testDayChangeAnnouncesNewApplicationOnce();
    void testOneClockReadingPerCapture();
    void testRestartContinuesTodaysNumbering();
    void testShutdownEncodesEveryBatch();
    void testRecoveryCopyHoldsTheFrameAtFastestLevel();
    void testRowIsReadableOnlyOnceTheRecoveryCopyIsWritten();
    void testRecoveryCopyIsOnDiskBeforeItsRow();
    void testFailedRecoveryCopyKeepsFrameInMemory();
    void testFrameWithoutDayDirectoryIsDropped_data();
    void testFrameWithoutDayDirectoryIsDropped();
    void testSegmentNameNeverReused_data();
    void testSegmentNameNeverReused();
    void testStartupRecoveryEncodesEveryDayWithLeftovers();
    void testStartupRecoveryDropsCopiesWithoutRows();
    void testStartupRecoveryKeepsCopiesTheIndexCannotAnswerFor_data();
    void testStartupRecoveryKeepsCopiesTheIndexCannotAnswerFor();
    void testKilledRecordingLosesNoFiledFrame();
    void testEveryKeptFrameHasItsRowAndNumber_data();
    void testEveryKeptFrameHasItsRowAndNumber();

    void testRangeTrimsFirstSegmentAndDropsLaterOnes();
    void testRangeInsideOpenSegmentEncodesEarlierFrames();
    void testRangeWithoutFramesChangesNothing();
    void testRangeRemovesItsFilesWithoutRows_data();
    void testRangeRemovesItsFilesWithoutRows();
    void testUnknownRangeIsRefused();
    void testDeleteAllResetsDayAndBackInTime();
    void testDeleteDataAtDate_data();
    void testDeleteDataAtDate();
    void testDayDeletionWaitsOnlyForThatDaysBatch_data();
    void testDayDeletionWaitsOnlyForThatDaysBatch();
    void testLookupAfterDeletionServesNoDeletedFrame_data();
    void testLookupAfterDeletionServesNoDeletedFrame();

private:
    std::unique_ptr<ScreenHistoryTracker> makeTracker()
    {
        return std::make_unique<ScreenHistoryTracker>([this] { return m_now; });
    }
    // One capture a second later than the last, of a frame of the colour
    // with that index, with the given process in front.
    void capture(ScreenHistoryTracker &tracker, int colour, uint pid = 0, int seconds = 1)
    {
        m_now = m_now.addSecs(seconds);
        QVERIFY(m_env.setNextFrame(colour, pid));
        Environment::runCapture(tracker);
    }
    void captureFrames(ScreenHistoryTracker &tracker, int count, int firstColour = 0)
    {
        for (int frame = 0; frame < count; ++frame)
            capture(tracker, (firstColour + frame) % MAX_FRAMES_PER_VIDEO);
    }
    QString dayDir(const QDate &date) const
    {
        return m_root + date.toString(QStringLiteral("yyyy-MM")) + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    QString segmentOf(const ScreenShotData &row) const
    {
        return dayDir(QDate::fromString(row.videoName.left(10), QStringLiteral("yyyy-MM-dd"))) + QLatin1Char('/') + row.videoName;
    }
    void storeRow(const QString &segmentName, uint index) { trackerfixture::storeRow(segmentName, index, m_env.xtermDesktop()); }
    // Rows oldest first.
    QVector<ScreenShotData> rowsInOrder() const
    {
        QVector<ScreenShotData> rows = allRows();
        std::reverse(rows.begin(), rows.end());
        return rows;
    }

    // Against the history on disk and in the index, with no run going:
    // the frames kept are exactly those captured at `kept` (seconds after
    // the run base, with their colours), each in a segment, each with its
    // row, numbered 1..n, and every timeline position and every search hit
    // finds its own frame.
    void verifyDay(const QMap<int, int> &kept);

    Environment m_env;
    QDateTime m_now;
    QString m_root;
};

void TestScreenHistoryTracker::initTestCase()
{
    QString reason;
    if (!m_env.setUp(&reason))
        QSKIP(qPrintable(reason));
    m_root = makeTracker()->screenshotRoot();
}

void TestScreenHistoryTracker::init()
{
    m_env.kwinControl().reset();
    clearHistory(m_root);
    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 0, 0));
}

void TestScreenHistoryTracker::testCaptureDecision_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("backInTime");
    QTest::newRow("changed, attributed") << "none" << true << false;
    QTest::newRow("own window focused") << "focus" << false << false;
    QTest::newRow("screen locked") << "lock" << false << false;
    QTest::newRow("clock went back") << "back" << false << true;
    QTest::newRow("unchanged frame") << "unchanged" << false << false;
    QTest::newRow("no active window") << "pidfails" << false << false;
    QTest::newRow("own process in front") << "self" << false << false;
    QTest::newRow("process without desktop file") << "unattributable" << false << false;
    // The screenshot shows the window in front before the change or after it.
    QTest::newRow("focus moved to another application during the screenshot") << "focusmoved" << false << false;
    QTest::newRow("a window took the focus from the desktop during the screenshot") << "focusfromdesktop" << false
                                                                                    << false;
}

void TestScreenHistoryTracker::testCaptureDecision()
{
    QFETCH(QString, condition);
    QFETCH(bool, kept);
    QFETCH(bool, backInTime);

    auto tracker = makeTracker();
    capture(*tracker, 0);
    QCOMPARE(allRows().size(), 1);
    QSignalSpy counted(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged);
    QSignalSpy timeTravel(tracker.get(), &ScreenHistoryTracker::backInTimeDetected);

    QWindow window;
    ScreenSaverStandInControl screenSaver;
    // A program of a package without a desktop file.
    QProcess plainProgram;
    int colour = 1;
    uint pid = 0;
    int seconds = 1;
    if (condition == QLatin1String("focus")) {
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(QGuiApplication::focusObject());
    } else if (condition == QLatin1String("lock")) {
        QVERIFY(screenSaver.sendLock());
        QTest::qWait(200);
    } else if (condition == QLatin1String("back")) {
        seconds = -1;
    } else if (condition == QLatin1String("unchanged")) {
        colour = 0;
    } else if (condition == QLatin1String("pidfails")) {
        m_env.kwinControl().setPidFails(true);
    } else if (condition == QLatin1String("self")) {
        pid = uint(QCoreApplication::applicationPid());
    } else if (condition == QLatin1String("focusmoved")) {
        m_env.kwinControl().setActivePidAfterScreenshot(m_env.uxtermPid());
    } else if (condition == QLatin1String("focusfromdesktop")) {
        m_env.kwinControl().setPidFails(true);
        m_env.kwinControl().setActivePidAfterScreenshot(m_env.xtermPid());
    } else if (condition == QLatin1String("unattributable")) {
        plainProgram.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(plainProgram.waitForStarted());
        pid = uint(plainProgram.processId());
    }
    capture(*tracker, colour, pid, seconds);

    QCOMPARE(counted.count(), kept ? 1 : 0);
    QCOMPARE(allRows().size(), kept ? 2 : 1);
    QCOMPARE(timeTravel.count(), backInTime ? 1 : 0);
    plainProgram.kill();
    plainProgram.waitForFinished();

    if (condition == QLatin1String("lock")) {
        QVERIFY(screenSaver.sendUnlock());
        QTest::qWait(200);
        capture(*tracker, 2);
        QCOMPARE(counted.count(), 1);
    }
    if (condition == QLatin1String("focusmoved") || condition == QLatin1String("focusfromdesktop")) {
        // With the focus settled the next frame is filed under the window in front.
        capture(*tracker, 2, m_env.uxtermPid());
        QCOMPARE(counted.count(), 1);
        QCOMPARE(allRows().first().desktopFilePath, m_env.uxtermDesktop());
    }
    if (condition == QLatin1String("back")) {
        // Still behind the last capture: refused again; past it: taken.
        capture(*tracker, 2, 0, 0);
        QCOMPARE(timeTravel.count(), 2);
        capture(*tracker, 2, 0, 2);
        QCOMPARE(counted.count(), 1);
    }
}

void TestScreenHistoryTracker::testUnkeptFramesAreExplainedOncePerSpell_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("line");
    QTest::newRow("no active window") << "pidfails" << "Frames are not kept: no active window is known";
    QTest::newRow("no application for the window's process")
        << "unattributable" << "Frames are not kept: no application is known for the active window's process %1";
}

void TestScreenHistoryTracker::testUnkeptFramesAreExplainedOncePerSpell()
{
    QFETCH(QString, condition);
    QFETCH(QString, line);

    // A program of a package without a desktop file.
    QProcess plainProgram;
    uint unkeptPid = 0;
    if (condition == QLatin1String("unattributable")) {
        plainProgram.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(plainProgram.waitForStarted());
        unkeptPid = uint(plainProgram.processId());
        line = line.arg(unkeptPid);
    }
    MessageRecorder messages;
    auto tracker = makeTracker();
    const auto captureUnkept = [&](int colour) {
        m_env.kwinControl().setPidFails(condition == QLatin1String("pidfails"));
        capture(*tracker, colour, unkeptPid);
    };
    for (int colour = 0; colour < 4; ++colour)
        captureUnkept(colour);
    QCOMPARE(messages.count(QtWarningMsg, line), 1);
    QVERIFY(allRows().isEmpty());

    // A kept frame ends the spell; the next one is told again, once.
    m_env.kwinControl().setPidFails(false);
    capture(*tracker, 10);
    QCOMPARE(allRows().size(), 1);
    QCOMPARE(messages.count(QtWarningMsg, line), 1);
    for (int colour = 20; colour < 23; ++colour)
        captureUnkept(colour);
    QCOMPARE(messages.count(QtWarningMsg, line), 2);
    QCOMPARE(messages.countStartingWith(QtWarningMsg, QStringLiteral("Frames are not kept")), 2);
    QCOMPARE(allRows().size(), 1);
    plainProgram.kill();
    plainProgram.waitForFinished();
}

void TestScreenHistoryTracker::testDroppedFrameIsNotTheSimilarityReference()
{
    auto tracker = makeTracker();
    capture(*tracker, 0);
    capture(*tracker, 1, uint(QCoreApplication::applicationPid()));
    // Like the last kept frame, unlike the dropped one.
    capture(*tracker, 0);
    QCOMPARE(allRows().size(), 1);
    capture(*tracker, 1);
    QCOMPARE(allRows().size(), 2);
}

void TestScreenHistoryTracker::testContentChangeModeCapturesOncePerTickAndNotWhilePaused()
{
    m_env.kwinControl().setThresholdAccepted(true);
    auto tracker = makeTracker();
    QSignalSpy counted(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged);
    QVERIFY(m_env.setNextFrame(0));
    const int before = m_env.kwinControl().screenshotCalls();
    tracker->setScreenshotInterval(1);
    tracker->setRecordingMemory(true);

    // Ticks only arm: a static screen is never captured.
    QTest::qWait(2300);
    QCOMPARE(m_env.kwinControl().screenshotCalls(), before);
    m_now = m_now.addSecs(3);
    m_env.kwinControl().emitContentChanged(95.0);
    QTRY_COMPARE(counted.count(), 1);
    m_env.kwinControl().emitContentChanged(95.0);
    QTest::qWait(200);
    QCOMPARE(m_env.kwinControl().screenshotCalls(), before + 1);

    // A tick armed a capture; pausing must disarm it.
    QTest::qWait(1200);
    tracker->setRecordingMemory(false);
    m_env.kwinControl().emitContentChanged(95.0);
    QTest::qWait(300);
    QCOMPARE(m_env.kwinControl().screenshotCalls(), before + 1);
}

void TestScreenHistoryTracker::testTickModeTakesOneMoreCaptureOnChangeSignal()
{
    auto tracker = makeTracker();
    QSignalSpy counted(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged);
    QVERIFY(m_env.setNextFrame(0));
    const int before = m_env.kwinControl().screenshotCalls();
    tracker->setScreenshotInterval(1);
    tracker->setRecordingMemory(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_env.kwinControl().screenshotCalls(), before + 1, 3000);
    tracker->setScreenshotInterval(60);
    m_now = m_now.addSecs(1);
    m_env.kwinControl().emitContentChanged(95.0);
    QTRY_COMPARE(m_env.kwinControl().screenshotCalls(), before + 2);
    m_env.kwinControl().emitContentChanged(95.0);
    QTest::qWait(300);
    QCOMPARE(m_env.kwinControl().screenshotCalls(), before + 2);
}

void TestScreenHistoryTracker::testRestartedWindowManagerIsAskedAgain()
{
    m_env.kwinControl().setThresholdAccepted(true);
    auto tracker = makeTracker();
    QSignalSpy counted(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged);

    // The new window manager declines the threshold: ticks capture again.
    m_env.kwin().stop();
    QVERIFY(m_env.kwin().start());
    QTest::qWait(300);
    QVERIFY(m_env.setNextFrame(0));
    tracker->setScreenshotInterval(1);
    tracker->setRecordingMemory(true);
    QTRY_COMPARE_WITH_TIMEOUT(counted.count(), 1, 4000);
}

void TestScreenHistoryTracker::testWindowManagerGoneBringsTickModeBack()
{
    m_env.kwinControl().setThresholdAccepted(true);
    auto tracker = makeTracker();
    MessageRecorder messages;
    m_env.kwin().stop();
    tracker->setScreenshotInterval(1);
    tracker->setRecordingMemory(true);
    // Without the window manager each tick asks its pipe in vain, then grabs
    // the screen through Qt.
    QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QtWarningMsg, QStringLiteral("Failed to load image metadata.")), 10000);
    tracker->setRecordingMemory(false);
    QVERIFY(m_env.kwin().start());
}

void TestScreenHistoryTracker::testOcrTextReachesTheRow()
{
    auto tracker = makeTracker();
    visionstandin::clearScriptedResults();
    visionstandin::appendScriptedResult(visionstandin::linesResult({"first line", "second line"}));
    capture(*tracker, 0);
    QTRY_COMPARE(allRows().value(0).ocrText, QStringLiteral("first line; second line; "));
}

void TestScreenHistoryTracker::testHundredFirstFrameStartsNextSegment()
{
    auto tracker = makeTracker();
    QSignalSpy storageChecks(tracker.get(), &ScreenHistoryTracker::requestCheckStorage);
    const QDateTime firstTime = m_now.addSecs(1);
    captureFrames(*tracker, MAX_FRAMES_PER_VIDEO);
    QCOMPARE(storageChecks.count(), 1);
    const QDateTime nextTime = m_now.addSecs(1);
    capture(*tracker, 0);
    QCOMPARE(storageChecks.count(), 2);

    const QVector<ScreenShotData> rows = rowsInOrder();
    QCOMPARE(rows.size(), MAX_FRAMES_PER_VIDEO + 1);
    QCOMPARE(rows.first().videoName, segmentNameAt(firstTime));
    QCOMPARE(rows.at(MAX_FRAMES_PER_VIDEO - 1).frameIndexOfVideo, uint(MAX_FRAMES_PER_VIDEO));
    QCOMPARE(rows.last().videoName, segmentNameAt(nextTime));
    QCOMPARE(rows.last().frameIndexOfVideo, 1u);
    QCOMPARE(rows.last().frameIndexOfDay, uint(MAX_FRAMES_PER_VIDEO + 1));
    QCOMPARE(rows.last().realTime, nextTime.toSecsSinceEpoch());

    const QString first = segmentOf(rows.first());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first), 30000);
    QTRY_VERIFY(filesIn(QFileInfo(first).path(), rows.first().videoName + QStringLiteral("_*.png")).isEmpty());
    const QVector<DecodedFrame> frames = decodeAll(first);
    QCOMPARE(secondsOf(frames), slotRange(MAX_FRAMES_PER_VIDEO));
    QVector<int> colours;
    for (int index = 0; index < MAX_FRAMES_PER_VIDEO; ++index)
        colours.append(index);
    QCOMPARE(indicesOf(frames), colours);
}

void TestScreenHistoryTracker::testLookupServesOpenSegmentAndRetriesHandedOverOne()
{
    auto tracker = makeTracker();
    captureFrames(*tracker, MAX_FRAMES_PER_VIDEO);
    const ScreenShotData last = allRows().first();
    // Frame 100 of the open segment comes from its recovery file.
    QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(last.videoName, 100)), 99);
    QTest::ignoreMessage(QtWarningMsg, "requested frame index is out of range");
    QVERIFY(tracker->getImageFromVideoFile(last.videoName, 101).isNull());

    capture(*tracker, 0);
    const QString path = segmentOf(last);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 30000);
    // Full path and bare name address the same frame.
    QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(path, 42)), 41);
    QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(last.videoName, 43)), 42);
    QVERIFY(tracker->getImageFromVideoFile(last.videoName, 0).isNull());
}

void TestScreenHistoryTracker::testLookupOfEmptySlotIsNull()
{
    const QString name = QStringLiteral("2030-03-13_09-00-00.mp4");
    const QString dir = dayDir(QDate(2030, 3, 13));
    QVERIFY(QDir().mkpath(dir));
    VideoComposer composer;
    QVERIFY(writeSegment(composer, indexedBatch(10, {4}), dir + QLatin1Char('/') + name));

    auto tracker = makeTracker();
    QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(name, 4)), 3);
    // Slot 5 lost its frame when the segment was written: nothing, not frame 6.
    QVERIFY(tracker->getImageFromVideoFile(name, 5).isNull());
    QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(name, 6)), 5);
}

void TestScreenHistoryTracker::testDayChangeAnnouncesNewApplicationOnce()
{
    m_now = QDateTime(QDate(2030, 3, 14), QTime(23, 59, 57));
    auto tracker = makeTracker();
    capture(*tracker, 0);
    capture(*tracker, 1);
    const QString oldSegment = allRows().first().videoName;

    QList<QPair<QString, QVariant>> events;
    connect(tracker.get(), &ScreenHistoryTracker::activeAppChanged, this,
            [&](const QString &app) { events.append({QStringLiteral("app"), app}); });
    connect(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged, this,
            [&](uint count) { events.append({QStringLiteral("count"), count}); });
    capture(*tracker, 2, m_env.uxtermPid(), 5);

    const QList<QPair<QString, QVariant>> expected{{QStringLiteral("app"), m_env.uxtermDesktop()},
                                                   {QStringLiteral("count"), 1u}};
    QCOMPARE(events, expected);
    const ScreenShotData row = allRows().first();
    QCOMPARE(row.frameIndexOfDay, 1u);
    QCOMPARE(row.frameIndexOfVideo, 1u);
    QCOMPARE(row.videoName.left(10), QStringLiteral("2030-03-15"));
    QCOMPARE(row.desktopFilePath, m_env.uxtermDesktop());

    // Yesterday's two frames went to the encoder under their old name.
    const QString oldPath = dayDir(QDate(2030, 3, 14)) + QLatin1Char('/') + oldSegment;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(oldPath), 30000);
    QCOMPARE(indicesOf(decodeAll(oldPath)), QVector<int>({0, 1}));
    QVERIFY(filesIn(dayDir(QDate(2030, 3, 15)), QStringLiteral("*.png")).contains(pngName(row.videoName, 1)));
}

void TestScreenHistoryTracker::testOneClockReadingPerCapture()
{
    // A clock that moves on a second at every reading, a second before midnight.
    QDateTime now(QDate(2030, 3, 14), QTime(23, 59, 59));
    bool ticking = false;
    ScreenHistoryTracker tracker([&] {
        const QDateTime reading = now;
        if (ticking)
            now = now.addSecs(1);
        return reading;
    });
    now = QDateTime(QDate(2030, 3, 14), QTime(23, 59, 59));
    QVERIFY(m_env.setNextFrame(0));
    ticking = true;
    Environment::runCapture(tracker);
    ticking = false;

    const ScreenShotData row = allRows().value(0);
    const QDateTime filed = QDateTime(QDate(2030, 3, 14), QTime(23, 59, 59));
    QCOMPARE(row.videoName, segmentNameAt(filed));
    QCOMPARE(row.realTime, filed.toSecsSinceEpoch());
    QVERIFY(QFileInfo::exists(dayDir(filed.date()) + QLatin1Char('/') + pngName(row.videoName, 1)));
}

void TestScreenHistoryTracker::testRestartContinuesTodaysNumbering()
{
    for (uint index = 1; index <= 250; ++index) {
        ScreenShotData row;
        row.videoName = QStringLiteral("2030-03-14_08-00-00.mp4");
        row.frameIndexOfVideo = (index - 1) % MAX_FRAMES_PER_VIDEO + 1;
        row.frameIndexOfDay = index;
        row.realTime = QDateTime(QDate(2030, 3, 14), QTime(8, 0, 0)).toSecsSinceEpoch() + index;
        row.desktopFilePath = m_env.xtermDesktop();
        row.ocrText = QStringLiteral("");
        QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(row));
    }
    auto tracker = makeTracker();
    QSignalSpy apps(tracker.get(), &ScreenHistoryTracker::activeAppChanged);
    capture(*tracker, 0);
    const ScreenShotData row = allRows().first();
    QCOMPARE(row.frameIndexOfDay, 251u);
    QCOMPARE(row.frameIndexOfVideo, 1u);
    QCOMPARE(apps.count(), 0);
}

void TestScreenHistoryTracker::testShutdownEncodesEveryBatch()
{
    auto tracker = makeTracker();
    captureFrames(*tracker, 2 * MAX_FRAMES_PER_VIDEO + 37);
    tracker.reset();

    QStringList segments;
    for (const ScreenShotData &row : rowsInOrder()) {
        if (!segments.contains(segmentOf(row)))
            segments.append(segmentOf(row));
    }
    QCOMPARE(segments.size(), 3);
    const QVector<int> counts{MAX_FRAMES_PER_VIDEO, MAX_FRAMES_PER_VIDEO, 37};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(secondsOf(decodeAll(segments.at(i))), slotRange(counts.at(i)));
    QVERIFY(filesIn(dayDir(m_now.date()), QStringLiteral("*.png")).isEmpty());
}

void TestScreenHistoryTracker::testRecoveryCopyHoldsTheFrameAtFastestLevel()
{
    auto tracker = makeTracker();
    const QImage frame = detailedBatch(1, Environment::frameSize()).first();
    m_now = m_now.addSecs(1);
    m_env.kwinControl().setActivePid(m_env.xtermPid());
    QVERIFY(m_env.kwinControl().setNextImage(frame, QImage::Format_RGB32));
    Environment::runCapture(*tracker);

    const ScreenShotData row = allRows().value(0);
    QFile file(dayDir(m_now.date()) + QLatin1Char('/') + pngName(row.videoName, 1));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    QCOMPARE(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32), frame);
    // The zlib stream of the first image chunk names its level in the top
    // two bits of its second byte: 0 for the fastest levels. Compressed
    // all the same, not stored.
    const int chunk = png.indexOf("IDAT");
    QVERIFY(chunk > 0 && chunk + 5 < png.size());
    QCOMPARE(quint8(png.at(chunk + 5)) >> 6, 0);
    QVERIFY(png.size() < frame.sizeInBytes() / 2);
}

// A frame's row promises its pixels after a crash: from the moment another
// thread can read the row, the recovery copy is complete on disk, and the
// OCR request carries the bytes the file holds.
void TestScreenHistoryTracker::testRowIsReadableOnlyOnceTheRecoveryCopyIsWritten()
{
    auto tracker = makeTracker();
    const QImage frame = detailedBatch(1, Environment::frameSize()).first();
    m_now = m_now.addSecs(1);
    const QString pngPath = dayDir(m_now.date()) + QLatin1Char('/')
                          + pngName(m_now.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4"), 1);
    m_env.kwinControl().setActivePid(m_env.xtermPid());
    QVERIFY(m_env.kwinControl().setNextImage(frame, QImage::Format_RGB32));
    QByteArray requested;
    bool fileHeldRequest = false;
    const QMetaObject::Connection ocr = connect(
        AIAbilityProvider::getInstance(), &AIAbilityProvider::requestScreenshotOCRPngData, this,
        [&](const QByteArray &png, ScreenShotData &) {
            requested = png;
            QFile file(pngPath);
            fileHeldRequest = file.open(QIODevice::ReadOnly) && file.readAll() == png;
        },
        Qt::DirectConnection);

    // The file's size at every reading that found the row; a slow embedding
    // keeps the capture busy long after the copy, so a row stored before
    // its copy would be read for as long as the copy takes.
    embeddingstandin::setCallDurationMs(300);
    std::atomic<bool> captured{false};
    QVector<qint64> sizesWithRow;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        bool last = false;
        while (!last) {
            last = captured;
            if (!allRows().isEmpty())
                sizesWithRow.append(QFileInfo::exists(pngPath) ? QFileInfo(pngPath).size() : -1);
        }
    }));
    reader->start();
    Environment::runCapture(*tracker);
    captured = true;
    QVERIFY(reader->wait(60000));
    embeddingstandin::setCallDurationMs(0);
    disconnect(ocr);

    QCOMPARE(allRows().size(), 1);
    QVERIFY(!sizesWithRow.isEmpty());
    const qint64 written = QFileInfo(pngPath).size();
    QVERIFY(written > 0);
    for (const qint64 size : qAsConst(sizesWithRow))
        QCOMPARE(size, written);
    QVERIFY(fileHeldRequest);
    QCOMPARE(QImage::fromData(requested, "PNG"), frame);
}

void TestScreenHistoryTracker::testRecoveryCopyIsOnDiskBeforeItsRow()
{
    auto tracker = makeTracker();
    capture(*tracker, 0);
    syncedCopies.clear();
    rowsAtCopySync.clear();
    setSyncObserverForTesting(recordCopySync);
    capture(*tracker, 1);
    capture(*tracker, 2);
    setSyncObserverForTesting(nullptr);

    // A power cut at any moment leaves no row whose copy is not on the disk.
    const QString name = allRows().first().videoName;
    QCOMPARE(allRows().size(), 3);
    QCOMPARE(syncedCopies, QStringList({dayDir(m_now.date()) + QLatin1Char('/') + pngName(name, 2),
                                        dayDir(m_now.date()) + QLatin1Char('/') + pngName(name, 3)}));
    QCOMPARE(rowsAtCopySync, QVector<int>({1, 2}));
}

void TestScreenHistoryTracker::testFailedRecoveryCopyKeepsFrameInMemory()
{
    auto tracker = makeTracker();
    capture(*tracker, 0);
    const ScreenShotData first = allRows().first();
    // A directory where the second frame's file belongs: the write fails.
    const QString blocked = dayDir(m_now.date()) + QLatin1Char('/') + pngName(first.videoName, 2);
    QVERIFY(QDir().mkpath(blocked));
    capture(*tracker, 1);
    capture(*tracker, 2);
    QCOMPARE(allRows().size(), 3);
    QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(first.videoName, 2)), 1);
    tracker.reset();
    QCOMPARE(indicesOf(decodeAll(segmentOf(first))), QVector<int>({0, 1, 2}));
}

void TestScreenHistoryTracker::testFrameWithoutDayDirectoryIsDropped_data()
{
    QTest::addColumn<bool>("afterDayChange");
    QTest::newRow("first frame of the run") << false;
    QTest::newRow("first frame of a new day, another application") << true;
}

void TestScreenHistoryTracker::testFrameWithoutDayDirectoryIsDropped()
{
    QFETCH(bool, afterDayChange);
    m_now = QDateTime(QDate(2030, 3, 14), QTime(23, 59, 50));
    auto tracker = makeTracker();
    QSignalSpy apps(tracker.get(), &ScreenHistoryTracker::activeAppChanged);
    QSignalSpy counted(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged);
    uint pid = 0;
    QString blocked = m_root + QStringLiteral("2030-03");
    if (afterDayChange) {
        capture(*tracker, 0);
        apps.clear();
        counted.clear();
        m_now = QDateTime(QDate(2030, 3, 15), QTime(0, 0, 0));
        pid = m_env.uxtermPid();
        blocked = dayDir(QDate(2030, 3, 15));
    }
    // A file where the directory belongs.
    QVERIFY(QDir().mkpath(QFileInfo(blocked).path()));
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    capture(*tracker, 1, pid);
    capture(*tracker, 2, pid);
    // Nothing of the dropped frames reaches the timeline.
    QCOMPARE(apps.count(), 0);
    QCOMPARE(counted.count(), 0);
    QCOMPARE(allRows().size(), afterDayChange ? 1 : 0);

    QVERIFY(QFile::remove(blocker.fileName()));
    capture(*tracker, 3, pid);
    QCOMPARE(apps.count(), 1);
    QCOMPARE(apps.first().first().toString(), afterDayChange ? m_env.uxtermDesktop() : m_env.xtermDesktop());
    QCOMPARE(counted.count(), 1);
    QCOMPARE(allRows().first().frameIndexOfVideo, 1u);
    QCOMPARE(allRows().first().frameIndexOfDay, 1u);
}

void TestScreenHistoryTracker::testSegmentNameNeverReused_data()
{
    QTest::addColumn<QTime>("captureTime");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("segment file") << QTime(10, 0, 1) << QStringList{"2030-03-14_10-00-01.mp4"} << QTime(10, 0, 2);
    QTest::newRow("recovery files and an interrupted write")
        << QTime(10, 0, 1) << QStringList{"2030-03-14_10-00-01.mp4_001.png", "2030-03-14_10-00-02.mp4.part.mp4"}
        << QTime(10, 0, 3);
    QTest::newRow("never into the next day") << QTime(23, 59, 59) << QStringList{"2030-03-14_23-59-59.mp4"}
                                             << QTime(23, 59, 58);
}

void TestScreenHistoryTracker::testSegmentNameNeverReused()
{
    QFETCH(QTime, captureTime);
    QFETCH(QStringList, existing);
    QFETCH(QTime, expected);
    m_now = QDateTime(m_now.date(), captureTime).addSecs(-1);
    // Made after the start-up recovery, which would settle them.
    auto tracker = makeTracker();
    const QString dir = dayDir(m_now.date());
    QVERIFY(QDir().mkpath(dir));
    for (const QString &name : existing) {
        QFile file(dir + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    capture(*tracker, 0);
    QCOMPARE(allRows().first().videoName, segmentNameAt(QDateTime(m_now.date(), expected)));
}

void TestScreenHistoryTracker::testStartupRecoveryEncodesEveryDayWithLeftovers()
{
    const QString older = dayDir(QDate(2030, 3, 12));
    const QString newest = dayDir(QDate(2030, 3, 13));
    const QString olderName = QStringLiteral("2030-03-12_09-00-00.mp4");
    const QString newestName = QStringLiteral("2030-03-13_22-00-00.mp4");
    QVERIFY(QDir().mkpath(older));
    QVERIFY(QDir().mkpath(newest));
    for (int index = 1; index <= 37; ++index) {
        QVERIFY(solidImage(indexColour(index - 1), frameSize).save(newest + QLatin1Char('/') + pngName(newestName, index)));
        storeRow(newestName, uint(index));
    }
    for (int index = 1; index <= 5; ++index) {
        QVERIFY(solidImage(indexColour(index + 10), frameSize).save(older + QLatin1Char('/') + pngName(olderName, index)));
        storeRow(olderName, uint(index));
    }
    // A day whose only leftover is the copy of a trim that a crash stopped.
    const QString trimmedDay = dayDir(QDate(2030, 3, 11));
    const QString trimCopy = trimmedDay + QStringLiteral("/2030-03-11_09-00-00.mp4.pending.mp4");
    QVERIFY(QDir().mkpath(trimmedDay));
    VideoComposer composer;
    QVERIFY(writeSegment(composer, indexedBatch(3), trimCopy));

    auto tracker = makeTracker();
    QVERIFY(!QFileInfo::exists(trimCopy));
    QCOMPARE(secondsOf(decodeAll(newest + QLatin1Char('/') + newestName)), slotRange(37));
    QCOMPARE(indicesOf(decodeAll(older + QLatin1Char('/') + olderName)), QVector<int>({11, 12, 13, 14, 15}));
    QVERIFY(filesIn(newest, QStringLiteral("*.png")).isEmpty());
    QVERIFY(filesIn(older, QStringLiteral("*.png")).isEmpty());
}

void TestScreenHistoryTracker::testStartupRecoveryDropsCopiesWithoutRows()
{
    // Segment A: copies of frames 1-5, the row of frame 4 deleted. Segment B:
    // the one copy of a deleted frame, which could not be removed with it.
    const QString day = dayDir(QDate(2030, 3, 13));
    const QString segmentA = QStringLiteral("2030-03-13_09-00-00.mp4");
    const QString segmentB = QStringLiteral("2030-03-13_09-10-00.mp4");
    QVERIFY(QDir().mkpath(day));
    for (int index = 1; index <= 5; ++index) {
        QVERIFY(solidImage(indexColour(index - 1), frameSize).save(day + QLatin1Char('/') + pngName(segmentA, index)));
        if (index != 4)
            storeRow(segmentA, uint(index));
    }
    QVERIFY(solidImage(indexColour(40), frameSize).save(day + QLatin1Char('/') + pngName(segmentB, 1)));

    auto tracker = makeTracker();
    QCOMPARE(secondsOf(decodeAll(day + QLatin1Char('/') + segmentA)), slotRange(5, {3}));
    QCOMPARE(indicesOf(decodeAll(day + QLatin1Char('/') + segmentA)), QVector<int>({0, 1, 2, 4}));
    QVERIFY(tracker->getImageFromVideoFile(segmentA, 4).isNull());
    QCOMPARE(filesIn(day, QStringLiteral("*")), QStringList({segmentA}));
    QCOMPARE(allRows().size(), 4);
}

void TestScreenHistoryTracker::testStartupRecoveryKeepsCopiesTheIndexCannotAnswerFor_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QVector<int>>("framesWithRows");
    QTest::addColumn<bool>("indexAnswers");
    QTest::newRow("locked past the busy timeout") << "locked" << QVector<int>({1, 2, 3}) << false;
    QTest::newRow("not a database") << "garbage" << QVector<int>({1, 2, 3}) << false;
    QTest::newRow("truncated file") << "truncated" << QVector<int>({1, 2, 3}) << false;
    QTest::newRow("a row absent") << "none" << QVector<int>({1, 3}) << true;
}

void TestScreenHistoryTracker::testStartupRecoveryKeepsCopiesTheIndexCannotAnswerFor()
{
    QFETCH(QString, fault);
    QFETCH(QVector<int>, framesWithRows);
    QFETCH(bool, indexAnswers);

    // Three copies that a crash left, of frames 1-3 of one segment.
    const QString day = dayDir(QDate(2030, 3, 13));
    const QString segment = QStringLiteral("2030-03-13_09-00-00.mp4");
    QVERIFY(QDir().mkpath(day));
    QStringList copies;
    for (int index = 1; index <= 3; ++index) {
        copies.append(pngName(segment, index));
        QVERIFY(solidImage(indexColour(index - 1), frameSize).save(day + QLatin1Char('/') + copies.last()));
    }
    // Written through a frame index of the test's own, so that the
    // tracker's is a fresh connection, as at a real start.
    const QString monthFile = frameIndexDirectoryPath() + QStringLiteral("2030-03.db");
    {
        OcrScreenshotDatabase index(frameIndexDirectoryPath());
        for (int frame : framesWithRows) {
            const QDateTime time = QDateTime(QDate(2030, 3, 13), QTime(9, 0, 0)).addSecs(frame - 1);
            QVERIFY(index.saveScreenshotData({segment, uint(frame), QString(), uint(frame), time.toSecsSinceEpoch(),
                                              m_env.xtermDesktop(), QStringLiteral("")}));
        }
    }
    QFile file(monthFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray intact = file.readAll();
    file.close();
    const auto overwrite = [&](const QByteArray &bytes) {
        // In place, as a damaged disk or another program leaves it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
    };
    QByteArray broken = intact;
    if (fault == QLatin1String("garbage"))
        broken = QByteArray(intact.size(), 'g');
    else if (fault == QLatin1String("truncated"))
        broken = intact.left(intact.size() / 2);
    if (broken != intact)
        overwrite(broken);
    // Another connection holds the file's exclusive lock while the tracker
    // starts. Taken last: closing any descriptor of the file drops the
    // process's locks on it.
    std::unique_ptr<SQLite3Connection> holder;
    if (fault == QLatin1String("locked")) {
        holder = std::make_unique<SQLite3Connection>(monthFile.toUtf8(), false);
        QVERIFY(executeSql(holder->db, "BEGIN EXCLUSIVE;", nullptr));
    }

    MessageRecorder messages;
    auto tracker = makeTracker();
    const QString kept = QStringLiteral("Recovery copies kept unencoded, the frame index cannot say whether their "
                                        "frames have rows: ")
                       + monthFile + QStringLiteral(": ");
    if (indexAnswers) {
        QCOMPARE(messages.countStartingWith(QtWarningMsg, kept), 0);
        QCOMPARE(filesIn(day, QStringLiteral("*")), QStringList({segment}));
        QCOMPARE(indicesOf(decodeAll(day + QLatin1Char('/') + segment)), QVector<int>({0, 2}));
        QCOMPARE(allRows().size(), 2);
        return;
    }
    // Every copy stays, unencoded; the index is left as it was; one line
    // says why.
    QCOMPARE(filesIn(day, QStringLiteral("*")), copies);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), broken);
    file.close();
    QCOMPARE(messages.countStartingWith(QtWarningMsg, kept), 1);
    if (fault == QLatin1String("locked"))
        QCOMPARE(messages.count(QtWarningMsg, kept + QStringLiteral("database is locked (5)")), 1);

    // The next start that can read the index encodes them all.
    tracker.reset();
    if (holder)
        QVERIFY(executeSql(holder->db, "COMMIT;", nullptr));
    if (broken != intact)
        overwrite(intact);
    QCOMPARE(allRows().size(), 3);
    tracker = makeTracker();
    QCOMPARE(filesIn(day, QStringLiteral("*")), QStringList({segment}));
    QCOMPARE(indicesOf(decodeAll(day + QLatin1Char('/') + segment)), QVector<int>({0, 1, 2}));
    QCOMPARE(allRows().size(), 3);
}

void TestScreenHistoryTracker::testKilledRecordingLosesNoFiledFrame()
{
    QProcess child;
    QVERIFY(killfixture::startRecorder(child, recordMode, m_env.xtermPid()));
    // Past one full batch, so that a segment is being encoded or written.
    const uint filed = killfixture::readCountsUntil(child, [](uint count) { return count >= 160; }, 120000);
    killfixture::kill(child);
    QVERIFY2(filed >= 160, "the child did not record");
    // Segments take the screen's size, the open one's copies the frames'.
    killfixture::verifyEveryRowKeepsItsPixels(filed, QSize());
}

void TestScreenHistoryTracker::verifyDay(const QMap<int, int> &kept)
{
    DatabaseManager *index = DatabaseManager::getInstance();
    const QString day = runBase.date().toString(QStringLiteral("yyyy-MM-dd"));
    QVector<ScreenShotData> rows = allRows();
    std::sort(rows.begin(), rows.end(),
              [](const ScreenShotData &a, const ScreenShotData &b) { return a.realTime < b.realTime; });
    QSet<int> rowTimes;
    QVector<uint> numbers;
    int misnumbered = 0;
    for (int rank = 0; rank < rows.size(); ++rank) {
        rowTimes.insert(int(rows.at(rank).realTime - runBase.toSecsSinceEpoch()));
        numbers.append(rows.at(rank).frameIndexOfDay);
        misnumbered += rows.at(rank).frameIndexOfDay != uint(rank + 1);
    }
    std::sort(numbers.begin(), numbers.end());
    QVector<uint> expectedNumbers;
    for (uint number = 1; number <= uint(kept.size()); ++number)
        expectedNumbers.append(number);

    int framesOnDisk = 0;
    for (const QString &segment : QDir(dayDir(runBase.date())).entryList({QStringLiteral("*.mp4")}, QDir::Files))
        framesOnDisk += decodeAll(dayDir(runBase.date()) + QLatin1Char('/') + segment).size();
    const QStringList copies = QDir(dayDir(runBase.date())).entryList({QStringLiteral("*.png")}, QDir::Files);

    ScreenHistoryTracker lookup([] { return runBase.addSecs(1000); });
    QStringList wrongPositions;
    for (uint position = 1; position <= uint(kept.size()); ++position) {
        const ScreenShotData row = index->getScreenShotDataOfDay(day, position);
        const int at = int(row.realTime - runBase.toSecsSinceEpoch());
        const QImage image = lookup.getImageFromVideoFile(row.videoName, row.frameIndexOfVideo);
        if (row.videoName.isEmpty() || !kept.contains(at) || indexOfImage(image) != kept.value(at))
            wrongPositions.append(QString::number(position));
    }
    // A hit's position on the timeline is its day number.
    int hitsElsewhere = 0;
    for (const ScreenShotData &hit : rows)
        hitsElsewhere += index->getScreenShotDataOfDay(day, hit.frameIndexOfDay).realTime != hit.realTime;
    qInfo("frames kept %d, rows %d, frames on disk %d, copies left %d, misnumbered %d, timeline positions "
          "serving another frame or none %d, search hits jumping elsewhere %d",
          kept.size(), rows.size(), framesOnDisk, int(copies.size()), misnumbered, int(wrongPositions.size()),
          hitsElsewhere);

    const QList<int> keptTimes = kept.keys();
    QCOMPARE(rowTimes, QSet<int>(keptTimes.begin(), keptTimes.end()));
    QCOMPARE(rows.size(), kept.size());
    QCOMPARE(numbers, expectedNumbers);
    // Every frame on disk is a kept frame's: none lies in a segment without
    // its row, and no copy is left over.
    QCOMPARE(framesOnDisk, kept.size());
    QCOMPARE(copies, QStringList());
    QCOMPARE(wrongPositions, QStringList());
    QCOMPARE(hitsElsewhere, 0);
}

void TestScreenHistoryTracker::testEveryKeptFrameHasItsRowAndNumber_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("phase");
    QTest::newRow("locked at start, released once up") << "locked" << "start";
    QTest::newRow("locked through a run") << "locked" << "run";
    QTest::newRow("locked from the middle of a run") << "locked" << "middle";
    QTest::newRow("not a database, then repaired") << "garbage" << "run";
    QTest::newRow("not a database from the middle of a run") << "garbage" << "middle";
    QTest::newRow("truncated, then repaired") << "truncated" << "run";
}

void TestScreenHistoryTracker::testEveryKeptFrameHasItsRowAndNumber()
{
    QFETCH(QString, fault);
    QFETCH(QString, phase);
    // Every run is a child process, so that each start opens its own
    // connections, as a real start does; this process holds or damages the
    // month file between and during the runs.
    // Seconds after the base -> colour of each frame kept.
    QMap<int, int> kept;
    int colour = 0;
    const auto capture = [&](ScriptedRun &run, int seconds, bool keeps) {
        QVERIFY(run.capture(seconds, colour));
        if (keeps)
            kept.insert(seconds, colour);
        ++colour;
    };

    ScriptedRun first;
    QVERIFY(first.start(m_env.xtermPid()));
    for (int second = 1; second <= 5; ++second)
        capture(first, second, true);
    first.finish();

    MonthFileFault damage(fault);
    if (phase != QLatin1String("middle"))
        QVERIFY(damage.apply());
    ScriptedRun second;
    QVERIFY(second.start(m_env.xtermPid()));
    if (phase == QLatin1String("start")) {
        QVERIFY(damage.repair());
    } else if (phase == QLatin1String("middle")) {
        capture(second, 101, true);
        QVERIFY(damage.apply());
    }
    const bool faultStays = phase != QLatin1String("start");
    const int faultFrom = second.captureMs.size();
    for (int at = 102; at <= 104; ++at)
        capture(second, at, !faultStays);
    const QVector<qint64> faultCaptures = second.captureMs.mid(faultFrom);
    QVERIFY(damage.repair());
    capture(second, 111, true);
    capture(second, 112, true);
    const QString secondLog = second.finish();
    QStringList faultTimes;
    for (qint64 ms : faultCaptures)
        faultTimes.append(QString::number(ms));
    qInfo("second run: start %lld ms, captures with the fault %s ms", second.startMs,
          qPrintable(faultTimes.join(QLatin1Char(' '))));

    ScriptedRun third;
    QVERIFY(third.start(m_env.xtermPid()));
    capture(third, 201, true);
    capture(third, 202, true);
    third.finish();
    verifyDay(kept);

    // A deletion from +50 s on leaves run 1's frames; the next one goes on
    // from them, and no file of the range stays.
    ScriptedRun fourth;
    QVERIFY(fourth.start(m_env.xtermPid()));
    QVERIFY(fourth.send("delete 50 300"));
    for (auto it = kept.begin(); it != kept.end();)
        it = it.key() >= 50 ? kept.erase(it) : it + 1;
    capture(fourth, 301, true);
    fourth.finish();
    QStringList leftInRange;
    for (const QString &entry : QDir(dayDir(runBase.date())).entryList(QDir::Files)) {
        const QDateTime begun = QDateTime::fromString(entry.left(19), QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
        const qint64 at = runBase.secsTo(begun);
        if (at >= 50 && at <= 300)
            leftInRange.append(entry);
    }
    qInfo("after the deletion: files of the range left %d", int(leftInRange.size()));
    verifyDay(kept);
    QCOMPARE(leftInRange, QStringList());
    // One line said why frames were not kept, for as long as that lasted.
    if (faultStays)
        QCOMPARE(secondLog.count(QStringLiteral("Frames are not kept: ")), 1);
}

void TestScreenHistoryTracker::testRangeTrimsFirstSegmentAndDropsLaterOnes()
{
    // Segment A: 100 frames two hours ago. Segment B: frames 1-70 before the
    // last hour, 71-100 inside it. Segment C: open, 10 frames.
    m_now = QDateTime(QDate(2030, 3, 14), QTime(8, 0, 0));
    auto tracker = makeTracker();
    captureFrames(*tracker, MAX_FRAMES_PER_VIDEO);
    const QString segmentA = segmentOf(allRows().first());
    captureFrames(*tracker, 70);
    m_now = QDateTime(QDate(2030, 3, 14), QTime(9, 40, 0));
    captureFrames(*tracker, 30, 70);
    const ScreenShotData firstInRange = rowsInOrder().at(170);
    const QString segmentB = segmentOf(firstInRange);
    QCOMPARE(firstInRange.frameIndexOfVideo, 71u);
    captureFrames(*tracker, 10);
    const QString segmentC = segmentOf(allRows().first());
    QCOMPARE(allRows().first().frameIndexOfVideo, 10u);

    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 30, 0));
    QVERIFY(tracker->deleteScreenShotData(TimeRange::LastHour));

    QCOMPARE(secondsOf(decodeAll(segmentA)), slotRange(MAX_FRAMES_PER_VIDEO));
    QCOMPARE(secondsOf(decodeAll(segmentB)), slotRange(70));
    QVERIFY(!QFileInfo::exists(segmentC));
    QVERIFY(filesIn(dayDir(m_now.date()), QStringLiteral("*.png")).isEmpty());

    // The day goes on from the first deleted frame, in a new segment.
    capture(*tracker, 5);
    const ScreenShotData next = allRows().first();
    QCOMPARE(next.frameIndexOfDay, firstInRange.frameIndexOfDay);
    QCOMPARE(next.frameIndexOfVideo, 1u);
    tracker.reset();
    QVERIFY(!QFileInfo::exists(segmentC));
}

void TestScreenHistoryTracker::testRangeInsideOpenSegmentEncodesEarlierFrames()
{
    m_now = QDateTime(QDate(2030, 3, 14), QTime(9, 0, 0));
    auto tracker = makeTracker();
    captureFrames(*tracker, 6);
    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 10, 0));
    captureFrames(*tracker, 4, 6);
    const ScreenShotData open = allRows().first();

    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 30, 0));
    QVERIFY(tracker->deleteScreenShotData(TimeRange::LastHour));
    const QString path = segmentOf(open);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 30000);
    QCOMPARE(indicesOf(decodeAll(path)), QVector<int>({0, 1, 2, 3, 4, 5}));
    QTRY_VERIFY(filesIn(dayDir(m_now.date()), QStringLiteral("*.png")).isEmpty());

    capture(*tracker, 20);
    QCOMPARE(allRows().first().frameIndexOfDay, 7u);
    QCOMPARE(allRows().first().frameIndexOfVideo, 1u);
}

void TestScreenHistoryTracker::testRangeWithoutFramesChangesNothing()
{
    m_now = QDateTime(QDate(2030, 3, 14), QTime(6, 0, 0));
    auto tracker = makeTracker();
    captureFrames(*tracker, 3);
    const ScreenShotData open = allRows().first();
    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 0, 0));
    QVERIFY(tracker->deleteScreenShotData(TimeRange::LastHour));
    capture(*tracker, 3);
    QCOMPARE(allRows().first().videoName, open.videoName);
    QCOMPARE(allRows().first().frameIndexOfVideo, 4u);
}

void TestScreenHistoryTracker::testRangeRemovesItsFilesWithoutRows_data()
{
    QTest::addColumn<bool>("rowsInRange");
    QTest::newRow("beside frames with rows") << true;
    QTest::newRow("no row in the range") << false;
}

void TestScreenHistoryTracker::testRangeRemovesItsFilesWithoutRows()
{
    QFETCH(bool, rowsInRange);
    // Frames filed before the range (with rows), and, as runs that could
    // not store rows have left them: a segment before the range and one
    // inside it, and a recovery copy inside it, none with a row.
    m_now = QDateTime(QDate(2030, 3, 14), QTime(9, 0, 0));
    auto tracker = makeTracker();
    captureFrames(*tracker, 3);
    const QString kept = segmentOf(allRows().first());
    if (rowsInRange) {
        m_now = QDateTime(QDate(2030, 3, 14), QTime(9, 58, 0));
        captureFrames(*tracker, 2, 3);
    }
    const QString day = dayDir(m_now.date());
    const QString before = day + QStringLiteral("/2030-03-14_08-00-00.mp4");
    const QString inside = day + QStringLiteral("/2030-03-14_09-50-00.mp4");
    const QString copy = day + QLatin1Char('/') + pngName(QStringLiteral("2030-03-14_09-55-00.mp4"), 1);
    VideoComposer composer;
    QVERIFY(writeSegment(composer, indexedBatch(3), before));
    QVERIFY(writeSegment(composer, indexedBatch(4), inside));
    QVERIFY(solidImage(indexColour(7), frameSize).save(copy));

    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 30, 0));
    QVERIFY(tracker->deleteScreenShotData(TimeRange::LastHour));
    QVERIFY(!QFileInfo::exists(inside));
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(indicesOf(decodeAll(before)), QVector<int>({0, 1, 2}));
    tracker.reset();
    QCOMPARE(indicesOf(decodeAll(kept)), QVector<int>({0, 1, 2}));
    QCOMPARE(filesIn(day, QStringLiteral("*")), QStringList({QFileInfo(before).fileName(), QFileInfo(kept).fileName()}));
}

void TestScreenHistoryTracker::testUnknownRangeIsRefused()
{
    auto tracker = makeTracker();
    captureFrames(*tracker, 2);
    QVERIFY(!tracker->deleteScreenShotData(TimeRange(5)));
    QCOMPARE(filesIn(dayDir(m_now.date()), QStringLiteral("*.png")).size(), 2);
}

void TestScreenHistoryTracker::testDeleteAllResetsDayAndBackInTime()
{
    auto tracker = makeTracker();
    captureFrames(*tracker, MAX_FRAMES_PER_VIDEO + 5);
    QSignalSpy timeTravel(tracker.get(), &ScreenHistoryTracker::backInTimeDetected);
    m_now = m_now.addSecs(-600);
    capture(*tracker, 50, 0, 0);
    QCOMPARE(timeTravel.count(), 1);

    QVERIFY(tracker->deleteScreenShotData(TimeRange::All));
    QVERIFY(QFileInfo::exists(m_root));
    QVERIFY(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    DatabaseManager::getInstance()->deleteUserData(DatabaseManager::DeletionSpan{0, LONG_MAX});
    QSignalSpy apps(tracker.get(), &ScreenHistoryTracker::activeAppChanged);
    capture(*tracker, 51);
    QCOMPARE(timeTravel.count(), 1);
    QCOMPARE(apps.count(), 1);
    const ScreenShotData row = allRows().first();
    QCOMPARE(row.frameIndexOfDay, 1u);
    QCOMPARE(row.frameIndexOfVideo, 1u);
}

void TestScreenHistoryTracker::testDeleteDataAtDate_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("message");
    QTest::newRow("stored day") << "2030-03-12" << true << "";
    QTest::newRow("not a date") << "2030-02-30" << false << "";
    QTest::newRow("day without directory") << "2030-03-11" << false << "Date directory does not exist:";
}

void TestScreenHistoryTracker::testDeleteDataAtDate()
{
    QFETCH(QString, day);
    QFETCH(bool, removed);
    QFETCH(QString, message);
    const QString kept = dayDir(QDate(2030, 3, 12));
    QVERIFY(QDir().mkpath(kept));
    QFile file(kept + QStringLiteral("/2030-03-12_09-00-00.mp4"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    auto tracker = makeTracker();
    if (!message.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(message)));
    tracker->deleteDataAtDate(day);
    QCOMPARE(QFileInfo::exists(kept), !removed);
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("2030-03")));
}

void TestScreenHistoryTracker::testDayDeletionWaitsOnlyForThatDaysBatch_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("waits");
    QTest::newRow("an older day") << "2030-03-13" << false;
    QTest::newRow("the day of the queued batch") << "2030-03-14" << true;
}

void TestScreenHistoryTracker::testDayDeletionWaitsOnlyForThatDaysBatch()
{
    QFETCH(QString, day);
    QFETCH(bool, waits);
    const QString older = dayDir(QDate(2030, 3, 13));
    QVERIFY(QDir().mkpath(older));
    QFile(older + QStringLiteral("/2030-03-13_09-00-00.mp4")).open(QIODevice::WriteOnly);

    encoderHeld = false;
    encoderReleased = false;
    encoderResumed = false;
    // A deletion that waits is let through by the cap; one that does not
    // returns while the encoder is still held.
    holdCapMs = waits ? 1000 : 20000;
    VideoComposer::setPacketReceiverForTesting(&holdFirstPacket);
    m_now = QDateTime(QDate(2030, 3, 14), QTime(23, 59, 57));
    auto tracker = makeTracker();
    captureFrames(*tracker, 2);
    const QString queued = segmentOf(allRows().first());
    // The first frame of the next day hands the day's batch to the encoder.
    captureFrames(*tracker, 2, 2);
    QTRY_VERIFY_WITH_TIMEOUT(encoderHeld, 10000);

    tracker->deleteDataAtDate(day);
    const bool returnedWhileHeld = !encoderResumed;
    encoderReleased = true;
    if (waits) {
        QVERIFY(!returnedWhileHeld);
        // Written before its day went, so it does not come back either.
        QVERIFY(!QFileInfo::exists(dayDir(QDate(2030, 3, 14))));
        tracker.reset();
        QVERIFY(!QFileInfo::exists(queued));
    } else {
        QVERIFY(returnedWhileHeld);
        QVERIFY(!QFileInfo::exists(older));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(queued), 30000);
    }
    VideoComposer::setPacketReceiverForTesting(nullptr);
}

void TestScreenHistoryTracker::testLookupAfterDeletionServesNoDeletedFrame_data()
{
    QTest::addColumn<QString>("deletion");
    QTest::newRow("trim to 70 frames") << "trim";
    QTest::newRow("delete all") << "all";
    QTest::newRow("delete the day") << "day";
}

void TestScreenHistoryTracker::testLookupAfterDeletionServesNoDeletedFrame()
{
    QFETCH(QString, deletion);
    const QDateTime start(QDate(2030, 3, 14), QTime(9, 0, 0));
    const QString name = segmentNameAt(start);
    QVERIFY(QDir().mkpath(dayDir(start.date())));
    VideoComposer composer;
    QVERIFY(writeSegment(composer, indexedBatch(MAX_FRAMES_PER_VIDEO), dayDir(start.date()) + QLatin1Char('/') + name));
    for (uint index = 1; index <= uint(MAX_FRAMES_PER_VIDEO); ++index) {
        ScreenShotData row;
        row.videoName = name;
        row.frameIndexOfVideo = index;
        row.frameIndexOfDay = index;
        row.realTime = start.toSecsSinceEpoch() + index - 1;
        row.desktopFilePath = m_env.xtermDesktop();
        row.ocrText = QStringLiteral("");
        QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(row));
    }
    auto tracker = makeTracker();
    // Decoded once, so the lookup holds it.
    QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(name, 80)), 79);

    if (deletion == QLatin1String("trim")) {
        QVERIFY(tracker->deleteVideosWithinTime(start.toSecsSinceEpoch() + 70, m_now.toSecsSinceEpoch()));
    } else if (deletion == QLatin1String("all")) {
        QVERIFY(tracker->deleteScreenShotData(TimeRange::All));
    } else {
        tracker->deleteDataAtDate(start.date().toString(QStringLiteral("yyyy-MM-dd")));
    }
    QVERIFY(tracker->getImageFromVideoFile(name, 80).isNull());
    if (deletion == QLatin1String("trim"))
        QCOMPARE(indexOfImage(tracker->getImageFromVideoFile(name, 70)), 69);
}

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], recordMode) == 0)
        return recordUntilKilled(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], scriptedMode) == 0)
        return scriptedRun(argc, argv);
    QGuiApplication application(argc, argv);
    TestScreenHistoryTracker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenhistorytracker.moc"
