// Recording on a real X11 desktop: openbox, a focused xterm whose text
// changes, the window-manager stand-in in real mode and a 1 s interval.

#include "aiabilityprovider.h"
#include "appinfohelper.h"
#include "databasemanager.h"
#include "imageembedding_control.h"
#include "kwincontrol.h"
#include "screenhistorytracker.h"
#include "standinprocess.h"
#include "storageroot.h"
#include "textrecognition_control.h"
#include "vectordb_control.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// Every few seconds a new screen of text, so each capture after a change
// differs enough from the last kept frame to be kept.
const char xtermScript[] =
    "i=0; while true; do i=$((i+1)); clear; echo \"Lumentrac recording check $i\"; "
    "for n in $(seq 1 12); do echo \"page $i line $n $(date +%N) $RANDOM $RANDOM\"; done; sleep 3; done";

void stopProcess(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

class TestRecordingEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void testRecordingFilesFramesOfTheFocusedTerminal();

private:
    QProcess m_openbox;
    QProcess m_xterm;
    std::unique_ptr<StandInProcess> m_kwin;
};

void TestRecordingEndToEnd::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X11 display");
    registerSharedMetaTypes();
    visionstandin::setLanguages("eng");

    m_openbox.start(QStringLiteral("openbox"), QStringList());
    QVERIFY(m_openbox.waitForStarted());
    QTest::qWait(1000);
    m_xterm.start(QStringLiteral("xterm"),
                  {QStringLiteral("-geometry"), QStringLiteral("100x24+60+60"), QStringLiteral("-fa"),
                   QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("16"),
                   QStringLiteral("-bg"), QStringLiteral("#ffe040"), QStringLiteral("-fg"), QStringLiteral("black"),
                   QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("-c"), QString::fromLatin1(xtermScript)});
    QVERIFY(m_xterm.waitForStarted());
    m_kwin = std::make_unique<StandInProcess>(KWinStandInControl::executable(), KWinStandInControl::busName());
    QVERIFY(m_kwin->start());
    QTest::qWait(1500);
}

void TestRecordingEndToEnd::cleanupTestCase()
{
    stopProcess(m_xterm);
    stopProcess(m_openbox);
}

void TestRecordingEndToEnd::testRecordingFilesFramesOfTheFocusedTerminal()
{
    const QString xtermDesktop = QString::fromStdString(AppInfoHelper::getInstance().getDesktopFileFromCmdline(
        AppInfoHelper::getInstance().getCmdlineFromPid(uint(m_xterm.processId()))));
    QVERIFY(!xtermDesktop.isEmpty());

    auto tracker = std::make_unique<ScreenHistoryTracker>();
    tracker->setScreenshotInterval(1);
    tracker->setRecordingMemory(true);
    QTest::qWait(30000);
    tracker->setRecordingMemory(false);

    // Every frame handed to OCR has its answer.
    QElapsedTimer waited;
    waited.start();
    while (visionstandin::deliveredResults() < visionstandin::acceptedSubmissions() && waited.elapsed() < 120000)
        QTest::qWait(200);
    QCOMPARE(visionstandin::deliveredResults(), visionstandin::acceptedSubmissions());
    QTest::qWait(200);

    const QVector<ScreenShotData> rows = DatabaseManager::getInstance()->getOcrScreenShotData(SearchQuery());
    qInfo() << "kept frames:" << rows.size();
    QVERIFY2(rows.size() >= 5, qPrintable(QString::number(rows.size())));
    int withText = 0;
    for (const ScreenShotData &row : rows) {
        QCOMPARE(row.desktopFilePath, xtermDesktop);
        withText += row.ocrText.contains(QLatin1String("Lumentrac recording check"));
        // From the open segment's recovery files or from a written segment.
        const QImage image = tracker->getImageFromVideoFile(row.videoName, row.frameIndexOfVideo);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(1920, 1080));
    }
    QVERIFY2(withText >= 1, "no frame's text was recognised");

    // The terminal's yellow fills much of each frame; the image search finds it.
    SearchQuery query;
    query.keyword = QStringLiteral("yellow");
    const QVector<ScreenShotData> hits = DatabaseManager::getInstance()->getVisualScreenShotData(query);
    QVERIFY(!hits.isEmpty());
    QCOMPARE(hits.first().desktopFilePath, xtermDesktop);

    // Shut-down writes the open segment; every frame is then in a segment.
    const QString root = tracker->screenshotRoot();
    tracker.reset();
    for (const ScreenShotData &row : rows) {
        const QString path = root + row.videoName.left(7) + QLatin1Char('/') + row.videoName.left(10) + QLatin1Char('/')
                           + row.videoName;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
}

QTEST_MAIN(TestRecordingEndToEnd)

#include "tst_recordingendtoend.moc"
