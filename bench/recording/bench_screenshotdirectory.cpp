// The storage-limit check measures the whole screenshot store on every new
// segment: a walk of a store of 60,000 files (12 months of 25 days of 200
// files, the size of a long recorded history with its PNG recovery files).
// The start-up walk that makes the history private passes over the same
// tree once per start: beside the size walk, its cost on a tree that is
// private already (every start) and on one an earlier version left with the
// umask's modes (the first start).

#include "privatestorage.h"
#include "screenshotdirectory.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Store
{
public:
    Store()
    {
        QByteArray chunk(512, 'x');
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 25; ++day) {
                const QString dayDir = m_dir.path() + QStringLiteral("/2025-%1/2025-%1-%2")
                                                          .arg(month, 2, 10, QLatin1Char('0'))
                                                          .arg(day, 2, 10, QLatin1Char('0'));
                QDir().mkpath(dayDir);
                for (int file = 0; file < 200; ++file) {
                    const QByteArray path = QFile::encodeName(dayDir + QStringLiteral("/f%1.png").arg(file));
                    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (fd < 0)
                        continue;
                    const ssize_t written = ::write(fd, chunk.constData(), static_cast<size_t>(1 + file));
                    m_bytes += written > 0 ? written : 0;
                    ::close(fd);
                }
            }
        }
    }
    QString root() const { return m_dir.path(); }
    qint64 bytes() const { return m_bytes; }

private:
    QTemporaryDir m_dir;
    qint64 m_bytes = 0;
};

void BM_DirectorySizeOf60000Files(benchmark::State &state)
{
    static const Store store;
    for (auto _ : state) {
        const qint64 size = ScreenshotDirectory::getDirectorySize(store.root());
        if (size != store.bytes()) {
            state.SkipWithError("size walk gave a wrong total");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
    state.counters["files"] = 60000;
}
BENCHMARK(BM_DirectorySizeOf60000Files)->Unit(benchmark::kMillisecond);

// Back to what an earlier version wrote: 0755 directories, 0644 files.
void loosen(const QString &root)
{
    ::chmod(QFile::encodeName(root).constData(), 0755);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
    }
}

void BM_PrivateWalkOf60000PrivateFiles(benchmark::State &state)
{
    static const Store store;
    tightenPrivateTree(store.root());
    for (auto _ : state) {
        const PrivateTreeWalk walk = tightenPrivateTree(store.root());
        if (walk.tightened != 0 || walk.entries != 60000 + 12 * 25 + 12 + 1) {
            state.SkipWithError("the walk changed a private tree or missed entries");
            break;
        }
        benchmark::DoNotOptimize(walk);
    }
    state.counters["files"] = 60000;
}
BENCHMARK(BM_PrivateWalkOf60000PrivateFiles)->Unit(benchmark::kMillisecond);

void BM_PrivateWalkOf60000OlderFiles(benchmark::State &state)
{
    static const Store store;
    for (auto _ : state) {
        state.PauseTiming();
        loosen(store.root());
        state.ResumeTiming();
        const PrivateTreeWalk walk = tightenPrivateTree(store.root());
        if (walk.tightened != walk.entries) {
            state.SkipWithError("the walk left entries open to others");
            break;
        }
        benchmark::DoNotOptimize(walk);
    }
    state.counters["files"] = 60000;
}
BENCHMARK(BM_PrivateWalkOf60000OlderFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
