// The whole program on a real X11 desktop, from an empty home to the close
// dialog: it records a terminal full of text and a large red window, comes
// forward on a second start, finds the terminal's word by text matching and
// the red window by image matching, recognises a region, deletes all data
// and ends through "Exit program". Screenshots of each step are kept under
// the build tree so a person can look at them.

#include "desktopsession.h"

#include <QClipboard>
#include <QDateTime>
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

int xtermFramesWithWord()
{
    return frameIndexCount(QStringLiteral("desktop_file_path LIKE '%xterm%' AND ocr_text LIKE '%%1%'")
                               .arg(searchedWord));
}

int allFrames()
{
    return frameIndexCount(QStringLiteral("1"));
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

    // The dialog opened last once it is mapped in place of `previous` and
    // drawn; an empty rectangle when none came in time.
    QRect waitForDialog(const QRect &previous = QRect()) const
    {
        QRect dialog;
        waitUntil([&] {
            dialog = lastDialog();
            return !dialog.isEmpty() && dialog != previous && colourCount(grabScreen().copy(dialog)) > 5;
        });
        return dialog;
    }

    // True once the dialog opened last is `remaining`: an empty rectangle
    // when every dialog is to be closed.
    bool waitForDialogClosed(const QRect &remaining = QRect()) const
    {
        return waitUntil([&] { return lastDialog() == remaining; });
    }

    // The point of a dialog's corner and offset, where its button lies.
    QRect buttonArea(const QRect &dialog, QPoint (QRect::*corner)() const, const QPoint &offset) const
    {
        return QRect((dialog.*corner)() + offset - QPoint(40, 20), QSize(80, 40));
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

// A window that is mostly one large red area. The clock it prints keeps
// its frames apart, so the capture files one after another while it is in
// front: a static window would be filed once, maybe before the test could
// tell that frame from the one before the switch.
QStringList redTerminalArguments()
{
    return {QStringLiteral("-geometry"), QStringLiteral("120x36+40+40"), QStringLiteral("-bg"), QStringLiteral("red"),
            QStringLiteral("-fg"), QStringLiteral("black"), QStringLiteral("-e"), QStringLiteral("bash"),
            QStringLiteral("-c"), QStringLiteral("while true; do date +%T; sleep 1; done")};
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    Session m_session;
    QProcess m_textTerminal;
    QProcess m_redTerminal;
    QString m_textWindow;
    QString m_redWindow;

    static void keep(const QString &name, const QImage &picture)
    {
        picture.save(outputDir + name + QStringLiteral(".png"));
    }

    static QImage shot(const QString &name)
    {
        return grabScreen(outputDir + name + QStringLiteral(".png"));
    }

    // The title bar's menu, then its settings entry; true once the settings
    // page is drawn, its rectangle in *page.
    static bool openSettings(const DialogClicker &dialogs, QRect *page)
    {
        const QImage before = grabScreen();
        if (!click(menuPoint) || waitForChange(settingsEntryArea, before).isNull() || !click(settingsEntryPoint))
            return false;
        *page = dialogs.waitForDialog();
        return !page->isEmpty();
    }

    // The program reads the click and the keys in the order they were sent:
    // the search box has the focus before the first key arrives.
    static bool search(const QString &text)
    {
        return click(searchBoxPoint)
            && xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")})
            && xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), text})
            && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // A run of recording: the window comes to the front, and the wait ends
    // once a frame captured after that is filed and the index holds at
    // least `frames` frames in all.
    static bool recordWindow(const QString &window, int frames)
    {
        if (!xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}))
            return false;
        const qint64 shownAt = QDateTime::currentSecsSinceEpoch();
        return waitUntil([&] {
            return frameIndexCount(QStringLiteral("real_time > %1").arg(shownAt)) > 0 && allFrames() >= frames;
        }, 180000);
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
        m_textWindow = waitForWindow(m_textTerminal.processId());
        m_redWindow = waitForWindow(m_redTerminal.processId());
        QVERIFY(!m_textWindow.isEmpty() && !m_redWindow.isEmpty());
    }

    void cleanupTestCase()
    {
        stopProcess(m_textTerminal);
        stopProcess(m_redTerminal);
    }

    void testWholeProgramFromEmptyHomeToExit()
    {
        Program program;
        QVERIFY(program.start());
        QVERIFY(program.waitForLine("setScreenshotInterval to 1\n"));
        const QString window = waitForWindow(program.pid());
        QVERIFY(!window.isEmpty());
        const QImage startScreen = waitForScreen([](const QImage &screen) {
            return pixelShare(screen, startButtonArea,
                              [](QRgb pixel) { return qBlue(pixel) > 180 && qRed(pixel) < 100; })
                > 0.3;
        });
        QVERIFY2(!startScreen.isNull(), "no start button");
        keep(QStringLiteral("00-start-screen"), startScreen);
        const int beforeStart = program.mark();
        QVERIFY(click(startButtonPoint));
        QVERIFY(program.waitForLine("setRecordingMemory to true\n", beforeStart));
        const QImage started = waitForChange(startButtonArea, startScreen);
        QVERIFY2(!started.isNull(), "the start screen stays");
        keep(QStringLiteral("01-started"), started);

        // Recording: the terminal with text, the red window, the terminal
        // again, long enough that the last run reaches past the strip
        // point below (8 pixels a frame from about x = 100).
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
        QVERIFY(recordWindow(m_textWindow, 4));
        shot(QStringLiteral("02-recording-text"));
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), m_textWindow}));
        QVERIFY(recordWindow(m_redWindow, 5));
        shot(QStringLiteral("03-recording-red"));
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), m_redWindow}));
        QVERIFY(recordWindow(m_textWindow, (stripPoint.x() - 100) / 8 + 6));
        QVERIFY(program.process().state() == QProcess::Running);

        // The recognition queue drains into the frame index.
        QTRY_VERIFY_WITH_TIMEOUT(xtermFramesWithWord() > 0, 180000);
        qInfo() << "frames" << allFrames() << "xterm frames with the word" << xtermFramesWithWord();

        // A second start brings the window forward and ends itself.
        QVERIFY(startSecondInstance());
        QVERIFY(waitForWindowForward(program.pid(), window));

        // Today's strip shows the runs; the large image follows the newest
        // frame, of the recorded desktop's black beside the terminal.
        const QImage timeline = waitForScreen([&](const QImage &screen) {
            return colourCount(screen) > 20 && isDark(screen.pixel(largeImageCorner));
        });
        QVERIFY(!timeline.isNull());
        keep(QStringLiteral("04-timeline"), timeline);
        QVERIFY(moveTo(QPoint(150, 95)));
        QVERIFY(moveTo(stripPoint));
        const QImage hover = waitForScreen([&](const QImage &screen) { return showsHoverCard(timeline, screen); });
        QVERIFY2(!hover.isNull(), "no hover card with a recorded frame");
        keep(QStringLiteral("05-hover"), hover);

        // Text matching finds the terminal's word: the first result shows a
        // recorded frame where the search page is grey without one.
        QVERIFY(search(searchedWord));
        const QImage textResults = waitForScreen([&](const QImage &screen) {
            return pixelShare(screen, firstResultImageBesideLargeImage, isDark) > 0.2;
        });
        QVERIFY2(!textResults.isNull(), "no text matching result");
        keep(QStringLiteral("06-text-search"), textResults);

        // Image matching finds the red window: the first result is mostly
        // the red window, not the terminal in front of it.
        QVERIFY(click(imageTabPoint));
        QVERIFY(search(QStringLiteral("red")));
        const QImage imageResults = waitForScreen([&](const QImage &screen) {
            return pixelShare(screen, firstResultImage, isRed) > 0.1;
        });
        QVERIFY2(!imageResults.isNull(), "no image matching result of the red window");
        keep(QStringLiteral("07-image-search"), imageResults);
        // A click on the background beside the results leaves the search.
        QVERIFY(click(searchBackgroundPoint));
        const QImage searchClosed = waitForChange(firstResultImage, imageResults);
        QVERIFY2(!searchClosed.isNull(), "the search results stay");
        keep(QStringLiteral("08-search-closed"), searchClosed);

        // Region recognition over the chosen moment, and a copy.
        int step = 9;
        QVERIFY(recogniseAndCopy(program, stripPoint, regionRecognitionButton,
                                 [&](const QString &name, const QImage &picture) {
                                     keep(QStringLiteral("%1-%2").arg(step++, 2, 10, QLatin1Char('0')).arg(name),
                                          picture);
                                 }));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(searchedWord), 30000);
        qInfo() << "copied:" << QGuiApplication::clipboard()->text();
        // "Return" leaves the recognition mode.
        const QImage recognising = grabScreen();
        QVERIFY(click(regionRecognitionButton));
        QVERIFY(!waitForChange(toolBarArea, recognising).isNull());

        // Settings: "Exit program" as the close choice, confirmed; then
        // "Delete All Data", confirmed.
        const DialogClicker dialogs(program.pid(), window);
        QRect settings;
        QVERIFY(openSettings(dialogs, &settings));
        const QImage settingsShown = shot(QStringLiteral("13-settings"));
        QVERIFY(dialogs.click(&QRect::topLeft, exitOptionOffset));
        QVERIFY(!waitForChange(dialogs.buttonArea(settings, &QRect::topLeft, exitOptionOffset), settingsShown)
                     .isNull());
        shot(QStringLiteral("14-exit-chosen"));
        QVERIFY(dialogs.click(&QRect::bottomRight, confirmOffset));
        QVERIFY(dialogs.waitForDialogClosed());
        QVERIFY(openSettings(dialogs, &settings));
        QVERIFY(dialogs.click(&QRect::bottomLeft, deleteAllOffset));
        QVERIFY(!dialogs.waitForDialog(settings).isEmpty());
        shot(QStringLiteral("15-delete-confirmation"));
        QVERIFY(dialogs.click(&QRect::bottomRight, confirmOffset));
        // Every recorded frame leaves the index.
        QTRY_COMPARE_WITH_TIMEOUT(allFrames(), 0, 30000);
        // The large image is cleared: where it showed the recorded desktop's
        // black, the window's light background shows again.
        const QImage deleted = waitForScreen(
            [&](const QImage &screen) { return qGray(screen.pixel(largeImageCorner)) > 180; });
        QVERIFY2(!deleted.isNull(), "the large image still shows the deleted history");
        keep(QStringLiteral("16-deleted"), deleted);
        // The settings page stays open over the emptied timeline until it is left.
        QVERIFY(dialogs.waitForDialogClosed(settings));
        QVERIFY(dialogs.click(&QRect::bottomRight, cancelOffset));
        QVERIFY(dialogs.waitForDialogClosed());

        // The close button's dialog: "Exit program", confirmed.
        QVERIFY(click(closeButtonPoint));
        QVERIFY(!dialogs.waitForDialog().isEmpty());
        shot(QStringLiteral("17-close-dialog"));
        QVERIFY(dialogs.click(&QRect::bottomRight, confirmOffset));
        QVERIFY(program.process().waitForFinished(30000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        const QStringList faults = program.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    static constexpr QPoint startButtonPoint{959, 671};
    static constexpr QPoint searchBoxPoint{960, 22};
    static constexpr QPoint imageTabPoint{396, 91};
    static constexpr QPoint searchBackgroundPoint{960, 950};
    static constexpr QPoint menuPoint{1832, 20};
    static constexpr QPoint settingsEntryPoint{1813, 55};
    static constexpr QRect settingsEntryArea{1740, 35, 170, 40};
    static constexpr QRect startButtonArea{905, 655, 110, 32};
    static constexpr QPoint closeButtonPoint{1899, 20};
    // Dialog buttons lie in the bottom row, from the dialog's corners.
    static constexpr QPoint deleteAllOffset{95, -43};
    static constexpr QPoint confirmOffset{-74, -45};
    static constexpr QPoint cancelOffset{-183, -45};
    static constexpr QPoint exitOptionOffset{364, 106};
    // The first result's image, and its part left of where the timeline's
    // large image lies.
    const QRect firstResultImage{QPoint(119, 166), QPoint(352, 298)};
    const QRect firstResultImageBesideLargeImage{QPoint(122, 170), QPoint(200, 295)};
    // Inside the large image, beside the recorded windows.
    const QPoint largeImageCorner{250, 200};
    // Near the strip's end: the last moments, of the terminal with text.
    const QPoint stripPoint{225, 95};
    const QPoint regionRecognitionButton{1005, 1048};
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
