// The whole program on a real X11 desktop, from an empty home to the close
// dialog: it records a terminal full of text and a large red window, comes
// forward on a second start, finds the terminal's word by text matching and
// the red window by image matching, recognises a region, deletes all data
// and ends through "Exit program". Screenshots of each step are kept under
// the build tree so a person can look at them.

#include "desktopsession.h"
#include "processoutput.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

using namespace desktop;

namespace {

const QString outputDir = QStringLiteral(LUMENTRAC_TEST_OUTPUT_DIR "/");

// The word searched for; it stands on every line of the terminal.
const QString searchedWord = QStringLiteral("harbour");

QString frameIndexDirectory()
{
    return QDir::homePath() + QStringLiteral("/.cache/tavex-ai-lumentrac/traditional_database");
}

// Sums one count query over every frame index file of the home.
int frameIndexCount(const QString &where)
{
    int total = 0;
    const QDir dir(frameIndexDirectory());
    for (const QString &name : dir.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        QByteArray output;
        if (!run(QStringLiteral("sqlite3"),
                 {dir.filePath(name), QStringLiteral("SELECT count(*) FROM screenshots WHERE %1;").arg(where)},
                 &output))
            continue;
        total += output.trimmed().toInt();
    }
    return total;
}

int xtermFramesWithWord()
{
    return frameIndexCount(QStringLiteral("desktop_file_path LIKE '%xterm%' AND ocr_text LIKE '%%1%'")
                               .arg(searchedWord));
}

int allFrames()
{
    return frameIndexCount(QStringLiteral("1"));
}

int redPixelCount(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 180 && colour.green() < 80 && colour.blue() < 80)
                ++count;
        }
    }
    return count;
}

// Clicks into the program's dialog opened last: the smallest visible window
// besides the main one, as each dialog is smaller than the window that
// opened it. Points are offsets from one of the dialog's corners, where its
// buttons sit.
class DialogClicker
{
public:
    DialogClicker(qint64 pid, const QString &mainWindow)
        : m_pid(pid), m_mainWindow(mainWindow)
    {
    }

    bool click(QPoint (QRect::*corner)() const, const QPoint &offset) const
    {
        const QRect dialog = lastDialog();
        qInfo() << "dialog" << dialog;
        return !dialog.isEmpty() && desktop::click((dialog.*corner)() + offset);
    }

private:
    QRect lastDialog() const
    {
        QByteArray output;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(m_pid)},
            &output);
        QRect smallest;
        for (const QByteArray &line : output.trimmed().split('\n')) {
            const QString id = QString::fromLatin1(line);
            if (id.isEmpty() || id == m_mainWindow)
                continue;
            const QRect rect = windowGeometry(id);
            const auto area = [](const QRect &r) { return r.width() * r.height(); };
            if (!rect.isEmpty() && (smallest.isEmpty() || area(rect) < area(smallest)))
                smallest = rect;
        }
        return smallest;
    }

    qint64 m_pid;
    QString m_mainWindow;
};

