// Driving a real X11 desktop from a test: xdotool for the mouse and the
// keyboard, ffmpeg's x11grab for screenshots a person can look at later.
#pragma once

#include "standinprocess.h"
#include "x11windowmanager.h"

#include <QByteArray>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSet>
#include <QSize>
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
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

inline bool click(const QPoint &point)
{
    return moveTo(point) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

inline bool drag(const QPoint &from, const QPoint &to)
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

// A picture a person can look at: written, of the screen's size, and with
// more than a handful of colours.
inline QImage grabScreen(const QString &path)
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

inline int colourCount(const QImage &image)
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
    // Mesa's OpenGL renders the graphical effects that the software
    // renderer leaves out.
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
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
// keeps frames and the recognition has lines to find.
inline QStringList textTerminalArguments(const QString &heading, const QString &sentence, int pauseSeconds)
{
    const QString script = QStringLiteral("i=0; while true; do i=$((i+1)); clear; echo \"%1 $i\"; "
                                          "for n in $(seq 1 14); do echo \"line $n of page $i: %2\"; done; "
                                          "sleep %3; done")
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

// A screenshot of one step, under the step's name.
using StepShot = std::function<QImage(const QString &step)>;

inline bool showsSomething(const StepShot &shot, const QString &step)
{
    if (colourCount(shot(step)) > 20)
        return true;
    qWarning() << "the screenshot of" << step << "shows next to nothing";
    return false;
}

// Chooses the moment under `stripPoint`, shows it large, recognises the
// region over the terminal's lines, selects across the recognised lines and
// copies them with Ctrl+C (the clipboard is emptied first).
inline bool recogniseAndCopy(const QPoint &stripPoint, const QPoint &regionRecognitionButton, const StepShot &shot)
{
    if (!click(stripPoint) || !moveTo(QPoint(960, 700)))
        return false;
    QTest::qWait(2500);
    if (!showsSomething(shot, QStringLiteral("largeimage")) || !click(regionRecognitionButton))
        return false;
    QTest::qWait(1500);
    if (!showsSomething(shot, QStringLiteral("recognitionmode")) || !drag(regionFrom, regionTo))
        return false;
    QTest::qWait(8000);
    if (!showsSomething(shot, QStringLiteral("recognised")) || !drag(selectionFrom, selectionTo))
        return false;
    QTest::qWait(800);
    if (!showsSomething(shot, QStringLiteral("selected")))
        return false;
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
