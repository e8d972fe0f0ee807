// Text recognition of a text-dense 1920x1080 screen, the old way (the whole
// frame as one image, Tesseract's OpenMP teams on) beside the new one (bands
// on the recogniser pool, OpenMP teams off, band cache), each in a child
// process of its own so that neither's threads or caches touch the other.
// Then, the new way only: the same screen scrolled by three lines after the
// first, and the same screen with one changed line, as a share of the full
// frame's CPU time. Every figure is wall time and the process's CPU time
// (user + system) of the recognition itself, model loading excluded.
//
//   bench_textrecognition [--rounds N] [--languages eng+chi_sim] [--image screen.png [--then next.png]]
//
// With --image, a screenshot of the user's choice stands in for the drawn
// text-dense screen in the full-frame figures, and --then for the scrolled
// one (the same screen a little later).

#include "cputime.h"
#include "textrecognition_control.h"
#include "visionbench.h"

#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Cost
{
    double wall = 0;
    double cpu = 0;
    int lines = 0;
};

class Recogniser
{
public:
    explicit Recogniser(const std::string &languages)
    {
        visionstandin::setLanguages(languages);
        m_session = text_recognition_create_session();
        text_recognition_result_set_callback(m_session, &Waiter::callback, &m_waiter);
        m_ready = text_recognition_init_session(m_session) == 0;
    }
    ~Recogniser() { text_recognition_destroy_session(&m_session); }
    bool ready() const { return m_ready; }

    Cost read(const QByteArray &image)
    {
        const int before = m_waiter.answers;
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        text_recognition_recognize_text_from_image_data_async(
            m_session, reinterpret_cast<const unsigned char *>(image.constData()), image.size());
        std::unique_lock<std::mutex> lock(m_waiter.mutex);
        m_waiter.done.wait(lock, [&] { return m_waiter.answers > before; });
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), processCpuSeconds() - cpu,
                m_waiter.lines};
    }

private:
    Waiter m_waiter;
    TextRecognitionSession *m_session = nullptr;
    bool m_ready = false;
};

void print(const char *name, const Cost &cost)
{
    std::printf("  %-44s %7.2f s wall %7.2f s CPU  (%4.0f %% of a core)  %4d lines\n", name, cost.wall, cost.cpu,
                100 * cost.cpu / cost.wall, cost.lines);
    std::fflush(stdout);
}

// Runs `body` in a child process, so each way starts from a clean process.
template<typename Body>
void inChild(Body body)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        body();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rounds = 2;
    std::string languages = "eng+chi_sim";
    QString imagePath;
    QString thenPath;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[++i]));
        else if (QByteArray(argv[i]) == "--languages")
            languages = argv[++i];
        else if (QByteArray(argv[i]) == "--image")
            imagePath = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--then")
            thenPath = QString::fromLocal8Bit(argv[++i]);
    }
    const auto screenshot = [](const QString &path, QByteArray *png) {
        const QImage image(path);
        if (image.isNull())
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        *png = pngOf(image);
        return !image.isNull();
    };
    QByteArray dense = pngOf(denseScreen(0));
    QByteArray scrolled = pngOf(denseScreen(3));
    if ((!imagePath.isEmpty() && !screenshot(imagePath, &dense)) || (!thenPath.isEmpty() && !screenshot(thenPath, &scrolled)))
        return 1;
    const QByteArray changed = pngOf(denseScreen(0, 30));

    std::printf("%s, languages %s, %u cores, best of %d:\n",
                imagePath.isEmpty() ? "Text-dense 1920x1080 screen" : qPrintable(imagePath), languages.c_str(),
                std::thread::hardware_concurrency(), rounds);
    const auto best = [](const Cost &a, const Cost &b) { return a.wall <= b.wall ? a : b; };
    const auto wholeFrame = [&](const char *name, bool openMpTeams) {
        inChild([&] {
            visionstandin::setWholeFrameRecognition(true);
            visionstandin::setOpenMpTeams(openMpTeams);
            Recogniser old(languages);
            Cost cost{1e9, 0, 0};
            for (int i = 0; i < rounds; ++i)
                cost = best(cost, old.read(dense));
            print(name, cost);
        });
    };
    wholeFrame("old way: whole frame, OpenMP teams", true);
    wholeFrame("whole frame, OpenMP teams off", false);
    inChild([&] {
        Cost full{1e9, 0, 0}, scroll{1e9, 0, 0}, line{1e9, 0, 0};
        int bands = 0, scrollBands = 0, lineBands = 0;
        // The changed screen is a drawn one: only the drawn screen has it.
        const bool drawn = imagePath.isEmpty();
        const bool scrolls = drawn || !thenPath.isEmpty();
        for (int i = 0; i < rounds; ++i) {
            // A new session each round: its band cache starts empty.
            Recogniser fresh(languages);
            const int before = visionstandin::recognisedBands();
            full = best(full, fresh.read(dense));
            bands = visionstandin::recognisedBands() - before;
            if (!scrolls)
                continue;
            const int beforeScroll = visionstandin::recognisedBands();
            scroll = best(scroll, fresh.read(scrolled));
            scrollBands = visionstandin::recognisedBands() - beforeScroll;
            if (!drawn)
                continue;
            fresh.read(dense);
            const int beforeLine = visionstandin::recognisedBands();
            line = best(line, fresh.read(changed));
            lineBands = visionstandin::recognisedBands() - beforeLine;
        }
        print("new way: bands on the pool, first frame", full);
        if (scrolls)
            print(drawn ? "new way: scrolled by three lines" : "new way: the next screenshot", scroll);
        if (!drawn) {
            std::printf("  bands recognised: %d in the first frame, %d in the next (%.1f %% of the first's CPU time)\n",
                        bands, scrollBands, 100 * scroll.cpu / full.cpu);
            return;
        }
        print("new way: one changed line", line);
        std::printf("  bands recognised: %d in the first frame, %d after the scroll, %d after the change\n", bands,
                    scrollBands, lineBands);
        std::printf("  scrolled: %.1f %% of the first frame's CPU time; one changed line: %.1f %%\n",
                    100 * scroll.cpu / full.cpu, 100 * line.cpu / full.cpu);
    });
    return 0;
}
