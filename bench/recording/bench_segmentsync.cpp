// What forcing a finished segment to the disk costs: one 100-frame 1080p
// segment (a desktop with text and a photo-like region that change every
// second) is written once by the encoder; then its bytes are put in place
// again and again the old way (write, rename) and the new way (write, then
// replaceFile: sync the file's data, rename, sync the directory),
// alternating, in one run. The segment's own encode time is printed beside
// it for scale.

#include "filereplacement.h"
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

namespace {

const QSize frameSize(1920, 1080);
const int rounds = 20;

QVector<QImage> desktopFrames()
{
    QRandomGenerator random(11);
    QImage photo(640, 420, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x3f3f3fu) | quint32((x * 255 / 640) << 16 | (y * 255 / 420));
    }
    QVector<QImage> frames;
    for (int second = 0; second < MAX_FRAMES_PER_VIDEO; ++second) {
        QImage frame(frameSize, QImage::Format_RGB32);
        frame.fill(QColor(236, 238, 242));
        QPainter painter(&frame);
        painter.drawImage(1180 + (second % 7) * 4, 200, photo);
        painter.setPen(Qt::black);
        for (int line = 0; line < 40; ++line)
            painter.drawText(60, 120 + line * 22,
                             QStringLiteral("%1: line %2 of the document being typed, second %3")
                                 .arg(line + second).arg(line).arg(second));
        frames.append(frame);
    }
    return frames;
}

bool putInPlace(const QByteArray &bytes, const QString &target, bool sync)
{
    const QString part = target + QStringLiteral(".part.mp4");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (sync)
        return replaceFile(part, target) == FileReplacement::Outcome::Durable;
    return std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // On the disk the history lives on, not a memory file system.
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/.cache/bench-segmentsync-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const QString segment = dir.filePath(QStringLiteral("2024-05-01_10-00-00.mp4"));

    VideoComposer composer;
    QElapsedTimer timer;
    timer.start();
    bool written = false;
    QMetaObject::invokeMethod(&composer, "convertImagesToVideo", Qt::DirectConnection, Q_RETURN_ARG(bool, written),
                              Q_ARG(QVector<QImage>, desktopFrames()), Q_ARG(QString, segment));
    const double encodeMs = timer.nsecsElapsed() / 1e6;
    QFile file(segment);
    if (!written || !file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();

    QVector<double> plain;
    QVector<double> synced;
    for (int round = 0; round < rounds; ++round) {
        for (bool sync : {false, true}) {
            timer.restart();
            if (!putInPlace(bytes, dir.filePath(QStringLiteral("copy.mp4")), sync))
                return 1;
            (sync ? synced : plain).append(timer.nsecsElapsed() / 1e6);
        }
    }
    std::printf("segment: %d frames at %dx%d, %.1f MiB, encoded (with its syncs) in %.0f ms\n",
                MAX_FRAMES_PER_VIDEO, frameSize.width(), frameSize.height(), bytes.size() / 1048576.0, encodeMs);
    std::printf("%-38s %10s %10s\n", "putting the segment in place", "median ms", "max ms");
    std::printf("%-38s %10.2f %10.2f\n", "old: write, rename", median(plain), *std::max_element(plain.begin(), plain.end()));
    std::printf("%-38s %10.2f %10.2f\n", "new: write, fdatasync, rename, fsync", median(synced),
                *std::max_element(synced.begin(), synced.end()));
    std::printf("cost of the syncs per segment: %.2f ms (median, %d rounds each)\n", median(synced) - median(plain),
                rounds);
    return 0;
}
