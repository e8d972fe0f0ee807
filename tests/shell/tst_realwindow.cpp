// The program on a real X11 desktop as a person uses it: it records a
// terminal full of text, comes forward on a second start, shows a hover
// preview over the timeline strip, the large image of a moment and the text
// recognised in a dragged region. Screenshots of each step are kept under
// the build tree so a person can look at them, at scale factors 1 and 2.

#include "processoutput.h"
#include "standinprocess.h"
#include "x11windowmanager.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString programPath = QStringLiteral(LUMENTRAC_PROGRAM);
const QSize screenSize(1920, 1080);

// A page of text that changes every few seconds, so the capture keeps
// frames and the recognition has lines to find.
const char xtermScript[] =
    "i=0; while true; do i=$((i+1)); clear; echo \"Lumentrac window check $i\"; "
    "for n in $(seq 1 14); do echo \"line $n of page $i: the quick brown fox jumps over the lazy dog\"; done; "
    "sleep 4; done";

bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// Positions are in screen pixels: the document scales with the window, so
// the same pixel hits the same element at every scale factor.
bool moveTo(const QPoint &point)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

bool click(const QPoint &point)
{
    return moveTo(point) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool drag(const QPoint &from, const QPoint &to)
{
    if (!moveTo(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    // Intermediate moves, as a hand would make them.
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(30);
        if (!moveTo(from + (to - from) * step / 10))
            return false;
    }
    QTest::qWait(100);
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

QString windowIdByPid(qint64 pid)
{
    QByteArray output;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)},
        &output);
    const QList<QByteArray> ids = output.trimmed().split('\n');
    return ids.isEmpty() ? QString() : QString::fromLatin1(ids.last());
}

QRect windowGeometry(const QString &windowId)
{
    QByteArray output;
    run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId}, &output);
    QRect rect;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair.at(1).toInt();
        if (pair.at(0) == "X")
            rect.moveLeft(value);
        else if (pair.at(0) == "Y")
            rect.moveTop(value);
        else if (pair.at(0) == "WIDTH")
            rect.setWidth(value);
        else if (pair.at(0) == "HEIGHT")
            rect.setHeight(value);
    }
    return rect;
}

// A picture a person can look at: written, of the screen's size, and with
// more than a handful of colours.
QImage grabScreen(const QString &path)
{
    QFile::remove(path);
    const QString display = qEnvironmentVariable("DISPLAY");
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                   QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                                   QStringLiteral("%1x%2").arg(screenSize.width()).arg(screenSize.height()),
                                   QStringLiteral("-i"), display, QStringLiteral("-frames:v"), QStringLiteral("1"),
                                   QStringLiteral("-y"), path});
    return QImage(path);
}

int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// A row of one colour across the whole width: the window background shows
// through where the document does not reach.
bool rowIsUniform(const QImage &image, int y)
{
    const QRgb first = image.pixel(0, y);
    for (int x = 1; x < image.width(); ++x) {
        if (image.pixel(x, y) != first)
            return false;
    }
    return true;
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}


} // namespace

class TestRealWindow : public QObject
{
    Q_OBJECT

private:
    X11WindowManager m_windowManager;
    QProcess m_xterm;
    std::unique_ptr<StandInProcess> m_kwin;
    std::unique_ptr<StandInProcess> m_screenSaver;

