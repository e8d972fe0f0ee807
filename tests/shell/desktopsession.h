// Driving a real X11 desktop from a test: xdotool for the mouse and the
// keyboard, pictures of the screen to wait on and for a person to look at
// later.
#pragma once

#include "standinprocess.h"
#include "x11windowmanager.h"

#include <QByteArray>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>

namespace desktop {

inline const QSize screenSize(1920, 1080);

inline bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// Positions are in screen pixels: the document scales with the window, so
// the same pixel hits the same element at every scale factor.
inline bool moveTo(const QPoint &point)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                    QString::number(point.y())});
}

inline bool click(const QPoint &point)
{
    return moveTo(point) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

inline bool drag(const QPoint &from, const QPoint &to)
{
    if (!moveTo(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    // Intermediate moves, as a hand would make them; the program reads them
    // in the order they were made, so no pause is needed between them.
    for (int step = 1; step <= 10; ++step) {
        if (!moveTo(from + (to - from) * step / 10))
            return false;
    }
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

inline QString windowIdByPid(qint64 pid)
{
    QByteArray output;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)},
        &output);
    const QList<QByteArray> ids = output.trimmed().split('\n');
    return ids.isEmpty() ? QString() : QString::fromLatin1(ids.last());
}

inline QRect windowGeometry(const QString &windowId)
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

// The screen as the test's own X11 client reads it: quick enough to poll.
inline QImage grabScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// A picture a person can look at later, kept under the given path.
inline QImage grabScreen(const QString &path)
{
    const QImage image = grabScreen();
    QFile::remove(path);
    image.save(path);
    return image;
}

inline int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// Share of the points of an area, every other pixel in each direction, for
// which the test holds.
inline double sampledShare(const QRect &area, const std::function<bool(int x, int y)> &test)
{
    int hits = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++total;
            if (test(x, y))
                ++hits;
        }
    }
    return total > 0 ? double(hits) / total : 0.0;
}

inline double pixelShare(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    return sampledShare(area & image.rect(), [&](int x, int y) { return test(image.pixel(x, y)); });
}

inline bool isDark(QRgb pixel)
{
    return qGray(pixel) < 50;
}

inline bool isLight(QRgb pixel)
{
    return qGray(pixel) > 200;
}

inline bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// Share of an area's pixels that differ between two pictures of the screen.
inline double changedShare(const QImage &before, const QImage &after, const QRect &area)
{
    if (before.size() != after.size())
        return 1.0;
    return sampledShare(area & after.rect(),
                        [&](int x, int y) { return before.pixel(x, y) != after.pixel(x, y); });
}

// Polls the condition, the event loop running in between, until it holds
// or the time is up.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The first picture of the screen for which the test holds; a null image
// when none came in time.
inline QImage waitForScreen(const std::function<bool(const QImage &)> &test, int timeoutMs = 60000)
{
    QImage shot;
    if (!waitUntil([&] {
            shot = grabScreen();
            return test(shot);
        }, timeoutMs))
        return QImage();
    return shot;
}

// The first picture of the screen in which the area is no longer what it
// was; a few changed pixels (a blinking cursor) do not count.
inline QImage waitForChange(const QRect &area, const QImage &before, int timeoutMs = 60000)
{
    return waitForScreen([&](const QImage &shot) { return changedShare(before, shot, area) > 0.02; }, timeoutMs);
}

// A row of one colour across the whole width: the window background shows
// through where the document does not reach.
inline bool rowIsUniform(const QImage &image, int y)
{
    const QRgb first = image.pixel(0, y);
    for (int x = 1; x < image.width(); ++x) {
        if (image.pixel(x, y) != first)
            return false;
    }
    return true;
}

