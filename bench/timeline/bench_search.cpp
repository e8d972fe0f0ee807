// Searching a month of history: a real frame index and real segments of 30
// days (100 frames a day, 1280 x 720, every frame carrying the keyword, every
// fifth one a semantic match). Measured through VideoInfo as the QML drives
// it: the time from the keystroke to the first card and to 36 cards of each
// tab, and the GUI thread's time for a keystroke while the previous search
// is still inside its count queries.

#include "configmanager.h"
#include "searchhistory.h"
#include "videoimageprovider.h"
#include "videoinfo.h"
#include "videopreviewitem.h"
#include "videoreader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const int days = 30;
const int framesPerDay = 100;
const QSize frameSize(1280, 720);

struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<SearchStore> store;
    std::unique_ptr<VideoReader> reader;
    std::unique_ptr<VideoImageProvider> provider;
    std::unique_ptr<VideoPreviewItem> item;
    std::unique_ptr<ConfigManager> config;
    std::unique_ptr<VideoInfo> info;
};
Bench *bench = nullptr;

bool buildStore()
{
    bench->store = std::make_unique<SearchStore>(bench->dir.path());
    bench->store->frameSize = frameSize;
    writeSearchHistory(*bench->store, days, framesPerDay, [](int n) {
        QString text = QStringLiteral("editor word line %1").arg(n);
        if (n % 5 == 0)
            text += QLatin1Char(' ') + SearchStore::visualTag(QStringLiteral("word"));
        return text;
    });
    bench->reader = std::make_unique<VideoReader>(bench->store.get());
    bench->provider = std::make_unique<VideoImageProvider>(bench->reader.get());
    bench->item = std::make_unique<VideoPreviewItem>();
    bench->config = std::make_unique<ConfigManager>();
    bench->info = std::make_unique<VideoInfo>(bench->provider.get(), bench->reader.get(), bench->item.get(),
                                              bench->config.get());
    return bench->info->getDayAppModel()->rowCount() > 0;
}

// Runs the event loop until the model holds `rows` rows; the elapsed time.
double millisUntilRows(QAbstractListModel *model, int rows, const QElapsedTimer &since)
{
    while (model->rowCount() < rows) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (since.elapsed() > 60000)
            return -1;
    }
    return since.nsecsElapsed() / 1e6;
}

void percentiles(benchmark::State &state, const char *name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[std::string(name) + "_p50_ms"] = values.at(values.size() / 2);
    state.counters[std::string(name) + "_max_ms"] = values.back();
}

void search(benchmark::State &state, bool textTab)
{
    QAbstractListModel *model = textTab ? bench->info->getTextMatchResultModel() : bench->info->getImageMatchResultModel();
    std::vector<double> first;
    std::vector<double> page;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (textTab)
            bench->info->showTextSearchResult(QStringLiteral("word"));
        else
            bench->info->showImageSearchResult(QStringLiteral("word"));
        const double toFirst = millisUntilRows(model, 1, timer);
        const double toPage = millisUntilRows(model, 36, timer);
        if (toFirst < 0 || toPage < 0) {
            state.SkipWithError("no 36 results");
            break;
        }
        state.SetIterationTime(toPage / 1000.0);
        first.push_back(toFirst);
        page.push_back(toPage);
        bench->info->clearSearchTaskAndResult();
    }
    percentiles(state, "first_result", first);
    percentiles(state, "36_results", page);
}

void textSearch(benchmark::State &state)
{
    search(state, true);
}
BENCHMARK(textSearch)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void imageSearch(benchmark::State &state)
{
    search(state, false);
}
BENCHMARK(imageSearch)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The GUI thread's time for a keystroke; `startPrevious` leaves the
// previous search running where the keystroke meets it.
void keystroke(benchmark::State &state, const std::function<void()> &startPrevious)
{
    std::vector<double> millis;
    for (auto _ : state) {
        startPrevious();
        QElapsedTimer timer;
        timer.start();
        bench->info->showTextSearchResult(QStringLiteral("word"));
        const double elapsed = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        millis.push_back(elapsed);
        state.PauseTiming();
        bench->store->openGate();
        bench->info->deleteSearchThread();
        bench->info->clearSearchTaskAndResult();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    percentiles(state, "keystroke", millis);
}

// The previous search is held inside its count query, as a slow store
// holds it; the keystroke must not wait for it.
void keystrokeWhilePreviousCounts(benchmark::State &state)
{
    keystroke(state, [] {
        bench->store->closeGate();
        bench->info->showTextSearchResult(QStringLiteral("wor"));
        while (bench->store->waitingQueries() < 1)
            QThread::yieldCurrentThread();
    });
}
BENCHMARK(keystrokeWhilePreviousCounts)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The previous search is decoding the frames of its first page.
void keystrokeWhilePreviousLoads(benchmark::State &state)
{
    keystroke(state, [] {
        bench->info->showTextSearchResult(QStringLiteral("wor"));
        QElapsedTimer since;
        since.start();
        millisUntilRows(bench->info->getTextMatchResultModel(), 1, since);
    });
}
BENCHMARK(keystrokeWhilePreviousLoads)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    registerSharedMetaTypes();
    benchmark::Initialize(&argc, argv);
    Bench state;
    bench = &state;
    QElapsedTimer built;
    built.start();
    if (!buildStore()) {
        std::fprintf(stderr, "could not build the store\n");
        return 1;
    }
    std::printf("store of %d days x %d frames built in %lld ms\n", days, framesPerDay, built.elapsed());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench->info.reset();
    return 0;
}