    QProcessEnvironment programEnvironment(const QString &scaleFactor) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QML2_IMPORT_PATH"), QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
        // Settings the test writes before the start and the program keeps.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        // Mesa's OpenGL renders the graphical effects that the software
        // renderer leaves out.
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        return environment;
    }

    // Recording switched on, at one frame a second.
    static bool writeSettings()
    {
        const QString dir = QDir::homePath() + QStringLiteral("/.config/glib-2.0/settings");
        if (!QDir().mkpath(dir))
            return false;
        QFile keyfile(dir + QStringLiteral("/keyfile"));
        if (!keyfile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        keyfile.write("[com/tavex/lumentrac]\nenabled=true\nrecording-memory=true\nscreenshot-interval=uint32 1\n");
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        QVERIFY(QDir().mkpath(QStringLiteral(LUMENTRAC_TEST_OUTPUT_DIR)));
        QVERIFY(m_windowManager.start());
        m_xterm.start(QStringLiteral("xterm"),
                      {QStringLiteral("-geometry"), QStringLiteral("90x18+120+120"), QStringLiteral("-fa"),
                       QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("22"),
                       QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black"),
                       QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("-c"),
                       QString::fromLatin1(xtermScript)});
        QVERIFY(m_xterm.waitForStarted());
        m_kwin = std::make_unique<StandInProcess>(QStringLiteral("vemo-kwin-standin"), QStringLiteral("org.vemo.KWin"),
                                                  QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")});
        QVERIFY(m_kwin->start());
        m_screenSaver = std::make_unique<StandInProcess>(QStringLiteral("vemo-screensaver-standin"),
                                                         QStringLiteral("org.vemo.ScreenSaver"));
        QVERIFY(m_screenSaver->start());
        QVERIFY(writeSettings());
        QTest::qWait(1500);
    }

    void cleanupTestCase()
    {
        stopProcess(m_xterm);
    }

    void testRecordedMomentsAreShownAndRecognised_data()
    {
        // The tool bar scales with the window like the rest of the layout,
        // so its button lies on the same screen pixel at both scale factors.
        QTest::addColumn<QString>("scaleFactor");
        QTest::addColumn<QPoint>("regionRecognitionButton");
        QTest::newRow("scale 1") << QStringLiteral("1") << QPoint(1005, 1048);
        QTest::newRow("scale 2") << QStringLiteral("2") << QPoint(1005, 1048);
    }

    void testRecordedMomentsAreShownAndRecognised()
    {
        QFETCH(QString, scaleFactor);
        QFETCH(QPoint, regionRecognitionButton);
        const QString output = QStringLiteral(LUMENTRAC_TEST_OUTPUT_DIR "/scale%1-").arg(scaleFactor);

        QProcess program;
        program.setProcessEnvironment(programEnvironment(scaleFactor));
        program.start(programPath, QStringList());
        QVERIFY(program.waitForStarted());
        QByteArray log;
        // The stored interval reached the capture: the settings are the test's.
        QVERIFY2(waitForOutput(program, "setScreenshotInterval to 1\n", 60000, &log), log.constData());

        // The terminal alone on the screen while the program records it.
        QTest::qWait(2000);
        const QString window = windowIdByPid(program.processId());
        QVERIFY(!window.isEmpty());
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
        const QString xtermWindow = windowIdByPid(m_xterm.processId());
        QVERIFY(!xtermWindow.isEmpty());
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), xtermWindow}));
        QTest::qWait(15000);
        QVERIFY(program.state() == QProcess::Running);

        // A second start brings the window forward and ends itself.
        QProcess second;
        second.setProcessEnvironment(programEnvironment(scaleFactor));
        second.start(programPath, QStringList());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QTest::qWait(3000);

        const QRect geometry = windowGeometry(window);
        qInfo() << "window geometry" << geometry;
        QCOMPARE(geometry, QRect(QPoint(0, 0), screenSize));

        const QImage timeline = grabScreen(output + QStringLiteral("1-timeline.png"));
        QCOMPARE(timeline.size(), screenSize);
        QVERIFY(colourCount(timeline) > 20);
        // The document reaches the bottom of the maximised window.
        QVERIFY(!rowIsUniform(timeline, screenSize.height() - 1));

        // Hover over the strip's recorded part, which starts at its left.
        QVERIFY(moveTo(QPoint(150, 95)));
        QTest::qWait(300);
        QVERIFY(moveTo(stripPoint));
        QTest::qWait(1500);
        QVERIFY(colourCount(grabScreen(output + QStringLiteral("2-hover.png"))) > 20);

        // A click chooses the moment; the large image below shows it.
        QVERIFY(click(stripPoint));
        QVERIFY(moveTo(QPoint(960, 700)));
        QTest::qWait(2500);
        QVERIFY(colourCount(grabScreen(output + QStringLiteral("3-largeimage.png"))) > 20);

        // Region recognition: the tool bar's button, then a rectangle over
        // the terminal's lines.
        QVERIFY(click(regionRecognitionButton));
        QTest::qWait(1500);
        QVERIFY(colourCount(grabScreen(output + QStringLiteral("4-recognitionmode.png"))) > 20);
        QVERIFY(drag(regionFrom, regionTo));
        QTest::qWait(8000);
        QVERIFY(colourCount(grabScreen(output + QStringLiteral("5-recognised.png"))) > 20);

        // A drag across the recognised lines selects text.
        QVERIFY(drag(selectionFrom, selectionTo));
        QTest::qWait(800);
        QVERIFY(colourCount(grabScreen(output + QStringLiteral("6-selected.png"))) > 20);
        QGuiApplication::clipboard()->clear();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(QLatin1String("fox")), 5000);
        const QString copied = QGuiApplication::clipboard()->text();
        qInfo() << "copied:" << copied;
        // From the middle of line 2 to the middle of line 5, one line each.
        const QStringList lines = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.first().contains(QLatin1String("fox")) && !lines.first().contains(QLatin1String("page")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.last().startsWith(QLatin1String("line 5")), qPrintable(lines.last()));

        QVERIFY(program.state() == QProcess::Running);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private:
    // The large image shows the 1920 x 1080 frame at about 0.78 from
    // (207, 158); the terminal's lines lie within the region.
    const QPoint stripPoint{190, 95};
    const QPoint regionFrom{300, 260};
    const QPoint regionTo{1150, 700};
    const QPoint selectionFrom{600, 340};
    const QPoint selectionTo{700, 430};
};

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
