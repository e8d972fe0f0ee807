// Segment encoder and frame decoder at 1920 x 1080 on desktop-like frames
// and on a full screen of terminal text: the time and peak memory of writing
// one 100-frame segment, its bytes per frame against the same frames as PNG
// files and with one slice per frame against several, and the latency of
// looking up random frames in a warm and a cold segment and of stepping
// through one, beside the ffmpeg command-line tool extracting the same frames.
//
// Lookups run for each scene on a single-slice segment (the form stored
// histories hold) and a multi-slice one, each decoded on one thread (the way
// single-slice segments decode) and on the decoder's default threads, every
// frame from the key frame on; and on the default threads leaving out the
// frames a lookup does not need. The old and the new ways stand side by
// side in one run.

#include "frameextractor.h"
#include "videocomposer.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QSize frameSize(1920, 1080);
const int lookupsWarm = 300;
const int lookupsCold = 60;

enum Scene { Desktop = 0, Terminal = 1, SceneCount };
const char *const sceneNames[SceneCount] = {"desktop", "terminal"};

QTemporaryDir *workDir = nullptr;
QVector<QImage> *frames = nullptr;
// Peak resident memory with the batch in memory, before and after the
// first encode of the run.
double peakWithBatchMiB = 0;
double peakAfterEncodeMiB = 0;

// The segment of a scene written with the given slices per frame; without
// arguments the desktop as the encoder writes it today.
QString segmentPath(int scene = Desktop, int slices = VIDEO_SLICES)
{
    return workDir->filePath(QStringLiteral("%1-%2/2024-05-01_10-00-00.mp4").arg(sceneNames[scene]).arg(slices));
}

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A desktop as it changes over 100 seconds of work: a wallpaper, a panel
// with a clock, an editor being typed into and scrolled now and then, a
// browser page with a photo, a terminal printing a line per frame and a
// moving pointer.
QVector<QImage> desktopFrames(int count)
{
    static const QStringList words = {
        QStringLiteral("return"), QStringLiteral("const"), QStringLiteral("QString"), QStringLiteral("segment"),
        QStringLiteral("frame"), QStringLiteral("if"), QStringLiteral("index"), QStringLiteral("path"),
        QStringLiteral("auto"), QStringLiteral("for"), QStringLiteral("image"), QStringLiteral("void"),
        QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("nullptr"), QStringLiteral("encoder")};
    QRandomGenerator random(2024);
    QStringList editorLines;
    for (int line = 0; line < 400; ++line) {
        QString text = QString(4 * int(random.bounded(4)), QLatin1Char(' '));
        const int length = int(random.bounded(3, 11));
        for (int word = 0; word < length; ++word)
            text += words.at(int(random.bounded(words.size()))) + QLatin1Char(' ');
        editorLines.append(text);
    }
    QStringList pageLines;
    for (int line = 0; line < 200; ++line) {
        QString text;
        for (int word = 0; word < 12; ++word)
            text += words.at(int(random.bounded(words.size()))) + QLatin1Char(' ');
        pageLines.append(text);
    }
    QImage photo(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 3 + int(random.bounded(40))) % 256, (y * 2 + int(random.bounded(40))) % 256,
                                      (x + y + int(random.bounded(40))) % 256));
    }

    const QFont mono(QStringLiteral("DejaVu Sans Mono"), 11);
    const QFont sans(QStringLiteral("DejaVu Sans"), 11);
    QVector<QImage> result;
    for (int index = 0; index < count; ++index) {
        QImage image(frameSize, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient wallpaper(0, 0, frameSize.width(), frameSize.height());
        wallpaper.setColorAt(0, QColor(30, 60, 110));
        wallpaper.setColorAt(1, QColor(120, 40, 90));
        painter.fillRect(image.rect(), wallpaper);

        painter.fillRect(0, 0, frameSize.width(), 32, QColor(40, 40, 40));
        painter.setPen(Qt::white);
        painter.setFont(sans);
        painter.drawText(QRect(1700, 0, 200, 32), Qt::AlignCenter,
                         QStringLiteral("10:%1:%2").arg(index / 60, 2, 10, QLatin1Char('0')).arg(index % 60, 2, 10, QLatin1Char('0')));

        // Editor: scrolls three lines every ten frames, the last line grows.
        const QRect editor(60, 70, 1080, 900);
        painter.fillRect(editor.adjusted(0, 0, 0, 0), Qt::white);
        painter.fillRect(editor.x(), editor.y(), editor.width(), 30, QColor(225, 225, 225));
        painter.setPen(Qt::black);
        painter.drawText(editor.x() + 10, editor.y() + 20, QStringLiteral("videocomposer.cpp - Editor"));
        painter.setFont(mono);
        const int first = (index / 10) * 3;
        const int visible = 48;
        for (int line = 0; line < visible; ++line) {
            QString text = editorLines.at(first + line);
            if (line == visible - 1)
                text = text.left(index % text.size());
            painter.setPen(line % 7 == 0 ? QColor(0, 100, 0) : QColor(20, 20, 120));
            painter.drawText(editor.x() + 50, editor.y() + 50 + line * 18, text);
            painter.setPen(Qt::gray);
            painter.drawText(editor.x() + 5, editor.y() + 50 + line * 18, QString::number(first + line + 1));
        }

        // Browser page: scrolls every 25 frames.
        const QRect browser(1180, 120, 700, 600);
        painter.fillRect(browser, QColor(250, 250, 250));
        painter.fillRect(browser.x(), browser.y(), browser.width(), 40, QColor(210, 220, 235));
        painter.setFont(sans);
        const int scroll = (index / 25) * 120;
        painter.drawImage(browser.x() + 20, browser.y() + 60 - scroll % 240, photo);
        painter.setPen(QColor(50, 50, 50));
        for (int line = 0; line < 18; ++line)
            painter.drawText(browser.x() + 20, browser.y() + 290 + line * 17, pageLines.at((scroll / 17 + line) % pageLines.size()));

        // Terminal: one new line per frame.
        const QRect terminal(1180, 750, 700, 300);
        painter.fillRect(terminal, QColor(15, 15, 15));
        painter.setFont(mono);
        painter.setPen(QColor(80, 220, 80));
        for (int line = 0; line < 15; ++line) {
            const int number = index + line;
            painter.drawText(terminal.x() + 10, terminal.y() + 20 + line * 18,
                             QStringLiteral("[%1] built target lumentrac_%2").arg(number).arg(words.at(number % words.size())));
        }

        // Pointer.
        const QPoint pointer(200 + (index * 37) % 1500, 150 + (index * 53) % 800);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::black);
        painter.drawPolygon(QPolygon({pointer, pointer + QPoint(0, 18), pointer + QPoint(5, 13), pointer + QPoint(12, 13)}));
        painter.end();
        result.append(image);
    }
    return result;
}

