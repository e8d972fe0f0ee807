// What a segment write adds to the resident set: 100 recovery copies of a
// 1920 x 1080 screen of terminal text (a new screen of words every second,
// as the capture keeps them, PNG files made by the capture's own encoder)
// are written into a segment again and again by a composer on a thread of
// its own that lives across the writes, as the recorder's does. For each
// write: the level just before it, the peak while it ran (sampled every
// millisecond, and the kernel's high-water mark reset just before it), the
// level after it, the time it took, what the composer says it held, and the
// allocator's arenas before and after.
//
// Two ways side by side, each in a fresh process of this program over the
// same copies: with the memory policy the program applies at its start
// (applyProcessMemoryPolicy), and with glibc's and the system's defaults.
//
//   bench_segmentwritememory [writes]   (default 5)

#include "fastpng.h"
#include "memorypolicy.h"
#include "recoverycopy.h"
#include "videocomposer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include <malloc.h>
#include <unistd.h>

namespace {

const QSize frameSize(1920, 1080);

QImage terminalScreen(int second)
{
    static const QStringList words = QStringLiteral(
        "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa quebec "
        "romeo sierra tango uniform victor whiskey xray yankee zulu amber cobalt violet silver").split(QLatin1Char(' '));
    QRandomGenerator random(quint32(second + 1));
    QImage image(frameSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11));
    painter.setPen(Qt::black);
    painter.drawText(4, 18, QStringLiteral("screen %1").arg(second + 1));
    for (int line = 0; line < 40; ++line) {
        QString text;
        for (int word = 0; word < 9; ++word)
            text += words.at(int(random.bounded(words.size()))) + QLatin1Char(' ');
        painter.drawText(4, 40 + line * 22, text);
    }
    return image;
}

const QString segmentName = QStringLiteral("2024-05-01_10-00-00.mp4");

// The allocator's arenas: the main one and one for each group of threads
// that allocated at once.
int mallocArenas()
{
    char *text = nullptr;
    size_t length = 0;
    std::FILE *stream = open_memstream(&text, &length);
    if (!stream)
        return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    const int arenas = QByteArray(text, int(length)).count("<heap nr=");
    std::free(text);
    return arenas;
}

long statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted(key);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The highest resident level seen while `work` runs: sampled every
// millisecond, and the kernel's own mark, which can lag behind the counters
// it is taken from.
long peakDuring(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::atomic<long> sampled{0};
    std::thread sampler([&] {
        while (!done.load()) {
            sampled = std::max(sampled.load(), residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    sampler.join();
    return std::max(sampled.load(), statusKiB("VmHWM:"));
}

// Lets VmHWM start again from the level now (Linux 4.0 and later).
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

double mib(long kib)
{
    return kib / 1024.0;
}


// One way, in this process, over the copies in `directory`: one line per
// write and a median.
int measure(const QString &directory, int writes, bool policy)
{
    QStringList files = QDir(directory).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (QString &file : files)
        file = directory + QLatin1Char('/') + file;
    // A composer on a thread of its own that lives across the writes, as
    // the recorder's does.
    QThread videoThread;
    VideoComposer *composer = new VideoComposer;
    composer->moveToThread(&videoThread);
    QObject::connect(&videoThread, &QThread::finished, composer, &QObject::deleteLater);
    videoThread.start();

    const char *way = policy ? "policy" : "defaults";
    QVector<double> spikes;
    QVector<double> lefts;
    for (int write = 1; write <= writes; ++write) {
        // Each write reads copies of the copies, which it deletes.
        QTemporaryDir target(directory + QStringLiteral("/write-XXXXXX"));
        QStringList copies;
        for (const QString &file : files) {
            const QString copy = target.filePath(QFileInfo(file).fileName());
            if (!QFile::copy(file, copy)) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(file));
                return 1;
            }
            copies.append(copy);
        }
        const int arenasBefore = mallocArenas();
        const long before = statusKiB("VmRSS:");
        if (!resetPeak()) {
            std::fprintf(stderr, "cannot reset the peak through /proc/self/clear_refs\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const long peak = peakDuring([&] {
            // Handed over from a thread other than the GUI thread, the batch
            // takes the copies' own size, whatever screen the bench runs on.
            std::thread([&] {
                emit composer->requestConvertImageFilesToVideo(copies, {}, target.filePath(segmentName));
            }).join();
            composer->waitForQueuedBatches();
        });
        const double seconds = timer.elapsed() / 1000.0;
        const long after = statusKiB("VmRSS:");
        const VideoComposer::SegmentWriteStatistics statistics = composer->lastWriteStatistics();
        std::printf("%-8s write %d: before %6.1f  peak %6.1f (+%5.1f)  after %6.1f (left %+5.1f)  took %4.1f s, "
                    "%d frames read, at most %d held, malloc arenas %d -> %d\n",
                    way, write, mib(before), mib(peak), mib(peak - before), mib(after), mib(after - before),
                    seconds, statistics.framesRead, statistics.mostFramesHeld, arenasBefore, mallocArenas());
        std::fflush(stdout);
        spikes.append(mib(peak - before));
        lefts.append(mib(after - before));
    }
    videoThread.quit();
    videoThread.wait();
    std::sort(spikes.begin(), spikes.end());
    std::sort(lefts.begin(), lefts.end());
    std::printf("%-8s median per write: peak +%.1f, left %+.1f\n", way, spikes.at(spikes.size() / 2),
                lefts.at(lefts.size() / 2));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything allocates, as the program does.
    if (argc == 5 && qstrcmp(argv[1], "--measure") == 0 && qstrcmp(argv[4], "policy") == 0
        && !applyProcessMemoryPolicy())
        std::fprintf(stderr, "the system did not take the memory policy\n");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList arguments = application.arguments();
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--measure"))
        return measure(arguments.at(2), qMax(1, arguments.at(3).toInt()), arguments.at(4) == QLatin1String("policy"));

    const int writes = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 5;
    // On the disk the history lives on, not a memory file system.
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/.cache/bench-segmentwritememory-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    for (int index = 1; index <= MAX_FRAMES_PER_VIDEO; ++index) {
        const QString path = dir.filePath(recoveryFileName(segmentName, uint(index)));
        if (!writeRecoveryFile(path, encodeFastPng(terminalScreen(index - 1)))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("segment writes from %d recovery copies of %dx%d terminal text (MiB); policy: the program's memory "
                "policy, defaults: glibc's and the system's\n",
                int(MAX_FRAMES_PER_VIDEO), frameSize.width(), frameSize.height());
    std::fflush(stdout);
    int failures = 0;
    for (const char *way : {"defaults", "policy"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--measure"), dir.path(), QString::number(writes), QLatin1String(way)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "the %s way failed\n", way);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
