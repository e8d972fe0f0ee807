// The timeline's data at the sizes of a month of recording: loading 30 days
// of 5,760 frames each (8 hours at one frame per 5 s) into the day map and
// the day model, and one hover preview at 1920 x 1080 on a stored segment
// (decoded from its MP4) and on the segment being recorded (its frame read
// from the recovery PNG). The stored segment is hovered as a single-slice
// segment decoded on one thread (the old way) and as a multi-slice one
// decoded on the decoder's default threads, each decoding every frame from
// the key frame, and both again leaving out the frames a lookup does not
// need (the new way), through the image provider as the QML asks for it.

#include "dayappmodel.h"
#include "frameextractor.h"
#include "screenhistorysource.h"
#include "videocomposer.h"
#include "videoimageprovider.h"
#include "videoreader.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QSize frameSize(1920, 1080);
const int daysLoaded = 30;
const int framesPerDay = 5760;
const int segmentFrames = 100;
const int applicationCount = 12;

QTemporaryDir *workDir = nullptr;
QStringList *desktopFiles = nullptr;

QString segmentPath(int slices = VIDEO_SLICES)
{
    return workDir->filePath(QStringLiteral("%1/2024-05-01_10-00-00.mp4").arg(slices));
}

QString pngPath(int frame)
{
    return workDir->filePath(QStringLiteral("2024-05-01_11-00-00.mp4_%1.png").arg(frame, 3, 10, QLatin1Char('0')));
}

// An editor and a terminal whose text changes with the frame number.
QImage desktopFrame(int index)
{
    QImage image(frameSize, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 110));
    QPainter painter(&image);
    painter.fillRect(60, 70, 1200, 900, Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11));
    painter.setPen(Qt::black);
    for (int line = 0; line < 48; ++line)
        painter.drawText(110, 120 + line * 18, QStringLiteral("line %1 of frame %2: const QString segment = frame;").arg(line + index).arg(index));
    painter.fillRect(1300, 600, 580, 420, Qt::black);
    painter.setPen(Qt::green);
    for (int line = 0; line < 20; ++line)
        painter.drawText(1310, 620 + line * 20, QStringLiteral("$ make -j8 [%1/%2]").arg(index + line).arg(index * 3));
    return image;
}

// The history as DataHandler serves it: days of runs cycling through the
// applications, a stored segment decoded per request, and the open
// segment's frames as PNG files.
class BenchHistory : public ScreenHistorySource
{
public:
    int runsPerDay = 288;
    bool openSegment = false;
    int slices = VIDEO_SLICES;
    FrameExtractor extractor;

    QStringList getFirstAndLastDay() override { return {}; }
    QList<ActiveAppInfo> getAppListOfDay(const QString &) override
    {
        QList<ActiveAppInfo> runs;
        for (int run = 0; run < runsPerDay; ++run)
            runs.append({desktopFiles->at(run % applicationCount), framesPerDay / runsPerDay});
        return runs;
    }
    DayFrameImage getScreenShotImageOfDay(const QString &, uint n) override
    {
        DayFrameImage frame;
        frame.realTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0)).toSecsSinceEpoch() + n;
        frame.desktopFilePath = desktopFiles->at(0);
        const int inSegment = int((n - 1) % segmentFrames) + 1;
        if (openSegment) {
            frame.image = QImage(pngPath(inSegment));
        } else {
            extractor.setAbsoluteVideoName(segmentPath(slices));
            frame.image = extractor.requestGetFrame(inSegment - 1);
        }
        return frame;
    }
    bool deleteUserData(TimeRange) override { return false; }
    QVector<ScreenShotData> getOcrScreenShotData(const SearchQuery &) const override { return {}; }
    QVector<ScreenShotData> getVisualScreenShotData(const SearchQuery &) const override { return {}; }
    QImage getScreenShotImageFromVideo(const QString &, uint) override { return {}; }
};

