// GUI-thread cost of one kept 1920x1080 frame, from the screenshot to the
// filed row, stage by stage (the same calls the capture engine makes, in its
// order) and through the capture engine itself; the cost of a static screen;
// and the process's memory while it records.
//
// The grey conversion, similarity, PNG and embedding stages run every way
// in one run (see BM_KeptFrameStages); the totals add up each way's stages.
// Run on a private bus and a 1080p display:
//   tools/test-env --dbus --x11 --screen 1920x1080x24 --schemas <build>/schemas -- bench_capture

#include "aiabilityprovider.h"
#include "appinfohelper.h"
#include "databasemanager.h"
#include "imageembedding_control.h"
#include "imagebytes.h"
#include "imagehelpers.h"
#include "kwincontrol.h"
#include "fastpng.h"
#include "recoverycopy.h"
#include "screenhistorytracker.h"
#include "screenshotpipe.h"
#include "standinprocess.h"
#include "textrecognition_control.h"
#include "vectordb_control.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

enum Scene { FlatText = 0, WindowOverPhoto = 1 };

QString randomLine(QRandomGenerator &random)
{
    static const QStringList words{"budget", "meeting", "report", "draft", "review", "lumentrac", "screen",
                                   "quarter", "notes", "friday", "design", "release", "update", "planning"};
    QStringList line;
    for (int i = 0; i < 9; ++i)
        line << words.at(int(random.bounded(words.size()))) + QString::number(random.bounded(1000));
    return line.join(QLatin1Char(' '));
}

void drawText(QPainter &painter, const QRect &area, quint32 seed)
{
    QRandomGenerator random(seed);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int y = area.top() + 30; y < area.bottom() - 10; y += 26)
        painter.drawText(area.left() + 20, y, randomLine(random));
}

// A document-like screen (white, black text), or a window with text over a
// photo-like wallpaper (smooth colour with grain). The seed changes the text
// and the grain, so successive frames are kept.
QImage sceneImage(Scene scene, quint32 seed)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    if (scene == FlatText) {
        image.fill(Qt::white);
    } else {
        QRandomGenerator random(seed * 7919u + 1u);
        for (int y = 0; y < Height; ++y) {
            auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < Width; ++x) {
                const int grain = int(random.bounded(40));
                const int r = qBound(0, 60 + x * 120 / Width + grain, 255);
                const int g = qBound(0, 90 + y * 100 / Height + grain, 255);
                const int b = qBound(0, 160 - y * 80 / Height + grain, 255);
                row[x] = qRgb(r, g, b);
            }
        }
    }
    QPainter painter(&image);
    const QRect window = scene == FlatText ? image.rect() : QRect(300, 160, 1280, 720);
    if (scene == WindowOverPhoto)
        painter.fillRect(window, QColor(245, 245, 245));
    drawText(painter, window, seed);
    return image;
}

// A process that attribution resolves to the xterm package's desktop file.
struct Environment
{
    Environment()
    {
        registerSharedMetaTypes();
        vectordbstandin::callCount(vectordbstandin::Call::Create);
        embeddingstandin::initCalls();
        visionstandin::setLanguages("eng");
        kwin = std::make_unique<StandInProcess>(KWinStandInControl::executable(), KWinStandInControl::busName(),
                                                QStringList{QStringLiteral("--scripted")});
        ready = kwin->start();
        terminal.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec -a xterm sleep 3600")});
        ready = ready && terminal.waitForStarted();
        QThread::msleep(200);
        control.setActivePid(uint(terminal.processId()));
        // Let the OCR session start, so that frames are submitted.
        AIAbilityProvider *provider = AIAbilityProvider::getInstance();
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int accepted = visionstandin::acceptedSubmissions();
            QImage probe(64, 36, QImage::Format_RGB32);
            probe.fill(Qt::white);
            emit provider->requestImageOCRData(probe);
            if (visionstandin::acceptedSubmissions() > accepted)
                break;
            QThread::msleep(50);
        }
        DatabaseManager::getInstance();
    }
    ~Environment()
    {
        terminal.kill();
        terminal.waitForFinished();
    }
    std::unique_ptr<StandInProcess> kwin;
    KWinStandInControl control;
    QProcess terminal;
    bool ready = false;
};

Environment &environment()
{
    static Environment instance;
    return instance;
}

Environment *readyEnvironment(benchmark::State &state)
{
    Environment &env = environment();
    if (env.ready)
        return &env;
    state.SkipWithError("stand-ins did not start");
    return nullptr;
}

