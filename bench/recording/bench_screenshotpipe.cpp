// One screenshot of a 1920x1080 RGB32 screen through the window manager's
// pipe, beside a plain read of the same bytes from a pipe.
// Run on a private bus: tools/test-env --dbus -- bench_screenshotpipe

#include "kwincontrol.h"
#include "screenshotpipe.h"
#include "standinprocess.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

QImage screenImage()
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < Width; ++x)
            row[x] = 0xff000000u | quint32(x * 31 + y * 17);
    }
    return image;
}

QByteArray framePayload()
{
    const QImage image = screenImage();
    QByteArray bytes = KWinStandInControl::header(Width, Height, QImage::Format_RGB32);
    bytes.append(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
    return bytes;
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n <= 0)
            break;
        data += n;
        left -= n;
    }
    ::close(fd);
}

void BM_WindowManagerScreenshot(benchmark::State &state)
{
    StandInProcess windowManager(KWinStandInControl::executable(), KWinStandInControl::busName(),
                                 {QStringLiteral("--scripted")});
    if (!windowManager.start()) {
        state.SkipWithError("window-manager stand-in did not start (run under a private session bus)");
        return;
    }
    KWinStandInControl control;
    control.setNextImage(screenImage(), QImage::Format_RGB32);
    for (auto _ : state) {
        QImage image = ScreenshotPipe::requestScreenshot(0);
        if (image.isNull()) {
            state.SkipWithError("no image");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * qint64(Width) * Height * 4);
}
BENCHMARK(BM_WindowManagerScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// Feeds the payload through a fresh pipe from a writer thread and lets
// `read` take it from the read end.
template<typename Reader>
void transferThroughPipe(benchmark::State &state, Reader read)
{
    const QByteArray payload = framePayload();
    for (auto _ : state) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe2");
            return;
        }
        std::thread writer(writeAll, ends[1], std::cref(payload));
        read(ends[0], payload.size());
        writer.join();
        ::close(ends[0]);
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

void BM_ReadFrameFromLocalPipe(benchmark::State &state)
{
    transferThroughPipe(state, [](int fd, qint64) {
        QImage image = ScreenshotPipe::readFrame(fd);
        benchmark::DoNotOptimize(image.constBits());
    });
}
BENCHMARK(BM_ReadFrameFromLocalPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainPipeRead(benchmark::State &state)
{
    QByteArray buffer(framePayload().size(), Qt::Uninitialized);
    transferThroughPipe(state, [&buffer](int fd, qint64 size) {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer.data() + done, size_t(size - done));
            if (n <= 0)
                break;
            done += n;
        }
        benchmark::DoNotOptimize(buffer.data());
    });
}
BENCHMARK(BM_PlainPipeRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
