// One similarity test of two 1920x1080 desktop-like screens, as every
// captured frame pays on the GUI thread: the old way, analysing both frames,
// beside the new way, reusing the last kept frame's features; for a changed
// frame and for an unchanged one (the new way then compares bytes). And the
// count of mutual feature matches alone, OpenCV's matcher against our pass.

#include "imagebytes.h"
#include "imagehelpers.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <opencv2/features2d.hpp>

namespace {

QImage desktopFrame(quint32 seed)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(40, 44, 52));
    QRandomGenerator random(seed);
    QPainter painter(&image);
    for (int window = 0; window < 8; ++window) {
        const QRect rect(random.bounded(1400), random.bounded(700), 300 + random.bounded(500), 200 + random.bounded(300));
        painter.fillRect(rect, QColor::fromHsv(random.bounded(360), 50, 235));
        painter.setPen(Qt::black);
        for (int line = 0; line < 14; ++line) {
            QString text;
            for (int c = 0; c < 48; ++c)
                text += QChar('a' + random.bounded(26));
            painter.drawText(rect.left() + 8, rect.top() + 30 + line * 16, text);
        }
    }
    return image;
}

enum Way { Old = 0, New = 1 };
enum Frame { Changed = 0, Unchanged = 1 };

// range(0): the way, range(1): the new frame.
void BM_CalculateSimilar1080p(benchmark::State &state)
{
    const Way way = Way(state.range(0));
    const Frame kind = Frame(state.range(1));
    const QImage previous = desktopFrame(1);
    QImage current = previous.copy();
    if (kind == Changed)
        QPainter(&current).fillRect(QRect(1700, 1050, 200, 24), Qt::white);
    else if (way == Old)
        current = withClearedAlphaBytes(previous);
    FrameFeatures reference(previous);
    calculateSimilar(reference, desktopFrame(2));
    double similarity = 0;
    for (auto _ : state) {
        if (way == Old)
            benchmark::DoNotOptimize(similarity = calculateSimilar(previous, current));
        else
            benchmark::DoNotOptimize(similarity = calculateSimilar(reference, current));
    }
    state.SetLabel(std::string(way == Old ? "old way" : "new way") + ", " + (kind == Changed ? "changed" : "unchanged"));
    state.counters["similarity"] = similarity;
}
BENCHMARK(BM_CalculateSimilar1080p)
    ->Args({Old, Changed})
    ->Args({New, Changed})
    ->Args({Old, Unchanged})
    ->Args({New, Unchanged})
    ->Unit(benchmark::kMillisecond);

cv::Mat orbDescriptors(const QImage &frame)
{
    std::vector<cv::KeyPoint> keyPoints;
    cv::Mat descriptors;
    findOrbFeatures(frame, keyPoints, descriptors);
    return descriptors;
}

// The count of mutual matches alone, of two screens' 500 descriptors each:
// range(0) the old way, OpenCV's cross-checking matcher, or the new, one
// pass over the distances.
void BM_MutualMatches(benchmark::State &state)
{
    const Way way = Way(state.range(0));
    const cv::Mat previous = orbDescriptors(desktopFrame(1));
    const cv::Mat current = orbDescriptors(desktopFrame(2));
    int count = 0;
    for (auto _ : state) {
        if (way == Old) {
            std::vector<cv::DMatch> matches;
            cv::BFMatcher(cv::NORM_HAMMING, true).match(previous, current, matches);
            benchmark::DoNotOptimize(count = int(matches.size()));
        } else {
            benchmark::DoNotOptimize(count = mutualHammingMatches(previous, current));
        }
    }
    state.SetLabel(way == Old ? "old way" : "new way");
    state.counters["matches"] = count;
}
BENCHMARK(BM_MutualMatches)->Arg(Old)->Arg(New)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