// A window that is mostly one large red area.
QStringList redTerminalArguments()
{
    return {QStringLiteral("-geometry"), QStringLiteral("120x36+40+40"), QStringLiteral("-bg"), QStringLiteral("red"),
            QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("infinity")};
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    Session m_session;
    QProcess m_textTerminal;
    QProcess m_redTerminal;

    static QImage shot(const QString &name)
    {
        return grabScreen(outputDir + name + QStringLiteral(".png"));
    }

    static bool openSettings()
    {
        if (!click(menuPoint))
            return false;
        QTest::qWait(800);
        if (!click(settingsEntryPoint))
            return false;
        QTest::qWait(1500);
        return true;
    }

    static bool search(const QString &text)
    {
        if (!click(searchBoxPoint))
            return false;
        QTest::qWait(500);
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")})
            && xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text})
            && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        QVERIFY(QDir().mkpath(outputDir));
        QVERIFY(!QDir(frameIndexDirectory()).exists());
        QVERIFY(m_session.start());
        m_textTerminal.start(QStringLiteral("xterm"),
                             textTerminalArguments(QStringLiteral("Lumentrac end to end"),
                                                   QStringLiteral("the quick brown fox sails to the harbour"), 3));
        QVERIFY(m_textTerminal.waitForStarted());
        m_redTerminal.start(QStringLiteral("xterm"), redTerminalArguments());
        QVERIFY(m_redTerminal.waitForStarted());
        // An empty home but for the capture interval: the start screen comes up.
        QVERIFY(writeSettings(QByteArray()));
        QTest::qWait(1500);
    }

    void cleanupTestCase()
    {
        stopProcess(m_textTerminal);
        stopProcess(m_redTerminal);
    }

    void testWholeProgramFromEmptyHomeToExit()
    {
        QProcess program;
        QVERIFY(startProgram(program));
        QByteArray log;
        QVERIFY2(waitForOutput(program, "setScreenshotInterval to 1\n", 60000, &log), log.constData());
        QTest::qWait(2000);
        const QString window = windowIdByPid(program.processId());
        QVERIFY(!window.isEmpty());
        shot(QStringLiteral("00-start-screen"));
        QVERIFY(click(startButtonPoint));
        QVERIFY2(waitForOutput(program, "setRecordingMemory to true\n", 10000, &log), log.constData());
        QTest::qWait(1000);
        shot(QStringLiteral("01-started"));

        // Recording: the terminal with text, the red window, the terminal again.
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
        const QString textWindow = windowIdByPid(m_textTerminal.processId());
        const QString redWindow = windowIdByPid(m_redTerminal.processId());
        QVERIFY(!textWindow.isEmpty() && !redWindow.isEmpty());
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), textWindow}));
        QTest::qWait(10000);
        shot(QStringLiteral("02-recording-text"));
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), textWindow}));
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), redWindow}));
        QTest::qWait(10000);
        shot(QStringLiteral("03-recording-red"));
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), redWindow}));
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), textWindow}));
        QTest::qWait(10000);
        QVERIFY(program.state() == QProcess::Running);

        // The recognition queue drains into the frame index.
        QTRY_VERIFY_WITH_TIMEOUT(xtermFramesWithWord() > 0, 120000);
        qInfo() << "frames" << allFrames() << "xterm frames with the word" << xtermFramesWithWord();

        // A second start brings the window forward and ends itself.
        QVERIFY(startSecondInstance());
        QTest::qWait(3000);
        QCOMPARE(windowGeometry(window), QRect(QPoint(0, 0), screenSize));

        // Today's strip shows the runs.
        const QImage timeline = shot(QStringLiteral("04-timeline"));
        QCOMPARE(timeline.size(), screenSize);
        QVERIFY(colourCount(timeline) > 20);
        QVERIFY(moveTo(QPoint(150, 95)));
        QTest::qWait(300);
        QVERIFY(moveTo(stripPoint));
        QTest::qWait(1500);
        QVERIFY(colourCount(shot(QStringLiteral("05-hover"))) > 20);

        // Text matching finds the terminal's word.
        QVERIFY(search(searchedWord));
        QTest::qWait(4000);
        const QImage textResults = shot(QStringLiteral("06-text-search"));
        QVERIFY(colourCount(textResults) > 20);
        QVERIFY(textResults != timeline);

        // Image matching finds the red window.
        QVERIFY(click(imageTabPoint));
        QTest::qWait(1000);
        QVERIFY(search(QStringLiteral("red")));
        QTest::qWait(6000);
        const QImage imageResults = shot(QStringLiteral("07-image-search"));
        QVERIFY(colourCount(imageResults) > 20);
        QVERIFY2(redPixelCount(imageResults, resultArea) > 200,
                 qPrintable(QString::number(redPixelCount(imageResults, resultArea))));
        // A click on the background beside the results leaves the search.
        QVERIFY(click(searchBackgroundPoint));
        QTest::qWait(1500);
        shot(QStringLiteral("08-search-closed"));

        // Region recognition over the chosen moment, and a copy.
        int step = 9;
        QVERIFY(recogniseAndCopy(stripPoint, regionRecognitionButton, [&](const QString &name) {
            return shot(QStringLiteral("%1-%2").arg(step++, 2, 10, QLatin1Char('0')).arg(name));
        }));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(searchedWord), 5000);
        qInfo() << "copied:" << QGuiApplication::clipboard()->text();
        // "Return" leaves the recognition mode.
        QVERIFY(click(regionRecognitionButton));
        QTest::qWait(1000);

        // Settings: "Exit program" as the close choice, confirmed; then
        // "Delete All Data", confirmed.
        const DialogClicker dialogs(program.processId(), window);
        QVERIFY(openSettings());
        shot(QStringLiteral("13-settings"));
        QVERIFY(dialogs.click(&QRect::topLeft, exitOptionOffset));
        QTest::qWait(500);
        shot(QStringLiteral("14-exit-chosen"));
        QVERIFY(dialogs.click(&QRect::bottomRight, confirmOffset));
        QTest::qWait(1000);
        QVERIFY(openSettings());
        QVERIFY(dialogs.click(&QRect::bottomLeft, deleteAllOffset));
        QTest::qWait(1500);
        shot(QStringLiteral("15-delete-confirmation"));
        QVERIFY(dialogs.click(&QRect::bottomRight, confirmOffset));
        // Every recorded frame leaves the index.
        QTRY_COMPARE_WITH_TIMEOUT(allFrames(), 0, 30000);
        QTest::qWait(1500);
        // The large image is cleared: where it showed the recorded desktop's
        // black, the window's light background shows again.
        QVERIFY(qGray(timeline.pixel(largeImageCorner)) < 60);
        QVERIFY(qGray(shot(QStringLiteral("16-deleted")).pixel(largeImageCorner)) > 180);
        // The settings page stays open over the emptied timeline until it is left.
        QVERIFY(dialogs.click(&QRect::bottomRight, cancelOffset));
        QTest::qWait(1000);

        // The close button's dialog: "Exit program", confirmed.
        QVERIFY(click(closeButtonPoint));
        QTest::qWait(1500);
        shot(QStringLiteral("17-close-dialog"));
        QVERIFY(dialogs.click(&QRect::bottomRight, confirmOffset));
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private:
    static constexpr QPoint startButtonPoint{959, 671};
    static constexpr QPoint searchBoxPoint{960, 22};
    static constexpr QPoint imageTabPoint{396, 91};
    static constexpr QPoint searchBackgroundPoint{960, 950};
    static constexpr QPoint menuPoint{1832, 20};
    static constexpr QPoint settingsEntryPoint{1813, 55};
    static constexpr QPoint closeButtonPoint{1899, 20};
    // Dialog buttons lie in the bottom row, from the dialog's corners.
    static constexpr QPoint deleteAllOffset{95, -43};
    static constexpr QPoint confirmOffset{-74, -45};
    static constexpr QPoint cancelOffset{-183, -45};
    static constexpr QPoint exitOptionOffset{364, 106};
    const QRect resultArea{0, 60, 1920, 1020};
    // Inside the large image, beside the recorded windows.
    const QPoint largeImageCorner{250, 200};
    // Near the strip's end: the last moments, of the terminal with text.
    const QPoint stripPoint{225, 95};
    const QPoint regionRecognitionButton{1005, 1048};
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
