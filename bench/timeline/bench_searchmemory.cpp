// What search results hold: a real frame index and real 1920 x 1080 segments
// (an editor whose text changes with every frame), searched through
// VideoInfo as the QML drives it: the first page of both tabs (36 text and
// 36 image cards), then three further text pages of 12. Two ways side by
// side, each in a fresh process of this program over the same history, so
// that neither inherits the other's heap:
//   frames: every card holds its decoded frame (the earlier way);
//   cards:  every card holds its image at the size a card shows on a
//           1920 x 1080 screen, and opening a card decodes its frame.
// Printed: resident memory growth, bytes of the images the cards serve,
// time to the cards, the GUI thread's time to open a card, and the threads
// of the process at the end.
//
//   bench_searchmemory [--cores N]
//
// --cores N runs both ways on the first N processors this process may use
// (as `taskset -c` would), which the program sees as the machine's size
// when it sizes its thread pools; the processors it sees are printed first.

#include "configmanager.h"
#include "frameextractor.h"
#include "processoraffinity.h"
#include "processorcount.h"
#include "searchhistory.h"
#include "videoimageprovider.h"
#include "videoinfo.h"
#include "videopreviewitem.h"
#include "videoreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

const QSize frameSize(1920, 1080);
const int days = 2;
const int framesPerDay = 100;
// 234 x 132 of the 1920 x 1034 layout on a 1920 x 1080 screen.
const QSize fullHdCard(234, 138);
const QString keyword = QStringLiteral("word");

void buildHistory(const QString &directory)
{
    SearchStore store(directory);
    store.frameSize = frameSize;
    // Every frame a text match, every second one a semantic match.
    writeSearchHistory(store, days, framesPerDay, [](int n) {
        QString text = QStringLiteral("editor word line %1").arg(n);
        if (n % 2 == 0)
            text += QLatin1Char(' ') + SearchStore::visualTag(keyword);
        return text;
    });
}

long statusValue(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long residentKiB()
{
    return statusValue("VmRSS:");
}

// The reader's region recognition loads its recognisers on threads of their
// own when it is built, some 200 MiB that the program has in place long
// before a search (its frame recognition loads them at start-up). Measuring
// starts once they are: when resident memory has stayed within 1 MiB for
// two seconds.
bool waitForSettledMemory()
{
    QElapsedTimer timer;
    timer.start();
    QVector<long> recent;
    while (timer.elapsed() < 120000) {
        QElapsedTimer tick;
        tick.start();
        while (tick.elapsed() < 250)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        recent.append(residentKiB());
        if (recent.size() > 8)
            recent.removeFirst();
        if (recent.size() == 8 && *std::max_element(recent.cbegin(), recent.cend())
                                          - *std::min_element(recent.cbegin(), recent.cend()) <= 1024)
            return true;
    }
    return false;
}

bool waitForRows(QAbstractListModel *model, int rows)
{
    QElapsedTimer timer;
    timer.start();
    while (model->rowCount() < rows) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (timer.elapsed() > 120000)
            return false;
    }
    return true;
}

qint64 servedBytes(VideoImageProvider &provider, QAbstractListModel *model)
{
    qint64 bytes = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        auto *item = model->data(model->index(row), 257).value<VideoPreviewItem *>();
        QSize size;
        bytes += provider.requestImage(item->videoPreviewImageSource().mid(19), &size, QSize()).sizeInBytes();
    }
    return bytes;
}