void loadThirtyDays(benchmark::State &state)
{
    BenchHistory history;
    history.runsPerDay = int(state.range(0));
    // Built once: its region-OCR session starts on a thread of its own.
    VideoReader reader(&history);
    for (auto _ : state) {
        DayAppModel model;
        const QDate newest(2024, 5, 30);
        for (int back = 0; back < daysLoaded; ++back) {
            const QDate day = newest.addDays(-back);
            const QList<AppItemInfo> segments = reader.getDayAppInfo(day.toString(QStringLiteral("yyyy-MM-dd")));
            model.insertDayAppModel(0, day.toString(QStringLiteral("yyyy/MM/dd")), segments);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["runs_per_day"] = double(history.runsPerDay);
    state.counters["segments"] = double(history.runsPerDay * daysLoaded);
}
BENCHMARK(loadThirtyDays)->Arg(24)->Arg(288)->Arg(1440)->Unit(benchmark::kMillisecond);

// One hover request per iteration at a random frame of the strip, its
// image then fetched through the image provider; the per-request times give
// the percentiles. threads 0 keeps the decoder's default; skips: the
// lookup leaves out the frames it does not need.
void hover(benchmark::State &state, bool openSegment, int slices = VIDEO_SLICES, int threads = 0, bool skips = true)
{
    BenchHistory history;
    history.openSegment = openSegment;
    history.runsPerDay = 1;
    history.slices = slices;
    if (threads > 0)
        history.extractor.setThreadCount(threads);
    history.extractor.setSkipsUnneededFrames(skips);
    VideoReader reader(&history);
    VideoImageProvider provider(&reader);
    reader.getDayAppInfo(QStringLiteral("2024-05-01"));
    QRandomGenerator random(7);
    std::vector<double> millis;
    int imageId = 0;
    for (auto _ : state) {
        const int frame = 1 + int(random.bounded(segmentFrames));
        QElapsedTimer timer;
        timer.start();
        const VideoPreviewImageItem item = reader.getVideoPreviewImgItem(0, (frame - 1) * 8 + 4, ++imageId);
        QSize size;
        const QImage image = provider.requestImage(item.imageSource, &size, QSize());
        millis.push_back(timer.nsecsElapsed() / 1e6);
        if (image.size() != frameSize) {
            state.SkipWithError("no 1920 x 1080 frame");
            break;
        }
        benchmark::DoNotOptimize(item.imageSource);
    }
    if (millis.empty())
        return;
    std::sort(millis.begin(), millis.end());
    state.counters["p50_ms"] = millis.at(millis.size() / 2);
    state.counters["p90_ms"] = millis.at(millis.size() * 9 / 10);
    state.counters["max_ms"] = millis.back();
}

// The decoder alone, for the share of the hover that is the frame itself.
void decodeStoredFrame(benchmark::State &state)
{
    BenchHistory history;
    QRandomGenerator random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(history.getScreenShotImageOfDay(QString(), 1 + random.bounded(segmentFrames)));
}
BENCHMARK(decodeStoredFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

// range(0): slices per frame of the segment, range(1): decoder threads (0:
// the default), range(2): 1 leaves out the frames a lookup does not need, 0
// decodes every frame from the key frame.
void hoverStoredSegment(benchmark::State &state)
{
    hover(state, false, int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    state.counters["skips_unneeded_frames"] = double(state.range(2));
    state.counters["slices"] = double(state.range(0));
    state.counters["threads"] = double(state.range(1) > 0 ? state.range(1) : FrameExtractor().threadCount());
}
BENCHMARK(hoverStoredSegment)
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})
    ->Args({VIDEO_SLICES, 0, 0})
    ->Args({1, 0, 1})
    ->Args({VIDEO_SLICES, 0, 1})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void hoverOpenSegment(benchmark::State &state)
{
    hover(state, true);
}
BENCHMARK(hoverOpenSegment)->Iterations(100)->Unit(benchmark::kMillisecond);

bool writeFixtures()
{
    for (int i = 0; i < applicationCount; ++i) {
        const QString path = workDir->filePath(QStringLiteral("app%1.desktop").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nName[de]=Programm %1\n"
                                  "Icon=application-%1\nExec=true\n").arg(i).toUtf8());
        desktopFiles->append(path);
    }
    QVector<QImage> frames;
    for (int index = 0; index < segmentFrames; ++index) {
        frames.append(desktopFrame(index));
        if (!frames.last().save(pngPath(index + 1)))
            return false;
    }
    // Encoded off the GUI thread, where no screen is asked, so the segment
    // keeps the frames' 1920 x 1080.
    for (int slices : {1, VIDEO_SLICES}) {
        if (!QDir().mkpath(QFileInfo(segmentPath(slices)).absolutePath()))
            return false;
        VideoComposer composer;
        composer.setSlicesPerFrame(slices);
        bool written = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            QMetaObject::invokeMethod(&composer, "convertImagesToVideo", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, written), Q_ARG(QVector<QImage>, frames),
                                      Q_ARG(QString, segmentPath(slices)));
        }));
        thread->start();
        thread->wait();
        if (!written)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    workDir = &dir;
    QStringList files;
    desktopFiles = &files;
    if (!writeFixtures()) {
        std::fprintf(stderr, "could not write the fixtures\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