// A capture engine started on an empty history, so each run starts at
// frame 1 of a new segment.
std::unique_ptr<ScreenHistoryTracker> trackerOverEmptyHistory()
{
    auto tracker = std::make_unique<ScreenHistoryTracker>();
    QDir(tracker->screenshotRoot()).removeRecursively();
    DatabaseManager::getInstance()->deleteUserData(DatabaseManager::DeletionSpan{0, LONG_MAX});
    tracker.reset();
    return std::make_unique<ScreenHistoryTracker>();
}

void waitForOcr()
{
    while (visionstandin::deliveredResults() < visionstandin::acceptedSubmissions())
        QThread::msleep(20);
    QCoreApplication::processEvents();
}

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

double processCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

// Qt's PNG quality for zlib's default level and for level 1, the ways the
// recovery copies were written before the capture engine wrote them through
// libpng itself.
constexpr int DefaultPngQuality = -1;
constexpr int FastPngQuality = 89;

QByteArray pngBytes(const QImage &image, int quality)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", quality);
    return png;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
}

// The frame's grey matrix as the similarity test once made it (a BGR copy
// first); grayMatOf makes it now, straight from the 32-bit rows.
cv::Mat greyThroughBgr(const QImage &image)
{
    cv::Mat grey;
    cv::cvtColor(convertQImageToMat(image), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Each stage as the capture engine runs it for a kept frame, with the old
// ways beside the new: the similarity test analysing both frames or reusing
// the reference's features; the recovery copy through Qt's writer at zlib's
// default level, through Qt's writer at level 1 (the fastzlib way: features
// reused, then copy and embedding one after the other), or through libpng
// with one row filter at level 1 on a thread of its own while the GUI
// thread computes the embedding (the new way).
void BM_KeptFrameStages(benchmark::State &state)
{
    Environment *ready = readyEnvironment(state);
    if (!ready)
        return;
    Environment &env = *ready;
    const Scene scene = Scene(state.range(0));
    AIAbilityProvider *provider = AIAbilityProvider::getInstance();
    DatabaseManager *database = DatabaseManager::getInstance();
    AppInfoHelper &helper = AppInfoHelper::getInstance();
    const QString dir = QDir::tempPath() + QStringLiteral("/bench_capture_png");
    QDir().mkpath(dir);
    const int screen = ScreenshotPipe::screenIndex(QGuiApplication::primaryScreen(), QGuiApplication::screens());

    QImage previous = sceneImage(scene, 1);
    FrameFeatures reference(previous);
    enum {
        Pipe,
        GreyOld,
        GreyNew,
        SimilarityOld,
        SimilarityNew,
        Attribution,
        PngOld,
        PngFastZlib,
        PngNew,
        Embedding,
        PngWithEmbeddingNew,
        Insert,
        OcrHandOver,
        VectorSave,
        Stages
    };
    const char *names[Stages] = {"pipe",         "grey_old",      "grey_new",  "similarity_old",
                                 "similarity_new", "attribution", "png_old",   "png_fastzlib",
                                 "png_new",      "embedding",     "png_with_embedding_new", "insert",
                                 "ocr_handover", "vector_save"};
    qint64 total[Stages] = {};
    qint64 pngBytesOld = 0;
    qint64 pngBytesFastZlib = 0;
    qint64 pngBytesNew = 0;
    quint32 seed = 2;
    double similarityMax = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.control.setNextImage(sceneImage(scene, seed), QImage::Format_RGB32);
        waitForOcr();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        const QImage image = ScreenshotPipe::requestScreenshot(screen);
        qint64 mark = timer.nsecsElapsed();
        total[Pipe] += mark;
        const auto stage = [&](int which) {
            const qint64 now = timer.nsecsElapsed();
            total[which] += now - mark;
            mark = now;
        };

        const cv::Mat greyOld = greyThroughBgr(image);
        stage(GreyOld);
        const cv::Mat greyNew = grayMatOf(image);
        stage(GreyNew);
        if (cv::countNonZero(greyOld != greyNew) != 0)
            state.SkipWithError("the direct grey conversion gave other pixels");
        mark = timer.nsecsElapsed();

        // Old: both frames analysed on every comparison.
        const double similarity = calculateSimilar(previous, image);
        similarityMax = qMax(similarityMax, similarity);
        stage(SimilarityOld);

        // New: the reference's features reused, the new frame's kept.
        FrameFeatures features(image);
        const double reused = calculateSimilar(reference, image, &features);
        stage(SimilarityNew);
        if (reused != similarity)
            state.SkipWithError("reused features gave another similarity");

        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.vemo.KWin"), QStringLiteral("/KWin"), QStringLiteral("org.vemo.KWin"),
            QStringLiteral("getActiveWindowPid"));
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().call(call);
        const QString app = QString::fromStdString(helper.getDesktopFileFromCmdline(helper.getCmdlineFromPid(pid.value())));
        stage(Attribution);

        ScreenShotData data;
        data.videoName = QStringLiteral("2030-03-14_10-00-00.mp4");
        data.frameIndexOfVideo = seed % 100 + 1;
        data.frameIndexOfDay = seed;
        data.realTime = 1899712800 + seed;
        data.desktopFilePath = app;
        data.ocrText = QStringLiteral("");
        const QByteArray oldPng = pngBytes(image, DefaultPngQuality);
        writeFile(dir + QStringLiteral("/frame-old.png"), oldPng);
        stage(PngOld);
        const QByteArray fastZlibPng = pngBytes(image, FastPngQuality);
        writeFile(dir + QStringLiteral("/frame-fastzlib.png"), fastZlibPng);
        stage(PngFastZlib);
        const QByteArray newPng = encodeFastPng(image);
        writeRecoveryFile(dir + QStringLiteral("/frame-alone.png"), newPng);
        stage(PngNew);
        if (QImage::fromData(newPng, "PNG") != image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32))
            state.SkipWithError("the new recovery copy holds other pixels");
        pngBytesOld += oldPng.size();
        pngBytesFastZlib += fastZlibPng.size();
        pngBytesNew += newPng.size();
        mark = timer.nsecsElapsed();

        // The old ways compute the embedding after the copy; the new way
        // while the copy is made.
        provider->embeddingImage(image);
        stage(Embedding);
        QVector<float> embedding;
        const RecoveryCopy copy = writeRecoveryCopy(image, dir + QStringLiteral("/frame.png"),
                                                    [&] { embedding = provider->embeddingImage(image); });
        stage(PngWithEmbeddingNew);
        if (!copy.saved || copy.png != newPng)
            state.SkipWithError("the recovery copy was not written");

        database->saveScreenShotData(data);
        stage(Insert);

        emit provider->requestScreenshotOCRPngData(copy.png, data);
        stage(OcrHandOver);

        database->saveScreenShotEmbedding(embedding, data);
        stage(VectorSave);

        previous = image;
        reference = std::move(features);
        ++seed;
    }
    const double iterations = double(state.iterations());
    for (int stage = 0; stage < Stages; ++stage)
        state.counters[std::string(names[stage]) + "_ms"] = ms(total[stage]) / iterations;
    qint64 shared = 0;
    for (int stage : {Pipe, Attribution, Insert, OcrHandOver, VectorSave})
        shared += total[stage];
    state.counters["total_old_ms"] = ms(shared + total[SimilarityOld] + total[PngOld] + total[Embedding]) / iterations;
    state.counters["total_fastzlib_ms"] =
        ms(shared + total[SimilarityNew] + total[PngFastZlib] + total[Embedding]) / iterations;
    state.counters["total_new_ms"] = ms(shared + total[SimilarityNew] + total[PngWithEmbeddingNew]) / iterations;
    state.counters["png_old_bytes"] = double(pngBytesOld) / iterations;
    state.counters["png_fastzlib_bytes"] = double(pngBytesFastZlib) / iterations;
    state.counters["png_new_bytes"] = double(pngBytesNew) / iterations;
    state.counters["similarity_max"] = similarityMax;
    waitForOcr();
    QDir(dir).removeRecursively();
}
BENCHMARK(BM_KeptFrameStages)->Arg(FlatText)->Arg(WindowOverPhoto)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// Captures through the capture engine over an empty history, one per
// iteration, the pipe showing frame(n) at the n-th (from 0: the first one,
// before the timed ones). Wall and CPU time of the whole capture on the GUI
// thread, segment hand-over included when it falls due.
template<typename Frame>
void timeTrackerCaptures(benchmark::State &state, Frame frame)
{
    Environment *ready = readyEnvironment(state);
    if (!ready)
        return;
    Environment &env = *ready;
    auto tracker = trackerOverEmptyHistory();
    QSignalSpy kept(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged);
    env.control.setNextImage(frame(0), QImage::Format_RGB32);
    QMetaObject::invokeMethod(tracker.get(), "processScreenShot", Qt::DirectConnection);
    double cpu = 0;
    int next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        env.control.setNextImage(frame(next++), QImage::Format_RGB32);
        waitForOcr();
        QThread::msleep(5);
        state.ResumeTiming();
        const double mark = processCpuMs();
        QMetaObject::invokeMethod(tracker.get(), "processScreenShot", Qt::DirectConnection);
        cpu += processCpuMs() - mark;
    }
    const double perCapture = cpu / double(state.iterations());
    state.counters["cpu_ms_per_capture"] = perCapture;
    state.counters["core_percent_at_5s"] = perCapture / DEFAULT_CAPTURE_INTERVAL_MS * 100.0;
    state.counters["kept"] = kept.count();
    waitForOcr();
    tracker.reset();
}

