// Text recognition of a sparse and of a text-dense 1920x1080 screenshot
// ("eng" and "eng+chi_sim"; seconds per image, model load time and peak
// memory, each case in a child process of its own so the peaks do not mix),
// then the image embedding of a 1920x1080 frame on the calling thread.

#include "embeddingmodel.h"
#include "textrecognition_control.h"
#include "visionbench.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QImage sparseScreen()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(236, 239, 244));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1920, 40), QColor(40, 44, 52));
    painter.fillRect(QRect(0, 40, 260, 1040), QColor(250, 250, 250));
    painter.fillRect(QRect(1500, 900, 300, 80), QColor(0, 120, 215));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(20, 26, QStringLiteral("Lumentrac - Files"));
    painter.setPen(Qt::black);
    const char *entries[] = {"Home", "Documents", "Downloads", "Pictures", "Music", "Videos"};
    for (int i = 0; i < 6; ++i)
        painter.drawText(24, 90 + 36 * i, QString::fromLatin1(entries[i]));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(420, 300, QStringLiteral("No recent files"));
    painter.setPen(Qt::white);
    painter.drawText(1560, 948, QStringLiteral("Open"));
    return image;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs in the child process: load the model, then recognise the image
// `rounds` times, one at a time.
int runOcrCase(const char *name, const char *languages, const QByteArray &image, int rounds)
{
    visionstandin::setLanguages(languages);
    Waiter waiter;
    const auto loadStart = std::chrono::steady_clock::now();
    TextRecognitionSession *session = text_recognition_create_session();
    text_recognition_result_set_callback(session, &Waiter::callback, &waiter);
    if (text_recognition_init_session(session) != 0) {
        std::printf("%-28s model failed to load\n", name);
        return 1;
    }
    const double load = seconds(loadStart);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= rounds; ++i) {
        text_recognition_recognize_text_from_image_data_async(
            session, reinterpret_cast<const unsigned char *>(image.constData()), image.size());
        std::unique_lock<std::mutex> lock(waiter.mutex);
        waiter.done.wait(lock, [&] { return waiter.answers == i; });
    }
    const double perImage = seconds(start) / rounds;
    text_recognition_destroy_session(&session);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-28s %7.2f s/image  load %5.2f s  lines %4d  peak %6.1f MiB\n", name, perImage, load,
                waiter.lines, usage.ru_maxrss / 1024.0);
    std::fflush(stdout);
    return 0;
}

void runOcrCases()
{
    const QByteArray sparse = pngOf(sparseScreen());
    const QByteArray dense = pngOf(denseScreen(0));
    struct Case
    {
        const char *name;
        const char *languages;
        const QByteArray *image;
    } cases[] = {
        {"ocr sparse 1080p eng", "eng", &sparse},
        {"ocr dense 1080p eng", "eng", &dense},
        {"ocr sparse 1080p eng+chi_sim", "eng+chi_sim", &sparse},
        {"ocr dense 1080p eng+chi_sim", "eng+chi_sim", &dense},
    };
    std::printf("Text recognition, 3 rounds per case, each case in its own process:\n");
    std::fflush(stdout);
    for (const Case &c : cases) {
        const pid_t child = fork();
        if (child == 0)
            _exit(runOcrCase(c.name, c.languages, *c.image, 3));
        int status = 0;
        waitpid(child, &status, 0);
    }
}

void BM_ImageEmbedding1080p(benchmark::State &state)
{
    static EmbeddingModel model;
    QElapsedTimer ready;
    ready.start();
    while (model.getTextEmbeddingSync(QStringLiteral("red")).isEmpty() && ready.elapsed() < 10000)
        QThread::msleep(10);
    const QImage frame = sparseScreen();
    for (auto _ : state)
        benchmark::DoNotOptimize(model.getImageEmbeddingSync(frame));
}
BENCHMARK(BM_ImageEmbedding1080p)->Unit(benchmark::kMillisecond);

void BM_TextEmbedding(benchmark::State &state)
{
    static EmbeddingModel model;
    QElapsedTimer ready;
    ready.start();
    while (model.getTextEmbeddingSync(QStringLiteral("red")).isEmpty() && ready.elapsed() < 10000)
        QThread::msleep(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.getTextEmbeddingSync(QStringLiteral("dark blue terminal window")));
}
BENCHMARK(BM_TextEmbedding)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool skipOcr = false;
    for (int i = 1; i < argc; ++i)
        skipOcr |= QByteArray(argv[i]) == "--no-ocr";
    if (!skipOcr)
        runOcrCases();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
