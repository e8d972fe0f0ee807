// The controller as the program builds it, in this process: the real
// capture engine against the window-manager and screen-saver stand-ins, the
// real settings service, frame index and storage, the real QML in a real
// window. Each test builds its own controller over a history it prepared
// and checks what a signal from outside or from the user's controls does.

#include "customtitlebar.h"
#include "databasemanager.h"
#include "kwincontrol.h"
#include "lumentracbackend.h"
#include "messagerecorder.h"
#include "screensavercontrol.h"
#include "sharedtypes.h"
#include "standinprocess.h"
#include "storageroot.h"
#include "trayicon.h"
#include "videoinfo.h"

#include <QGSettings/qgsettings.h>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <memory>

namespace {

const qint64 GiB = qint64(1) << 30;
const QByteArray schema = QByteArrayLiteral("com.tavex.lumentrac");

QString dayDir(const QDate &date)
{
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    return screenshotRootPath() + day.left(7) + QLatin1Char('/') + day;
}

// A frame index row stamped with the given time.
bool saveRowAt(const QDateTime &time)
{
    ScreenShotData row;
    row.videoName = time.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
    row.frameIndexOfVideo = 1;
    row.frameIndexOfDay = 1;
    row.realTime = time.toSecsSinceEpoch();
    row.desktopFilePath = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
    row.ocrText = QStringLiteral("");
    return DatabaseManager::getInstance()->saveScreenShotData(row);
}

// A recorded day: a frame index row and a segment of that size. Sizes count
// the bytes a file claims, so a sparse file stands for a large day without
// filling the disk.
bool writeDay(const QDate &date, qint64 bytes)
{
    if (!saveRowAt(QDateTime(date, QTime(9, 0))) || !QDir().mkpath(dayDir(date)))
        return false;
    QFile file(dayDir(date) + QStringLiteral("/segment.mp4"));
    return file.open(QIODevice::WriteOnly) && file.resize(bytes);
}

void clearHistory()
{
    QDir(screenshotRootPath()).removeRecursively();
    DatabaseManager::getInstance()->deleteUserData(DatabaseManager::DeletionSpan{0, LONG_MAX});
}

QQuickView *mainView()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *view = qobject_cast<QQuickView *>(window))
            return view;
    }
    return nullptr;
}

QString trayStartPauseText(LumentracBackend &backend)
{
    auto *tray = backend.findChild<TrayIcon *>();
    auto *entry = tray ? tray->findChild<QAction *>(QStringLiteral("tavex-ai-lumentrac_QAction_pause")) : nullptr;
    return entry ? entry->text() : QString();
}

const QString pauseText = QStringLiteral("Pause Memory");
const QString startText = QStringLiteral("Start Memorizing");

} // namespace