// A new frame at every capture: each is kept.
void BM_TrackerKeptFrame(benchmark::State &state)
{
    const Scene scene = Scene(state.range(0));
    timeTrackerCaptures(state, [scene](int n) { return sceneImage(scene, quint32(100 + n)); });
}
BENCHMARK(BM_TrackerKeptFrame)->Arg(FlatText)->Arg(WindowOverPhoto)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// A static screen in tick mode: every capture brings the frame the last
// kept one was, and is dropped. The old way analyses both frames; the new
// way compares the bytes. CPU time of the whole capture on the GUI thread,
// and its share of one core at the default interval of 5 s.
void BM_StaticScreen(benchmark::State &state)
{
    Environment *ready = readyEnvironment(state);
    if (!ready)
        return;
    Environment &env = *ready;
    const Scene scene = Scene(state.range(0));
    const int screen = ScreenshotPipe::screenIndex(QGuiApplication::primaryScreen(), QGuiApplication::screens());
    const QImage shown = sceneImage(scene, 5);
    env.control.setNextImage(shown, QImage::Format_RGB32);
    const QImage kept = ScreenshotPipe::requestScreenshot(screen);
    FrameFeatures reference(kept);
    calculateSimilar(reference, kept);

    enum { Pipe, Old, New, Ways };
    double cpu[Ways] = {};
    int dropped[Ways] = {};
    for (auto _ : state) {
        double mark = processCpuMs();
        const QImage image = ScreenshotPipe::requestScreenshot(screen);
        cpu[Pipe] += processCpuMs() - mark;
        const QImage oldWay = withClearedAlphaBytes(image);
        mark = processCpuMs();
        dropped[Old] += calculateSimilar(kept, oldWay) > SIMILARITY_THRESHOLD;
        cpu[Old] += processCpuMs() - mark;
        mark = processCpuMs();
        dropped[New] += calculateSimilar(reference, image) > SIMILARITY_THRESHOLD;
        cpu[New] += processCpuMs() - mark;
    }
    const double iterations = double(state.iterations());
    const double intervalMs = DEFAULT_CAPTURE_INTERVAL_MS;
    state.counters["pipe_cpu_ms"] = cpu[Pipe] / iterations;
    state.counters["similarity_old_cpu_ms"] = cpu[Old] / iterations;
    state.counters["similarity_new_cpu_ms"] = cpu[New] / iterations;
    state.counters["core_percent_old"] = (cpu[Pipe] + cpu[Old]) / iterations / intervalMs * 100.0;
    state.counters["core_percent_new"] = (cpu[Pipe] + cpu[New]) / iterations / intervalMs * 100.0;
    state.counters["dropped_old"] = dropped[Old];
    state.counters["dropped_new"] = dropped[New];
}
BENCHMARK(BM_StaticScreen)->Arg(FlatText)->Arg(WindowOverPhoto)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same static screen through the capture engine: every capture after
// the first, which was kept, is dropped.
void BM_TrackerStaticScreen(benchmark::State &state)
{
    const QImage shown = sceneImage(Scene(state.range(0)), 9);
    timeTrackerCaptures(state, [shown](int) { return shown; });
}
BENCHMARK(BM_TrackerStaticScreen)->Arg(FlatText)->Arg(WindowOverPhoto)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resident memory while recording 1080p frames: after the first frame, at
// each quarter of a batch and after two and a half batches; peak overall.
void BM_MemoryWhileRecording(benchmark::State &state)
{
    Environment *ready = readyEnvironment(state);
    if (!ready)
        return;
    Environment &env = *ready;
    auto tracker = trackerOverEmptyHistory();
    QSignalSpy kept(tracker.get(), &ScreenHistoryTracker::todayFrameNumberChanged);
    const QList<int> marks{1, 25, 50, 75, 100, 150, 200, 250};
    for (auto _ : state) {
        for (int frame = 1; frame <= marks.last(); ++frame) {
            env.control.setNextImage(sceneImage(Scene(frame % 2), quint32(1000 + frame)), QImage::Format_RGB32);
            QMetaObject::invokeMethod(tracker.get(), "processScreenShot", Qt::DirectConnection);
            QCoreApplication::processEvents();
            if (marks.contains(frame))
                state.counters["rss_MiB_at_" + std::to_string(frame)] = double(statusKiB("VmRSS:")) / 1024.0;
        }
    }
    tracker.reset();
    state.counters["kept"] = kept.count();
    state.counters["peak_MiB"] = double(statusKiB("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_MemoryWhileRecording)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
