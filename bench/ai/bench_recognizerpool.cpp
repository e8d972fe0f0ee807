// What the recogniser pool's models cost to hold and to load again. The
// process's resident memory (VmRSS) with no pool, with the pool as it starts
// (the first language on every instance), with every instance holding every
// language, after the models left unused are released (one instance of the
// first language kept) and with none held; the CPU and wall time of loading
// each language's model, from the pool's own count of its loads; and what
// that costs a request that comes back after a quiet time: a one-line screen
// of each language read with its models held, and read again once they were
// released, each time by a fresh session (an empty band cache).
//
//   bench_recognizerpool [--rounds N]

#include "cputime.h"
#include "recognizerpool.h"
#include "textrecognition_control.h"
#include "visionbench.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kLanguages[] = "eng+chi_sim";

long vmRssKib()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

visionstandin::RecognizerCounts counts(const char *model) { return visionstandin::recognizerCounts(kLanguages, model); }

bool waitFor(const std::function<bool()> &condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void printMemory(const char *state)
{
    std::printf("  %-44s VmRSS %5.0f MiB   eng %d, chi_sim %d\n", state, vmRssKib() / 1024.0, counts("eng").holding,
                counts("chi_sim").holding);
}

struct Cost
{
    double wall = 0;
    double cpu = 0;
    int lines = 0;
};

// One screen read by a fresh session, so that no band comes from a cache.
Cost readOnce(const QImage &image)
{
    const QByteArray png = pngOf(image);
    Waiter waiter;
    TextRecognitionSession *session = text_recognition_create_session();
    text_recognition_result_set_callback(session, &Waiter::callback, &waiter);
    Cost cost;
    if (text_recognition_init_session(session) == 0) {
        const double cpu = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (text_recognition_recognize_text_from_image_data_async(
                session, reinterpret_cast<const unsigned char *>(png.constData()), png.size())
            == TEXT_RECOGNITION_ACCEPTED) {
            std::unique_lock<std::mutex> lock(waiter.mutex);
            waiter.done.wait_for(lock, std::chrono::minutes(2), [&] { return waiter.answers > 0; });
            cost.lines = waiter.lines;
        }
        cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cost.cpu = processCpuSeconds() - cpu;
    }
    text_recognition_destroy_session(&session);
    return cost;
}

// Forty lines of Chinese, so that every instance reads some of its bands
// with the Chinese model.
QImage chineseScreen()
{
    QStringList lines;
    const QStringList texts{QString::fromUtf8("屏幕记录会保存每一帧的文字"), QString::fromUtf8("搜索历史里出现过的内容"),
                            QString::fromUtf8("删除全部数据之前请确认"), QString::fromUtf8("设置存储空间的上限")};
    for (int i = 0; i < 40; ++i)
        lines << texts[i % texts.size()] + QString::number(i);
    return linesScreen("WenQuanYi Micro Hei", 18, lines, 700).image;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    visionstandin::setLanguages(kLanguages);
    const int instances = visionstandin::detail::poolSizeOfThisMachine();
    std::printf("Recogniser pool of %s, %d instances; resident memory:\n", kLanguages, instances);
    const QImage chinese = chineseScreen();
    const QImage englishLine = linesScreen("DejaVu Sans", 16, {"Search the history for frames"}).image;
    const QImage chineseLine =
        linesScreen("WenQuanYi Micro Hei", 18, {QString::fromUtf8("搜索历史里出现过的内容")}).image;
    printMemory("no pool");
    readOnce(englishLine);
    if (!waitFor([&] { return counts("eng").holding == instances; })) {
        std::fprintf(stderr, "the pool did not load its instances\n");
        return 1;
    }
    printMemory("started (first language)");
    for (int k = 0; k < 20 && counts("chi_sim").holding < instances; ++k)
        readOnce(chinese);
    printMemory("every instance holding every language");

    visionstandin::setRecognizerIdleSeconds(0.5);
    waitFor([] { return counts("eng").holding == 1 && counts("chi_sim").holding == 0; });
    printMemory("unused models released, one kept");
    visionstandin::setRecognizerIdleSeconds(0.5, false);
    waitFor([] { return counts("eng").holding == 0; });
    printMemory("none held");
    visionstandin::reset();
    visionstandin::setLanguages(kLanguages);

    struct Case
    {
        const char *name;
        const QImage &image;
        bool keepOne;
    };
    const Case cases[] = {{"English line, one model kept", englishLine, true},
                          {"English line, none kept", englishLine, false},
                          {"Chinese line", chineseLine, true}};
    std::printf("\nA one-line screen, fresh session, median of %d (wall / process CPU, seconds):\n", rounds);
    std::printf("  %-32s %17s %17s\n", "", "models held", "after release");
    for (const Case &c : cases) {
        std::vector<double> heldWall, heldCpu, wall, cpu;
        for (int round = 0; round < rounds; ++round) {
            visionstandin::setRecognizerIdleSeconds(3600);
            readOnce(c.image);
            const Cost held = readOnce(c.image);
            heldWall.push_back(held.wall);
            heldCpu.push_back(held.cpu);
            visionstandin::setRecognizerIdleSeconds(0.2, c.keepOne);
            waitFor([&] {
                return counts("chi_sim").holding == 0 && counts("eng").holding == (c.keepOne ? 1 : 0);
            });
            visionstandin::setRecognizerIdleSeconds(3600);
            const Cost again = readOnce(c.image);
            wall.push_back(again.wall);
            cpu.push_back(again.cpu);
        }
        std::printf("  %-32s %7.3f / %7.3f %7.3f / %7.3f\n", c.name, median(heldWall), median(heldCpu), median(wall),
                    median(cpu));
    }

    std::printf("\nLoading one model (mean over the pool's loads in this run):\n");
    for (const char *model : {"eng", "chi_sim"}) {
        const visionstandin::RecognizerCounts c = counts(model);
        std::printf("  %-8s %3d loads  %6.3f s CPU  %6.3f s wall   %3d releases\n", model, c.loads,
                    c.loads ? c.loadCpuSeconds / c.loads : 0.0, c.loads ? c.loadWallSeconds / c.loads : 0.0,
                    c.releases);
    }
    return 0;
}