// A terminal filling the screen with a build log that scrolls by two lines
// a frame: dense text of many words and numbers, the hardest of common
// screens to decode.
QVector<QImage> terminalFrames(int count)
{
    static const QStringList words = {
        QStringLiteral("Building"), QStringLiteral("CXX"), QStringLiteral("object"), QStringLiteral("recording/"),
        QStringLiteral("CMakeFiles/lumentrac.dir"), QStringLiteral("frameextractor.cpp.o"), QStringLiteral("Linking"),
        QStringLiteral("warning:"), QStringLiteral("unused"), QStringLiteral("variable"), QStringLiteral("-Wall"),
        QStringLiteral("[ 42%]"), QStringLiteral("timeline/"), QStringLiteral("-O2"), QStringLiteral("static"),
        QStringLiteral("library"), QStringLiteral("liblumentrac_common.a"), QStringLiteral("test"), QStringLiteral("Passed")};
    QRandomGenerator random(77);
    const QFont mono(QStringLiteral("DejaVu Sans Mono"), 11);
    const QColor colours[] = {QColor(220, 220, 220), QColor(80, 220, 80), QColor(230, 200, 60), QColor(90, 160, 240)};
    auto newLine = [&] {
        QString text = QStringLiteral("[%1/%2] ").arg(random.bounded(1000)).arg(1000);
        const int length = int(random.bounded(6, 18));
        for (int word = 0; word < length; ++word)
            text += words.at(int(random.bounded(words.size()))) + QLatin1Char(' ');
        return text;
    };
    const int lineHeight = 18;
    QStringList lines;
    for (int line = 0; line < frameSize.height() / lineHeight; ++line)
        lines.append(newLine());
    QVector<QImage> result;
    for (int index = 0; index < count; ++index) {
        for (int added = 0; added < 2; ++added) {
            lines.removeFirst();
            lines.append(newLine());
        }
        QImage image(frameSize, QImage::Format_RGB32);
        image.fill(QColor(12, 12, 16));
        QPainter painter(&image);
        painter.setFont(mono);
        for (int line = 0; line < lines.size(); ++line) {
            painter.setPen(colours[(line + index * 2) % 4]);
            painter.drawText(6, 14 + line * lineHeight, lines.at(line));
        }
        painter.end();
        result.append(image);
    }
    return result;
}