// One way, in this process: prints one line of figures.
int measure(const QString &directory, bool cards)
{
    SearchStore store(directory);
    VideoReader reader(&store);
    VideoImageProvider provider(&reader);
    VideoPreviewItem item;
    ConfigManager config;
    auto info = std::make_unique<VideoInfo>(&provider, &reader, &item, &config);
    reader.setSearchImageSize(cards ? fullHdCard : QSize());
    QAbstractListModel *text = info->getTextMatchResultModel();
    QAbstractListModel *image = info->getImageMatchResultModel();

    // The decoder and the index are opened once before measuring, as a
    // program that has shown its timeline has them.
    info->showTextSearchResult(keyword);
    if (!waitForRows(text, 1))
        return 1;
    info->clearSearchTaskAndResult();
    info->deleteSearchThread();
    QCoreApplication::processEvents();
    if (!waitForSettledMemory())
        return 1;

    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    info->showTextSearchResult(keyword);
    if (!waitForRows(text, 36))
        return 1;
    info->clearSearchTask();
    info->continueShowImageSearchResult(keyword);
    if (!waitForRows(image, 36))
        return 1;
    const double firstPagesMs = timer.nsecsElapsed() / 1e6;
    info->deleteSearchThread();
    QCoreApplication::processEvents();
    const long afterFirstPages = residentKiB();
    const qint64 firstPagesBytes = servedBytes(provider, text) + servedBytes(provider, image);

    for (int page = 1; page <= 3; ++page) {
        info->clearSearchTask();
        info->continueShowTextSearchResult(keyword);
        if (!waitForRows(text, 36 + 12 * page))
            return 1;
    }
    info->deleteSearchThread();
    QCoreApplication::processEvents();
    const long afterFurtherPages = residentKiB();

    // Opening cards, as the QML does on a click.
    double openMs = 0;
    const int opened = 10;
    for (int row = 0; row < opened; ++row) {
        auto *card = text->data(text->index(row), 257).value<VideoPreviewItem *>();
        QElapsedTimer open;
        open.start();
        info->pinSearchResultImage(2, card->videoPreviewImageSource());
        QSize size;
        const QImage large = provider.requestImage(card->videoPreviewImageSource().mid(19), &size, QSize());
        openMs += open.nsecsElapsed() / 1e6;
        if (large.size() != frameSize)
            return 1;
    }

    // The earlier way found an opened card's frame in memory; its open time
    // is not this program's, so it is left out.
    const QByteArray open = cards ? QByteArray::number(openMs / opened, 'f', 1) : QByteArray("-");
    std::printf("%-7s %10.1f %12.1f %14.1f %12.1f %12s %12.1f %8ld\n", cards ? "cards" : "frames",
                (afterFirstPages - before) / 1024.0, firstPagesBytes / 1048576.0,
                (afterFurtherPages - afterFirstPages) / 1024.0 / 3, firstPagesMs, open.constData(),
                afterFurtherPages / 1024.0, statusValue("Threads:"));
    std::fflush(stdout);
    info.reset();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    registerSharedMetaTypes();
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--measure"))
        return measure(arguments.at(2), arguments.at(3) == QLatin1String("cards"));

    const int cores = arguments.indexOf(QStringLiteral("--cores"));
    if (cores > 0 && (cores + 1 >= arguments.size() || !keepFirstProcessors(arguments.at(cores + 1).toInt()))) {
        std::fprintf(stderr, "usage: %s [--cores N], N at most the processors this process may use\n",
                     qPrintable(arguments.first()));
        return 2;
    }
    std::printf("processors: %d on the machine (QThread::idealThreadCount %d, hardware_concurrency %u), %d usable "
                "(affinity mask); the frame decoder takes %d threads\n",
                int(sysconf(_SC_NPROCESSORS_ONLN)), QThread::idealThreadCount(), std::thread::hardware_concurrency(),
                usableProcessorCount(), FrameExtractor().threadCount());

    QTemporaryDir dir;
    QElapsedTimer built;
    built.start();
    buildHistory(dir.path());
    std::printf("history of %d days x %d frames at %dx%d built in %lld ms\n", days, framesPerDay, frameSize.width(),
                frameSize.height(), built.elapsed());
    std::printf("%-7s %10s %12s %14s %12s %12s %12s %8s\n", "way", "rss_MiB", "images_MiB", "rss_page_MiB",
                "pages_ms", "open_ms", "rss_end_MiB", "threads");
    std::printf("        (first page of both tabs, 72 cards) (each further text page of 12)\n");
    std::fflush(stdout);
    int failures = 0;
    for (const char *way : {"frames", "cards"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--measure"), dir.path(), QLatin1String(way)});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the %s way failed\n", way);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