class TestLumentracBackend : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInProcess> m_kwin;
    std::unique_ptr<StandInProcess> m_screenSaver;
    KWinStandInControl m_kwinControl;
    std::unique_ptr<QGSettings> m_outside;

    bool recording() const { return m_outside->get(QStringLiteral("recordingMemory")).toBool(); }
    void setRecording(bool on) { m_outside->set(QStringLiteral("recordingMemory"), on); }
    // The newest stored frame lies a day ahead, so the clock stays behind
    // the history for the whole test.
    static void putHistoryAhead() { QVERIFY(saveRowAt(QDateTime::currentDateTime().addDays(1))); }

    // The user works in another program: the tracker never captures while
    // its own window has the focus.
    static void leaveWindow()
    {
        QQuickView *view = mainView();
        QVERIFY(view);
        view->hide();
        QTRY_VERIFY(!QGuiApplication::focusWindow());
    }

    // Captures the window manager was asked for during the wait.
    int capturesWithin(int ms)
    {
        const int before = m_kwinControl.screenshotCalls();
        QTest::qWait(ms);
        return m_kwinControl.screenshotCalls() - before;
    }

    // What the user sees of the switch: the tray entry, and captures
    // happening or not (an armed capture may still be on its way).
    void expectRecording(LumentracBackend &backend, bool on)
    {
        QTRY_COMPARE(trayStartPauseText(backend), on ? pauseText : startText);
        if (on) {
            const int before = m_kwinControl.screenshotCalls();
            QTRY_VERIFY_WITH_TIMEOUT(m_kwinControl.screenshotCalls() > before, 10000);
        } else {
            QTest::qWait(500);
            QCOMPARE(capturesWithin(2500), 0);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerSharedMetaTypes();
        qputenv("QML2_IMPORT_PATH", QByteArrayLiteral(LUMENTRAC_QML_IMPORT_DIR));
        m_kwin = std::make_unique<StandInProcess>(KWinStandInControl::executable(), KWinStandInControl::busName(),
                                                  QStringList{QStringLiteral("--scripted")});
        m_screenSaver = std::make_unique<StandInProcess>(ScreenSaverStandInControl::executable(),
                                                         ScreenSaverStandInControl::busName(),
                                                         QStringList{QStringLiteral("--scripted")});
        QVERIFY(m_kwin->start());
        QVERIFY(m_screenSaver->start());
        m_outside = std::make_unique<QGSettings>(schema);
    }

    void init()
    {
        m_kwinControl.reset();
        QImage frame(320, 180, QImage::Format_RGB32);
        frame.fill(Qt::darkCyan);
        QVERIFY(m_kwinControl.setNextImage(frame, QImage::Format_RGB32));
        clearHistory();
        m_outside->reset(QStringLiteral("recordingMemory"));
        m_outside->reset(QStringLiteral("enabled"));
        m_outside->reset(QStringLiteral("maxStorageSizeGb"));
        m_outside->reset(QStringLiteral("closeWindowOption"));
        // One second between captures keeps the waits short.
        m_outside->set(QStringLiteral("screenshotInterval"), 1u);
    }

    void cleanup() { clearHistory(); }

    void testRecordingSwitchFromOutsideDrivesCaptureAndTray()
    {
        LumentracBackend backend;
        leaveWindow();
        expectRecording(backend, false);
        setRecording(true);
        expectRecording(backend, true);
        setRecording(false);
        expectRecording(backend, false);
    }

    void testStorageLimitFromOutsideDeletesOldestDays()
    {
        const QDate today = QDate::currentDate();
        QVERIFY(writeDay(today.addDays(-3), 3 * GiB));
        QVERIFY(writeDay(today.addDays(-2), 2 * GiB));
        QVERIFY(writeDay(today.addDays(-1), 3 * GiB));
        // The stored limit (10 GB) leaves the history alone at start-up.
        LumentracBackend backend;
        QVERIFY(QFileInfo::exists(dayDir(today.addDays(-3))));

        // Without the oldest day the history is exactly at the new limit.
        m_outside->set(QStringLiteral("maxStorageSizeGb"), 5u);
        QTRY_VERIFY(!QFileInfo::exists(dayDir(today.addDays(-3))));
        QVERIFY(QFileInfo::exists(dayDir(today.addDays(-2))));
        QVERIFY(QFileInfo::exists(dayDir(today.addDays(-1))));
    }

    void testStoredLimitIsEnforcedAtStartUp()
    {
        const QDate today = QDate::currentDate();
        QVERIFY(writeDay(today.addDays(-2), 4 * GiB));
        QVERIFY(writeDay(today.addDays(-1), 4 * GiB));
        m_outside->set(QStringLiteral("maxStorageSizeGb"), 5u);
        LumentracBackend backend;
        QVERIFY(!QFileInfo::exists(dayDir(today.addDays(-2))));
        QVERIFY(QFileInfo::exists(dayDir(today.addDays(-1))));
    }

    void testClockBehindHistoryAtStartUpKeepsRecordingOff()
    {
        setRecording(true);
        putHistoryAhead();
        MessageRecorder messages;
        LumentracBackend backend;
        QVERIFY(!recording());
        QQuickView *view = mainView();
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(view->rootObject());
        QVERIFY(view->rootObject()->property("timeChangeTipVisible").toBool());
        leaveWindow();
        // The tracker was told "off" and never "on".
        QVERIFY(messages.contains(QtDebugMsg, QStringLiteral("ScreenHistoryTracker setRecordingMemory to false")));
        QVERIFY(!messages.contains(QtDebugMsg, QStringLiteral("ScreenHistoryTracker setRecordingMemory to true")));
        expectRecording(backend, false);
    }

    void testClockBehindShowsWindowBeforeTheTip()
    {
        LumentracBackend backend;
        auto *videoInfo = backend.findChild<VideoInfo *>();
        auto *tray = backend.findChild<TrayIcon *>();
        QVERIFY(videoInfo && tray);
        QQuickView *view = mainView();
        QVERIFY(view);
        view->hide();
        putHistoryAhead();

        bool visibleAtTip = false;
        bool recordingAtTip = true;
        connect(videoInfo, &VideoInfo::backInTimeDetected, this, [&] {
            visibleAtTip = view->isVisible();
            recordingAtTip = recording();
        });
        QSignalSpy tip(videoInfo, &VideoInfo::backInTimeDetected);
        QSignalSpy trayRecording(tray, &TrayIcon::uiClickStartMemoryBtn);
        // The QML start button after the clock went back.
        setRecording(true);
        QTRY_COMPARE(trayStartPauseText(backend), pauseText);
        emit videoInfo->startMemoryScreen();
        QCOMPARE(tip.count(), 1);
        QVERIFY(visibleAtTip);
        QVERIFY(!recordingAtTip);
        QCOMPARE(trayRecording.count(), 0);
        QTRY_COMPARE(trayStartPauseText(backend), startText);
    }

    void testIntervalAndCloseOptionReachTheirTargets()
    {
        LumentracBackend backend;
        MessageRecorder messages;
        m_outside->set(QStringLiteral("screenshotInterval"), 7u);
        QTRY_VERIFY(messages.contains(QtDebugMsg, QStringLiteral("ScreenHistoryTracker setScreenshotInterval to 7")));

        auto *titleBar = backend.findChild<CustomTitleBar *>();
        QVERIFY(titleBar);
        emit titleBar->closeWindowOptionChanged(QStringLiteral("exit"));
        QCOMPARE(m_outside->get(QStringLiteral("closeWindowOption")).toString(), QStringLiteral("exit"));
    }

    void testCloseRequestShowsWindowBeforeTheCloseDialog()
    {
        LumentracBackend backend;
        auto *videoInfo = backend.findChild<VideoInfo *>();
        QVERIFY(videoInfo);
        QQuickView *view = mainView();
        QVERIFY(view);
        view->hide();

        bool visibleAtDialog = false;
        connect(videoInfo, &VideoInfo::quitLumentrac, this, [&] { visibleAtDialog = view->isVisible(); });
        QSignalSpy dialog(videoInfo, &VideoInfo::quitLumentrac);
        QCloseEvent close;
        QCoreApplication::sendEvent(view, &close);
        QCOMPARE(dialog.count(), 1);
        QVERIFY(visibleAtDialog);
        QVERIFY(!close.isAccepted());
    }

    void testExitFromTheCloseDialogDoesNotAskAgain()
    {
        LumentracBackend backend;
        auto *videoInfo = backend.findChild<VideoInfo *>();
        auto *titleBar = backend.findChild<CustomTitleBar *>();
        QVERIFY(videoInfo);
        QVERIFY(titleBar);
        QQuickView *view = mainView();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QObject *root = view->rootObject();
        QVERIFY(root);

        QSignalSpy dialog(videoInfo, &VideoInfo::quitLumentrac);
        QSignalSpy exit(&backend, &LumentracBackend::programExit);
        // "Exit program" confirmed: the dialog has closed and asks the title
        // bar to end the program.
        QVERIFY(root->setProperty("closeBtnPopUpVisible", false));
        titleBar->closeTheWindow();
        QCoreApplication::processEvents();
        QCOMPARE(exit.count(), 1);
        QCOMPARE(dialog.count(), 0);
        QCOMPARE(root->property("closeBtnPopUpVisible").toBool(), false);
        // Gone at once, not raised again while the program ends.
        QVERIFY(!view->isVisible());
    }

    void testTrayStartAndPause_data()
    {
        QTest::addColumn<bool>("clockBehind");
        QTest::newRow("clock right") << false;
        QTest::newRow("clock behind") << true;
    }

    void testTrayStartAndPause()
    {
        QFETCH(bool, clockBehind);
        LumentracBackend backend;
        auto *tray = backend.findChild<TrayIcon *>();
        QVERIFY(tray);
        if (clockBehind)
            putHistoryAhead();
        QSignalSpy qmlFollows(tray, &TrayIcon::startMemory);
        leaveWindow();

        emit tray->trayiconRequestToStartMemory();
        QTRY_COMPARE(recording(), !clockBehind);
        QCOMPARE(m_outside->get(QStringLiteral("enabled")).toBool(), !clockBehind);
        QCOMPARE(qmlFollows.count(), clockBehind ? 0 : 1);
        expectRecording(backend, !clockBehind);
        if (clockBehind)
            return;

        emit tray->pauseMemory();
        QTRY_VERIFY(!recording());
        expectRecording(backend, false);
    }

    void testDeleteHistoryTurnsRecordingOn()
    {
        putHistoryAhead();
        QVERIFY(saveRowAt(QDateTime::currentDateTime().addDays(-1)));
        LumentracBackend backend;
        QVERIFY(!recording());
        auto *videoInfo = backend.findChild<VideoInfo *>();
        QVERIFY(videoInfo);
        MessageRecorder messages;
        emit videoInfo->deleteHistoryAndReMemory();
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("deleted all history as requested.")));
        QVERIFY(DatabaseManager::getInstance()->getOcrScreenShotData(SearchQuery()).isEmpty());
        QTRY_VERIFY(recording());
        QTRY_COMPARE(trayStartPauseText(backend), pauseText);
    }

    void testAdjustTimePollsUntilTheClockIsRight()
    {
        putHistoryAhead();
        LumentracBackend backend;
        auto *videoInfo = backend.findChild<VideoInfo *>();
        QVERIFY(videoInfo);
        MessageRecorder messages;
        // Two presses of "Adjust Time": two polls, each ending on its own.
        emit videoInfo->calledAdjustSystemTime();
        emit videoInfo->calledAdjustSystemTime();
        QTest::qWait(5500);
        QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("still not the right time")), 2);
        QVERIFY(!recording());

        // The clock caught up with the history.
        clearHistory();
        QTRY_VERIFY_WITH_TIMEOUT(recording(), 6000);
        QTRY_COMPARE(trayStartPauseText(backend), pauseText);

        // Both polls have ended: switching off again stays off.
        setRecording(false);
        messages.clear();
        QTest::qWait(5500);
        QVERIFY(!recording());
        QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("still not the right time")), 0);
    }
};

QTEST_MAIN(TestLumentracBackend)
#include "tst_lumentracbackend.moc"
