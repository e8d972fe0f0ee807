// Start-up of the program as a user starts it: from the process start to its
// window being mapped and viewable on the X display, with an empty history
// and with 30 days of history (100 frames a day in real segments), and the
// program's resident memory once it has settled after start-up. Each
// repetition is a fresh process; the figures are medians of the repetitions.

#include "databasemanager.h"
#include "sharedtypes.h"
#include "standinprocess.h"
#include "storageroot.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const int historyDays = 30;
const int framesPerDay = 100;

// The program's window, found by its title, is mapped and viewable.
bool windowViewable()
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("Lumentrac")});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return false;
    return info.readAllStandardOutput().contains("Map State: IsViewable");
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void stopProgram(QProcess &program)
{
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// One segment of framesPerDay frames at 1280 x 720, encoded once and stored
// under every day's name: the start-up reads the index and opens segments,
// it does not care that the pictures repeat.
bool writeMonthOfHistory()
{
    const QString sample = QDir::tempPath() + QStringLiteral("/lumentrac-bench-segment.mp4");
    QProcess encoder;
    encoder.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=1280x720:rate=1"),
                   QStringLiteral("-frames:v"), QString::number(framesPerDay), QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), sample});
    if (!encoder.waitForFinished(120000) || encoder.exitCode() != 0)
        return false;

    DatabaseManager *index = DatabaseManager::getInstance();
    const QDate today = QDate::currentDate();
    for (int back = historyDays; back >= 1; --back) {
        const QDateTime start(today.addDays(-back), QTime(10, 0));
        const QString name = start.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
        const QString day = start.date().toString(QStringLiteral("yyyy-MM-dd"));
        const QString dir = screenshotRootPath() + day.left(7) + QLatin1Char('/') + day;
        if (!QDir().mkpath(dir) || !QFile::copy(sample, dir + QLatin1Char('/') + name))
            return false;
        for (int frame = 1; frame <= framesPerDay; ++frame) {
            ScreenShotData row;
            row.videoName = name;
            row.frameIndexOfVideo = uint(frame);
            row.frameIndexOfDay = uint(frame);
            row.realTime = start.addSecs(5 * (frame - 1)).toSecsSinceEpoch();
            row.desktopFilePath = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
            row.ocrText = QStringLiteral("line %1 of the day's editor").arg(frame);
            if (!index->saveScreenShotData(row))
                return false;
        }
    }
    QFile::remove(sample);
    return true;
}

void runStartups(benchmark::State &state)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QML2_IMPORT_PATH"), QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
    double residentSum = 0;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(LUMENTRAC_PROGRAM), QStringList());
        QDeadlineTimer deadline(120000);
        while (!windowViewable() && !deadline.hasExpired() && program.state() != QProcess::NotRunning)
            QThread::msleep(10);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (deadline.hasExpired() || program.state() == QProcess::NotRunning) {
            state.SkipWithError("the window was never shown");
            stopProgram(program);
            break;
        }
        state.SetIterationTime(seconds);
        // Memory once the first frames are drawn and the start-up's
        // background work is done.
        QThread::sleep(3);
        residentSum += double(residentKiB(program.processId()));
        stopProgram(program);
    }
    state.counters["rss_MiB"] = benchmark::Counter(residentSum / 1024.0, benchmark::Counter::kAvgIterations);
}

std::unique_ptr<StandInProcess> windowManagerStandIn;
std::unique_ptr<StandInProcess> screenSaverStandIn;

void BM_StartupEmptyHistory(benchmark::State &state)
{
    runStartups(state);
}

void BM_StartupMonthOfHistory(benchmark::State &state)
{
    static const bool written = writeMonthOfHistory();
    if (!written) {
        state.SkipWithError("cannot write the history");
        for (auto _ : state) {
        }
        return;
    }
    runStartups(state);
}

} // namespace

BENCHMARK(BM_StartupEmptyHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartupMonthOfHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    registerSharedMetaTypes();
    windowManagerStandIn = std::make_unique<StandInProcess>(QStringLiteral("vemo-kwin-standin"),
                                                           QStringLiteral("org.vemo.KWin"),
                                                           QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")});
    screenSaverStandIn = std::make_unique<StandInProcess>(QStringLiteral("vemo-screensaver-standin"),
                                                         QStringLiteral("org.vemo.ScreenSaver"));
    if (!windowManagerStandIn->start() || !screenSaverStandIn->start()) {
        std::fprintf(stderr, "the desktop stand-ins did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    screenSaverStandIn.reset();
    windowManagerStandIn.reset();
    return 0;
}