// Encoded off the GUI thread, where no screen is asked, so the segment
// takes the frames' own 1920 x 1080.
bool encodeSegment(const QVector<QImage> &images, const QString &path, int slices = VIDEO_SLICES)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    VideoComposer composer;
    composer.setSlicesPerFrame(slices);
    bool written = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QMetaObject::invokeMethod(&composer, "convertImagesToVideo", Qt::DirectConnection,
                                  Q_RETURN_ARG(bool, written), Q_ARG(QVector<QImage>, images), Q_ARG(QString, path));
    }));
    thread->start();
    thread->wait();
    return written;
}

void dropFromPageCache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

QVector<int> randomIndices(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QVector<int> indices;
    for (int i = 0; i < count; ++i)
        indices.append(int(random.bounded(MAX_FRAMES_PER_VIDEO)));
    return indices;
}

void reportPercentiles(benchmark::State &state, QVector<double> milliseconds)
{
    if (milliseconds.isEmpty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double quantile) {
        const int position = std::min(int(milliseconds.size()) - 1, int(quantile * milliseconds.size()));
        return milliseconds.at(position);
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = milliseconds.last();
}

// range(0): slices per frame.
void BM_EncodeSegment1080p(benchmark::State &state)
{
    const int slices = int(state.range(0));
    const QString path = workDir->filePath(QStringLiteral("encode/2024-05-01_10-00-00.mp4"));
    for (auto _ : state) {
        if (!encodeSegment(*frames, path, slices))
            state.SkipWithError("segment not written");
    }
    state.counters["slices"] = slices;
    state.counters["peak_rss_with_batch_MiB"] = peakWithBatchMiB;
    state.counters["peak_rss_after_encode_MiB"] = peakAfterEncodeMiB;
    state.counters["batch_MiB"] = frames->size() * frames->first().sizeInBytes() / 1048576.0;
}
BENCHMARK(BM_EncodeSegment1080p)->Arg(1)->Arg(VIDEO_SLICES)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// The file size of each scene's segment with one slice per frame and with
// several; range(0): the scene.
void BM_SegmentBytesBySlices(benchmark::State &state)
{
    const int scene = int(state.range(0));
    for (auto _ : state) {
    }
    const double single = QFileInfo(segmentPath(scene, 1)).size();
    const double multi = QFileInfo(segmentPath(scene, VIDEO_SLICES)).size();
    state.counters["single_slice_bytes"] = single;
    state.counters["multi_slice_bytes"] = multi;
    state.counters["growth_percent"] = single > 0 ? (multi / single - 1.0) * 100.0 : 0.0;
}
BENCHMARK(BM_SegmentBytesBySlices)->Arg(Desktop)->Arg(Terminal)->Iterations(1);

void BM_BytesPerFrameAgainstPng(benchmark::State &state)
{
    qint64 pngBytes = 0;
    for (auto _ : state) {
        pngBytes = 0;
        for (const QImage &image : *frames) {
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            pngBytes += data.size();
        }
    }
    const double segmentBytes = QFileInfo(segmentPath()).size();
    state.counters["segment_bytes_per_frame"] = segmentBytes / frames->size();
    state.counters["png_bytes_per_frame"] = double(pngBytes) / frames->size();
    state.counters["png_over_segment"] = pngBytes / segmentBytes;
}
BENCHMARK(BM_BytesPerFrameAgainstPng)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Lookup arguments: the scene, the segment's slices per frame, the
// decoder's threads (0: its default) and whether a lookup leaves out the
// frames it does not need (1) or decodes every frame from the key frame (0).
struct LookupSetting
{
    int scene;
    int slices;
    int threads;
    bool skips;
};

LookupSetting lookupSetting(benchmark::State &state)
{
    const LookupSetting setting{int(state.range(0)), int(state.range(1)), int(state.range(2)), state.range(3) != 0};
    state.SetLabel(QStringLiteral("%1, %2 slice(s), %3 thread(s), %4")
                       .arg(QLatin1String(sceneNames[setting.scene]))
                       .arg(setting.slices)
                       .arg(setting.threads == 0 ? QStringLiteral("default") : QString::number(setting.threads))
                       .arg(setting.skips ? QStringLiteral("unneeded frames skipped") : QStringLiteral("every frame"))
                       .toStdString());
    return setting;
}

void applySetting(FrameExtractor &extractor, const LookupSetting &setting)
{
    if (setting.threads > 0)
        extractor.setThreadCount(setting.threads);
    extractor.setSkipsUnneededFrames(setting.skips);
}

double processCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

// Times one lookup per iteration in an extractor that keeps the segment
// open, the index of each coming from `nextIndex`.
template<typename NextIndex>
void timeOpenLookups(benchmark::State &state, NextIndex nextIndex)
{
    const LookupSetting setting = lookupSetting(state);
    FrameExtractor extractor;
    applySetting(extractor, setting);
    extractor.setAbsoluteVideoName(segmentPath(setting.scene, setting.slices));
    QVector<double> latencies;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        const int index = nextIndex();
        QElapsedTimer timer;
        timer.start();
        const QImage image = extractor.requestGetFrame(index);
        latencies.append(timer.nsecsElapsed() / 1e6);
        if (image.size() != frameSize)
            state.SkipWithError("lookup failed");
    }
    state.counters["cpu_ms_per_lookup"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["threads"] = extractor.threadCount();
    reportPercentiles(state, latencies);
}

void lookupArguments(benchmark::internal::Benchmark *benchmark)
{
    for (int scene = 0; scene < SceneCount; ++scene) {
        for (int slices : {1, VIDEO_SLICES}) {
            for (int threads : {1, 0})
                benchmark->Args({scene, slices, threads, 0});
            benchmark->Args({scene, slices, 0, 1});
        }
    }
}

void BM_LookupWarm(benchmark::State &state)
{
    const QVector<int> indices = randomIndices(lookupsWarm, 11);
    int next = 0;
    timeOpenLookups(state, [&] { return indices.at(next++ % indices.size()); });
}
BENCHMARK(BM_LookupWarm)->Apply(lookupArguments)->Iterations(lookupsWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stepping through the segment one frame after another, as the timeline
// preview does when the pointer moves along a segment.
void BM_LookupNextFrame(benchmark::State &state)
{
    int next = 0;
    timeOpenLookups(state, [&] { return next++ % MAX_FRAMES_PER_VIDEO; });
}
BENCHMARK(BM_LookupNextFrame)->Apply(lookupArguments)->Iterations(2 * MAX_FRAMES_PER_VIDEO)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cold: the segment is not open and not in the page cache.
void BM_LookupCold(benchmark::State &state)
{
    const LookupSetting setting = lookupSetting(state);
    const QString path = segmentPath(setting.scene, setting.slices);
    const QVector<int> indices = randomIndices(lookupsCold, 12);
    QVector<double> latencies;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dropFromPageCache(path);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        FrameExtractor extractor;
        applySetting(extractor, setting);
        extractor.setAbsoluteVideoName(path);
        const QImage image = extractor.requestGetFrame(indices.at(next++ % indices.size()));
        latencies.append(timer.nsecsElapsed() / 1e6);
        if (image.size() != frameSize)
            state.SkipWithError("lookup failed");
    }
    reportPercentiles(state, latencies);
}
BENCHMARK(BM_LookupCold)->Apply(lookupArguments)->Iterations(lookupsCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ffmpeg tool seeking the same frames and converting one to BGRA, a new
// process per lookup (range(0): 1 = cold page cache).
void BM_FfmpegToolLookup(benchmark::State &state)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("ffmpeg not installed");
        for (auto _ : state) {
        }
        return;
    }
    const bool cold = state.range(0) == 1;
    const QVector<int> indices = randomIndices(cold ? lookupsCold : lookupsWarm, cold ? 12 : 11);
    QVector<double> latencies;
    int next = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromPageCache(segmentPath());
            state.ResumeTiming();
        }
        const int index = indices.at(next++ % indices.size());
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(index),
                               QStringLiteral("-i"), segmentPath(), QStringLiteral("-frames:v"), QStringLiteral("1"),
                               QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                               QStringLiteral("bgra"), QStringLiteral("-y"), QStringLiteral("/dev/null")});
        process.waitForFinished(30000);
        latencies.append(timer.nsecsElapsed() / 1e6);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            state.SkipWithError("ffmpeg failed");
    }
    reportPercentiles(state, latencies);
}
BENCHMARK(BM_FfmpegToolLookup)->Arg(0)->Iterations(lookupsWarm / 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegToolLookup)->Arg(1)->Iterations(lookupsCold)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    QVector<QImage> desktop = desktopFrames(MAX_FRAMES_PER_VIDEO);
    frames = &desktop;
    // The lookups need the segments even when only they are selected.
    peakWithBatchMiB = peakRssMiB();
    for (int slices : {VIDEO_SLICES, 1}) {
        if (!encodeSegment(desktop, segmentPath(Desktop, slices), slices)) {
            std::fprintf(stderr, "could not write the segment\n");
            return 1;
        }
        if (slices == VIDEO_SLICES)
            peakAfterEncodeMiB = peakRssMiB();
    }
    {
        const QVector<QImage> terminal = terminalFrames(MAX_FRAMES_PER_VIDEO);
        for (int slices : {VIDEO_SLICES, 1}) {
            if (!encodeSegment(terminal, segmentPath(Terminal, slices), slices)) {
                std::fprintf(stderr, "could not write the terminal segment\n");
                return 1;
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
