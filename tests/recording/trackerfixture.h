#pragma once

// What the capture-engine tests share: the window-manager and screen-saver
// stand-ins on the test's bus, two processes that attribute to installed
// applications (xterm and uxterm of the xterm package), a clock the test
// sets, and a clean history before each test.

#include "aiabilityprovider.h"
#include "appinfohelper.h"
#include "databasemanager.h"
#include "kwincontrol.h"
#include "screenhistorytracker.h"
#include "screensavercontrol.h"
#include "segmentfixtures.h"
#include "standinprocess.h"
#include "imageembedding_control.h"
#include "textrecognition_control.h"
#include "vectordb_control.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <memory>

namespace trackerfixture {

// A process whose command line names the program, so that attribution
// finds the program's package and desktop file; it only sleeps.
inline bool startNamedProcess(QProcess &process, const QString &program)
{
    process.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec -a %1 sleep 3600").arg(program)});
    return process.waitForStarted(5000);
}

inline QVector<ScreenShotData> allRows()
{
    return DatabaseManager::getInstance()->getOcrScreenShotData(SearchQuery());
}

// The row of frame `index` of a segment, filed index - 1 seconds after the
// segment's start, as the index-th frame of its day.
inline void storeRow(const QString &segmentName, uint index, const QString &desktopFile)
{
    ScreenShotData row;
    row.videoName = segmentName;
    row.frameIndexOfVideo = index;
    row.frameIndexOfDay = index;
    row.realTime = QDateTime::fromString(segmentName.left(19), QStringLiteral("yyyy-MM-dd_hh-mm-ss")).toSecsSinceEpoch()
                 + index - 1;
    row.desktopFilePath = desktopFile;
    row.ocrText = QStringLiteral("");
    QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(row));
}

inline void clearHistory(const QString &root)
{
    QDir(root).removeRecursively();
    DatabaseManager::getInstance()->deleteUserData(DatabaseManager::DeletionSpan{0, LONG_MAX});
}

class Environment
{
public:
    // Everything but the tracker; false with a reason when the machine
    // lacks what the tests need.
    bool setUp(QString *reason)
    {
        registerSharedMetaTypes();
        // Recognition of these flat frames finds nothing; one language
        // keeps the session's start short.
        visionstandin::setLanguages("eng");
        m_kwin = std::make_unique<StandInProcess>(KWinStandInControl::executable(), KWinStandInControl::busName(),
                                                  QStringList{QStringLiteral("--scripted")});
        m_screenSaver = std::make_unique<StandInProcess>(ScreenSaverStandInControl::executable(),
                                                         ScreenSaverStandInControl::busName(),
                                                         QStringList{QStringLiteral("--scripted")});
        if (!m_kwin->start() || !m_screenSaver->start()) {
            *reason = QStringLiteral("stand-ins did not start");
            return false;
        }
        if (!startNamedProcess(m_xterm, QStringLiteral("xterm")) || !startNamedProcess(m_uxterm, QStringLiteral("uxterm"))) {
            *reason = QStringLiteral("cannot start the attribution processes");
            return false;
        }
        AppInfoHelper &helper = AppInfoHelper::getInstance();
        // The command line is readable only once exec has run.
        for (int attempt = 0; attempt < 100 && m_xtermDesktop.isEmpty(); ++attempt) {
            QTest::qWait(20);
            m_xtermDesktop = QString::fromStdString(helper.getDesktopFileFromCmdline(
                helper.getCmdlineFromPid(uint(m_xterm.processId()))));
        }
        m_uxtermDesktop = QString::fromStdString(
            helper.getDesktopFileFromCmdline(helper.getCmdlineFromPid(uint(m_uxterm.processId()))));
        if (m_xtermDesktop.isEmpty() || m_uxtermDesktop.isEmpty() || m_xtermDesktop == m_uxtermDesktop) {
            *reason = QStringLiteral("the xterm package is not installed");
            return false;
        }
        return waitForOcrSession();
    }

    ~Environment()
    {
        for (QProcess *process : {&m_xterm, &m_uxterm}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // The next screenshot shows a flat frame of the colour with that index,
    // with the process in front (xterm when 0).
    bool setNextFrame(int colour, uint pid = 0)
    {
        m_kwinControl.setActivePid(pid ? pid : xtermPid());
        return m_kwinControl.setNextImage(segmentfixtures::solidImage(segmentfixtures::indexColour(colour), frameSize()),
                                          QImage::Format_RGB32);
    }
    static QSize frameSize() { return QSize(320, 180); }
    static void runCapture(ScreenHistoryTracker &tracker)
    {
        QMetaObject::invokeMethod(&tracker, "processScreenShot", Qt::DirectConnection);
    }

    StandInProcess &kwin() { return *m_kwin; }
    KWinStandInControl &kwinControl() { return m_kwinControl; }
    uint xtermPid() const { return uint(m_xterm.processId()); }
    uint uxtermPid() const { return uint(m_uxterm.processId()); }
    QString xtermDesktop() const { return m_xtermDesktop; }
    QString uxtermDesktop() const { return m_uxtermDesktop; }

private:
    // Until the vision session has started, frames are refused for OCR;
    // a probe that is answered shows it is ready and leaves nothing pending.
    bool waitForOcrSession()
    {
        AIAbilityProvider *provider = AIAbilityProvider::getInstance();
        QSignalSpy answered(provider, &AIAbilityProvider::imageOCRDataReady);
        for (int attempt = 0; attempt < 300; ++attempt) {
            const int accepted = visionstandin::acceptedSubmissions();
            emit provider->requestImageOCRData(segmentfixtures::solidImage(Qt::white, QSize(64, 36)));
            if (visionstandin::acceptedSubmissions() > accepted)
                return answered.wait(20000) || answered.count() > 0;
            QTest::qWait(50);
        }
        return false;
    }

    std::unique_ptr<StandInProcess> m_kwin;
    std::unique_ptr<StandInProcess> m_screenSaver;
    KWinStandInControl m_kwinControl;
    QProcess m_xterm;
    QProcess m_uxterm;
    QString m_xtermDesktop;
    QString m_uxtermDesktop;
};

// The clock that a test's trackers read, and captures that move it on: each
// one a second later than the last, of a flat frame of the colour with that
// index, xterm in front.
class TestClock
{
public:
    QDateTime now;

    std::unique_ptr<ScreenHistoryTracker> makeTracker()
    {
        return std::make_unique<ScreenHistoryTracker>([this] { return now; });
    }
    void capture(Environment &environment, ScreenHistoryTracker &tracker, int colour)
    {
        now = now.addSecs(1);
        QVERIFY(environment.setNextFrame(colour));
        Environment::runCapture(tracker);
    }
    void captureFrames(Environment &environment, ScreenHistoryTracker &tracker, int count, int firstColour = 0)
    {
        for (int frame = 0; frame < count; ++frame)
            capture(environment, tracker, (firstColour + frame) % MAX_FRAMES_PER_VIDEO);
    }
};

// The day directory of the date below the screenshot root.
inline QString dayDirectory(const QString &root, const QDate &date)
{
    return root + date.toString(QStringLiteral("yyyy-MM")) + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace trackerfixture