// The program as a person starts it on this desktop, at the given scale.
inline QProcessEnvironment programEnvironment(const QString &scaleFactor = QStringLiteral("1"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QML2_IMPORT_PATH"), QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
    // Settings the test writes before the start and the program keeps.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
    // The renderer is the program's own choice, as on a user's desktop.
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    return environment;
}

inline bool startProgram(QProcess &program, const QString &scaleFactor = QStringLiteral("1"))
{
    program.setProcessEnvironment(programEnvironment(scaleFactor));
    program.start(QStringLiteral(LUMENTRAC_PROGRAM), QStringList());
    return program.waitForStarted();
}

// A second start brings the running program's window forward and ends
// itself at once.
inline bool startSecondInstance(const QString &scaleFactor = QStringLiteral("1"))
{
    QProcess second;
    if (!startProgram(second, scaleFactor) || !second.waitForFinished(30000))
        return false;
    return second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
}

// Entries of the program's settings, in the keyfile its settings backend
// reads; the capture interval stays at one second, so a test records many
// frames in little time.
inline bool writeSettings(const QByteArray &entries)
{
    const QString dir = QDir::homePath() + QStringLiteral("/.config/glib-2.0/settings");
    if (!QDir().mkpath(dir))
        return false;
    QFile keyfile(dir + QStringLiteral("/keyfile"));
    if (!keyfile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = "[com/tavex/lumentrac]\nscreenshot-interval=uint32 1\n" + entries;
    return keyfile.write(content) == content.size();
}

// A terminal page of text that changes every few seconds, so the capture
// keeps frames and the recognition has lines to find. Each page, its clear
// included, is written at once: a busy machine would otherwise let a capture
// catch a page with its heading alone.
inline QStringList textTerminalArguments(const QString &heading, const QString &sentence, int pauseSeconds)
{
    const QString script = QStringLiteral("i=0; c=$(clear); while true; do i=$((i+1)); p=\"${c}%1 $i\"; "
                                          "for n in $(seq 1 14); do p=\"$p\\nline $n of page $i: %2\"; done; "
                                          "printf '%b\\n' \"$p\"; sleep %3; done")
                               .arg(heading, sentence)
                               .arg(pauseSeconds);
    return {QStringLiteral("-geometry"), QStringLiteral("90x18+120+120"), QStringLiteral("-fa"),
            QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("22"),
            QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black"),
            QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("-c"), script};
}

// On a 1920 x 1080 window the large image shows the frame at about 0.78
// from (207, 158): the region covers the text terminal's lines, the
// selection runs from the middle of line 2 to the middle of line 5.
inline const QPoint regionFrom(300, 260);
inline const QPoint regionTo(1150, 700);
inline const QPoint selectionFrom(600, 340);
inline const QPoint selectionTo(700, 430);

// Where the program's pages lie on the full-HD screen, at every scale.
// The large image of the chosen moment.
inline const QRect largeImageArea(QPoint(208, 161), QPoint(1711, 1005));
// The tool bar under the large image.
inline const QRect toolBarArea(860, 1020, 200, 55);
// The hover card over the strip's start, and the part of its image left
// of the large image, where the page's light background lies without it.
inline const QRect hoverCardArea(0, 124, 416, 330);
inline const QRect hoverImageBesideLargeImage(18, 142, 186, 210);

// The hover card came up over the timeline and shows a recorded frame: the
// recorded desktop's black appears where the page is light without it.
inline bool showsHoverCard(const QImage &before, const QImage &after)
{
    return changedShare(before, after, hoverCardArea) > 0.3
        && pixelShare(before, hoverImageBesideLargeImage, isDark) < 0.005
        && pixelShare(after, hoverImageBesideLargeImage, isDark) > 0.02;
}

// A picture of one step, kept under the step's name.
using StepShot = std::function<void(const QString &step, const QImage &picture)>;

// The program under test. Its standard error is gathered as it comes, so a
// step waits for the line it needs, and what the program said on standard
// error and in its log file is read for faults at the end.
class Program
{
public:
    explicit Program(const QString &scaleFactor = QStringLiteral("1"))
        : m_scaleFactor(scaleFactor), m_logFile(logFilePath())
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readOutput(); });
    }

    ~Program()
    {
        stop();
        if (QTest::currentTestFailed())
            qWarning().noquote() << "the program's standard error:\n" << QString::fromUtf8(m_output);
    }

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool start()
    {
        m_logStart = QFileInfo(m_logFile).size();
        m_process.setProcessEnvironment(programEnvironment(m_scaleFactor));
        m_process.start(QStringLiteral(LUMENTRAC_PROGRAM), QStringList());
        return m_process.waitForStarted();
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
        readOutput();
    }

    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

    // Where the output ends now: a later wait looks only at what follows.
    int mark()
    {
        readOutput();
        return m_output.size();
    }

    // True once a line from the mark on holds the text.
    bool waitForLine(const QByteArray &text, int from = 0, int timeoutMs = 60000)
    {
        return waitUntil(
            [&] {
                readOutput();
                return m_output.indexOf(text, from) >= 0 || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs)
            && m_output.indexOf(text, from) >= 0;
    }

    // Lines of standard error and of this run's part of the log file that
    // tell of a fault: a QML warning, a failed assertion, a heap error.
    QStringList faults()
    {
        readOutput();
        QByteArray logged;
        QFile log(m_logFile);
        if (log.open(QIODevice::ReadOnly)) {
            // A deletion of all history may have emptied the log's directory.
            if (log.size() >= m_logStart)
                log.seek(m_logStart);
            logged = log.readAll();
        }
        QStringList found;
        for (const QByteArray *text : {&m_output, &logged}) {
            for (const QByteArray &line : text->split('\n')) {
                if (isFault(line))
                    found.append(QString::fromUtf8(line));
            }
        }
        return found;
    }

private:
    static QString logFilePath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/tavex-ai-lumentrac/log/tavex-ai-lumentrac.log");
    }

    static bool isFault(const QByteArray &line)
    {
        static const QByteArray markers[] = {"qrc:/", "Binding loop", "TypeError",
                                             "Failed to get image from provider", "ASSERT", "free(): "};
        for (const QByteArray &marker : markers) {
            if (line.contains(marker))
                return true;
        }
        return false;
    }

    void readOutput() { m_output += m_process.readAllStandardError(); }

    QString m_scaleFactor;
    QString m_logFile;
    qint64 m_logStart = 0;
    QProcess m_process;
    QByteArray m_output;
};

