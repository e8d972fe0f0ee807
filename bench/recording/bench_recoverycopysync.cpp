// What forcing a frame's recovery copy to the disk costs: the PNG copies of
// 1920x1080 desktop frames (a page of text and a photo-like region, new in
// every frame) are written again and again, alternating in one run, the
// first way (write, close), the data synced (write, fdatasync, close) and
// the way the capture writes them now, the data and then the directory
// synced. Each write makes a new file, as each kept frame does. On the disk the history lives on. In the
// capture the copy is written on a thread of its own while the frame's
// embedding is computed, so the GUI thread waits only for what the write
// takes beyond the embedding.

#include "fastpng.h"
#include "recoverycopy.h"
#include "videocomposer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

const QSize frameSize(1920, 1080);
const int distinctFrames = 8;
const int rounds = 60;

QByteArray copyOfFrame(int frame)
{
    QImage image(frameSize, QImage::Format_RGB32);
    image.fill(QColor(216, 220, 228));
    QRandomGenerator random{quint32(frame + 1)};
    for (int y = 560; y < 980; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 1200; x < 1840; ++x)
            line[x] = 0xff000000u | (random.generate() & 0x3f3f3fu) | quint32((x - 1200) / 3) << 16 | quint32(y - 560) / 2;
    }
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int row = 0; row < 44; ++row)
        painter.drawText(40, 30 + row * 24,
                         QStringLiteral("frame %1, row %2: minutes of the planning meeting, figures revised").arg(frame).arg(row));
    painter.end();
    return encodeFastPng(image);
}

// The copy as it was written before it was synced (the private mode it is
// created with costs nothing here).
bool writeUnsynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// The copy as it was written before its directory was synced too.
bool writeDataSynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush()
        && syncFileDataToDisk(file.handle(), path);
}

struct Figures
{
    QVector<double> ms;
    double median() const
    {
        QVector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(sorted.size() / 2);
    }
    double mean() const { return std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size(); }
    double max() const { return *std::max_element(ms.begin(), ms.end()); }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/.cache/bench-recoverycopysync-XXXXXX"));
    if (!dir.isValid())
        return 1;
    QVector<QByteArray> copies;
    qint64 bytes = 0;
    for (int frame = 0; frame < distinctFrames; ++frame) {
        copies.append(copyOfFrame(frame));
        bytes += copies.last().size();
    }

    enum Way { Old, DataSynced, New, Ways };
    const char *names[Ways] = {"first: write", "then: write, fdatasync", "new: fdatasync, directory fsync"};
    Figures figures[Ways];
    QElapsedTimer timer;
    int written = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int way = 0; way < Ways; ++way) {
            const QByteArray &copy = copies.at(written % distinctFrames);
            const QString path = dir.filePath(QStringLiteral("2030-03-14_10-00-00.mp4_%1.png").arg(++written, 4, 10, QLatin1Char('0')));
            timer.start();
            const bool ok = way == Old          ? writeUnsynced(path, copy)
                          : way == DataSynced ? writeDataSynced(path, copy)
                                              : writeRecoveryFile(path, copy);
            figures[way].ms.append(timer.nsecsElapsed() / 1e6);
            if (!ok)
                return 1;
        }
        // The copies of a written segment are deleted; so are these, now and
        // then, so the directory stays the size of one open segment's.
        if (round % 30 == 29) {
            for (const QString &entry : QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files))
                QFile::remove(dir.filePath(entry));
        }
    }

    std::printf("recovery copies: %d distinct %dx%d frames, %.2f MiB each on average, %d writes each way\n",
                distinctFrames, frameSize.width(), frameSize.height(), bytes / double(distinctFrames) / 1048576.0, rounds);
    std::printf("%-34s %10s %10s %10s\n", "writing one frame's copy", "median ms", "mean ms", "max ms");
    for (int way = 0; way < Ways; ++way)
        std::printf("%-34s %10.2f %10.2f %10.2f\n", names[way], figures[way].median(), figures[way].mean(),
                    figures[way].max());
    std::printf("cost of the fdatasync per frame: %.2f ms (median), %.2f ms (mean)\n",
                figures[DataSynced].median() - figures[Old].median(), figures[DataSynced].mean() - figures[Old].mean());
    std::printf("cost of the directory's fsync per frame: %.2f ms (median), %.2f ms (mean)\n",
                figures[New].median() - figures[DataSynced].median(), figures[New].mean() - figures[DataSynced].mean());
    return 0;
}
