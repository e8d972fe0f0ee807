// The vector store at its expected size: 100,000 frames of 1024 floats.
//
// Prints, before the timed runs, the process's anonymous memory (RssAnon)
// after each quarter of the inserts and a warm search (mapped file pages are
// not counted there), then times a top-5000 search through the SDK and
// through EmbeddingScreenshotDatabase (text embedding and score filter
// included), a single frame's insert and a range delete.

#include "embeddingscreenshotdatabase.h"
#include "vectordb.h"
#include "vectordb_control.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int STORE_SIZE = 100000;
constexpr int BATCH = 1000;
constexpr int64_t FIRST_TIME = 1700000000;
const std::string COLLECTION = "screenshots";

std::shared_ptr<VectorDB::Database> client;
std::unique_ptr<EmbeddingScreenshotDatabase> store;
std::mt19937 generator(7);

std::vector<float> randomVector()
{
    std::normal_distribution<float> normal;
    std::vector<float> vector(EMBEDDING_DIMENSION);
    double sum = 0;
    for (float &value : vector) {
        value = normal(generator);
        sum += double(value) * value;
    }
    const float scale = float(1 / std::sqrt(sum));
    for (float &value : vector)
        value *= scale;
    return vector;
}

// Rows first .. first + count - 1, one second apart.
void insertRows(int first, int count)
{
    std::vector<std::string> ids;
    std::vector<std::vector<float>> vectors;
    std::vector<std::string> names;
    std::vector<int32_t> indexes;
    std::vector<int64_t> times;
    for (int i = first; i < first + count; ++i) {
        ids.push_back("{bench-" + std::to_string(i) + "}");
        vectors.push_back(randomVector());
        names.push_back("2023-11-14_22-13-20.mp4");
        indexes.push_back(i % 100 + 1);
        times.push_back(FIRST_TIME + i);
    }
    VectorDB::DmlResults results;
    const VectorDB::Status status = client->Insert(
        COLLECTION,
        {std::make_shared<VectorDB::VarCharFieldData>("id", ids),
         std::make_shared<VectorDB::FloatVecFieldData>("vector", vectors),
         std::make_shared<VectorDB::VarCharFieldData>("videoName", names),
         std::make_shared<VectorDB::Int32FieldData>("frameIndexOfVideo", indexes),
         std::make_shared<VectorDB::Int64FieldData>("realTime", times)},
        results);
    if (!status.IsOk()) {
        std::fprintf(stderr, "insert failed: %s\n", status.Message().c_str());
        std::exit(1);
    }
}

VectorDB::SearchArguments searchArguments()
{
    VectorDB::SearchArguments arguments;
    arguments.SetCollectionName(COLLECTION);
    arguments.SetTopK(5000);
    arguments.AddOutputField("videoName");
    arguments.AddOutputField("frameIndexOfVideo");
    arguments.AddOutputField("realTime");
    arguments.AddTargetVector("vector", randomVector());
    return arguments;
}

long statusKiB(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void BM_SearchTop5000(benchmark::State &state)
{
    const VectorDB::SearchArguments arguments = searchArguments();
    for (auto _ : state) {
        VectorDB::SearchResults results;
        client->Search(arguments, results, 0);
        benchmark::DoNotOptimize(results);
    }
}

void BM_VisualSearch(benchmark::State &state)
{
    SearchQuery query;
    query.keyword = QStringLiteral("red");
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getVisualScreenShotData(query));
}

void BM_SaveOneFrame(benchmark::State &state)
{
    const std::vector<float> vector = randomVector();
    const QVector<float> embedding(vector.begin(), vector.end());
    ScreenShotData frame;
    frame.videoName = QStringLiteral("2030-01-01_00-00-00.mp4");
    frame.realTime = 1900000000;
    for (auto _ : state) {
        ++frame.frameIndexOfVideo;
        store->saveScreenShotEmbedding(embedding, frame);
    }
    const long time = frame.realTime;
    store->deleteVectorDatabase(time, time);
}

// Deletes 1,000 rows (one timed delete per iteration), then puts them back.
void BM_RangeDelete1000(benchmark::State &state)
{
    for (auto _ : state) {
        VectorDB::DmlResults results;
        const std::string expression = std::to_string(FIRST_TIME + 50000) + " <= realTime && realTime <= "
                                       + std::to_string(FIRST_TIME + 50999);
        client->Delete(COLLECTION, expression, results);
        state.PauseTiming();
        if (results.IdArray().StrIDArray().size() != 1000)
            state.SkipWithError("delete did not remove 1000 rows");
        insertRows(50000, 1000);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_SearchTop5000)->Unit(benchmark::kMillisecond)->Repetitions(11)->ReportAggregatesOnly(true);
BENCHMARK(BM_VisualSearch)->Unit(benchmark::kMillisecond)->Repetitions(11)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveOneFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RangeDelete1000)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir directory;
    vectordbstandin::setDefaultDirectory(directory.path().toStdString());

    // The vector store makes the collection; the benchmark fills it in
    // batches through the SDK, as 100,000 single inserts would take long.
    store = std::make_unique<EmbeddingScreenshotDatabase>();
    while (!store->isConnected() || store->embeddingText(QStringLiteral("red")).isEmpty())
        QThread::msleep(10);
    client = VectorDB::Database::Create();
    client->Connect(VectorDB::ConnectParam());

    // The AI sessions finish starting before the first figure.
    QThread::sleep(2);
    auto report = [](int vectors) {
        VectorDB::SearchResults results;
        client->Search(searchArguments(), results, 0);
        std::printf("%6d vectors, after a search: RssAnon %6ld KiB, RssFile %6ld KiB\n", vectors,
                    statusKiB("RssAnon:"), statusKiB("RssFile:"));
    };
    report(0);
    int stored = 0;
    for (int target : {BATCH, STORE_SIZE / 4, STORE_SIZE / 2, 3 * STORE_SIZE / 4, STORE_SIZE}) {
        for (; stored < target; stored += BATCH)
            insertRows(stored, BATCH);
        report(stored);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    client->Disconnect();
    client.reset();
    store.reset();
    return 0;
}