// The window of a process once it is mapped; empty when none came in time.
inline QString waitForWindow(qint64 pid, int timeoutMs = 60000)
{
    QString window;
    waitUntil([&] {
        window = windowIdByPid(pid);
        return !window.isEmpty();
    }, timeoutMs);
    return window;
}

// A second start brings the running program's window forward, maximised;
// true once it is mapped again over the whole screen.
inline bool waitForWindowForward(qint64 pid, const QString &window, int timeoutMs = 60000)
{
    return waitUntil([&] {
        return windowIdByPid(pid) == window && windowGeometry(window) == QRect(QPoint(0, 0), screenSize);
    }, timeoutMs);
}

// The frame index files of the home, where the program files every kept
// frame as a row.
inline QString frameIndexDirectory()
{
    return QDir::homePath() + QStringLiteral("/.cache/tavex-ai-lumentrac/traditional_database");
}

// Sums one count query over every frame index file of the home.
inline int frameIndexCount(const QString &where)
{
    int total = 0;
    const QDir dir(frameIndexDirectory());
    for (const QString &name : dir.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        QByteArray output;
        // The program writes the file meanwhile: a read waits out its lock
        // instead of failing, so that a count never drops back.
        if (!run(QStringLiteral("sqlite3"),
                 {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), dir.filePath(name),
                  QStringLiteral("SELECT count(*) FROM screenshots WHERE %1;").arg(where)},
                 &output))
            continue;
        total += output.trimmed().toInt();
    }
    return total;
}

inline int xtermFrames()
{
    return frameIndexCount(QStringLiteral("desktop_file_path LIKE '%xterm%'"));
}

// Chooses the moment under `stripPoint`, shows it large, recognises the
// region over the terminal's lines, selects across the recognised lines and
// copies them with Ctrl+C (the clipboard is emptied first). The program
// reads the pointer and the keys in the order they were sent, so a step
// waits only for what it has to see.
inline bool recogniseAndCopy(Program &program, const QPoint &stripPoint, const QPoint &regionRecognitionButton,
                             const StepShot &shot)
{
    if (!click(stripPoint) || !moveTo(QPoint(960, 700)))
        return false;
    const QImage large = waitForScreen(
        [](const QImage &screen) { return pixelShare(screen, largeImageArea, isDark) > 0.2; });
    if (large.isNull()) {
        qWarning() << "the large image shows no recorded frame";
        return false;
    }
    shot(QStringLiteral("largeimage"), large);

    if (!click(regionRecognitionButton))
        return false;
    const QImage mode = waitForChange(toolBarArea, large);
    if (mode.isNull()) {
        qWarning() << "the tool bar did not turn to region recognition";
        return false;
    }
    shot(QStringLiteral("recognitionmode"), mode);

    // Each recognised line is logged as the result reaches the page's model.
    const int beforeRegion = program.mark();
    if (!drag(regionFrom, regionTo))
        return false;
    if (!program.waitForLine(" text  ", beforeRegion, 180000)) {
        qWarning() << "no line was recognised in the region";
        return false;
    }
    const QImage recognised = grabScreen();
    shot(QStringLiteral("recognised"), recognised);

    if (!drag(selectionFrom, selectionTo))
        return false;
    const QRect selectedLines(QPoint(regionFrom.x(), selectionFrom.y() - 20),
                              QPoint(regionTo.x(), selectionTo.y() + 20));
    const QImage selected = waitForChange(selectedLines, recognised);
    if (selected.isNull()) {
        qWarning() << "the selection does not show";
        return false;
    }
    shot(QStringLiteral("selected"), selected);
    QGuiApplication::clipboard()->clear();
    return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
}

inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// A window manager and the desktop's services in real mode: the screen
// grabs and the active window come from this display.
class Session
{
public:
    bool start()
    {
        if (!m_windowManager.start())
            return false;
        m_kwin = std::make_unique<StandInProcess>(QStringLiteral("vemo-kwin-standin"), QStringLiteral("org.vemo.KWin"),
                                                  QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")});
        m_screenSaver = std::make_unique<StandInProcess>(QStringLiteral("vemo-screensaver-standin"),
                                                         QStringLiteral("org.vemo.ScreenSaver"));
        return m_kwin->start() && m_screenSaver->start();
    }

private:
    X11WindowManager m_windowManager;
    std::unique_ptr<StandInProcess> m_kwin;
    std::unique_ptr<StandInProcess> m_screenSaver;
};

} // namespace desktop
