// What the units that look at a line's pixels cost as a line grows: the ink
// pieces of 40 rows of one-pixel stripes as wide as 16384 pixels, and the
// underscore unit on lines of up to 4000 glyphs (a line of code read by
// Tesseract, with underscores, repeated side by side). The time per call
// should grow in proportion to the width and to the glyphs.
//
//   bench_linewidth [--benchmark_filter=...]
//
// Run an older build's binary beside this one for the old way; the digest
// of each line's text tells whether the two read it alike.

#include "cellimage.h"
#include "inkpieces.h"
#include "underscores.h"

#include <QGuiApplication>
#include <QHash>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace visionstandin::detail;

namespace {

// 40 rows of ink and ground in alternate columns: every row holds a run
// for every other column.
PixPtr stripes(int width)
{
    PixPtr pix(pixCreate(width, 40, 8));
    pixSetAllArbitrary(pix.get(), 255);
    for (int y = 0; y < 40; ++y) {
        l_uint32 *line = pixGetData(pix.get()) + static_cast<size_t>(y) * pixGetWpl(pix.get());
        for (int x = 1; x < width; x += 2)
            SET_DATA_BYTE(line, x, 0);
    }
    return pix;
}

void inkPiecesOfStripes(benchmark::State &state)
{
    const PixPtr pix = stripes(static_cast<int>(state.range(0)));
    const InkMask ink(pix.get(), 0, 40);
    size_t pieces = 0;
    for (auto _ : state)
        pieces = inkPieces(ink, 0, 40).size();
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(inkPiecesOfStripes)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);

// A line of code read once, with its image, and repeated side by side.
struct ReadLine
{
    PixPtr cell;
    std::vector<WordBox> words;
    size_t glyphs = 0;
};

ReadLine &readOnce()
{
    static ReadLine line = [] {
        ReadLine read;
        const QImage image = drawnText(QStringLiteral("def __init__(self, first_name, last_name): self._full = "
                                                      "first_name + \"_\" + last_name  # keep_it"),
                                       QStringLiteral("DejaVu Sans Mono"), 15, false);
        read.cell = cellAsRead(image);
        const auto api = lineReader("eng");
        if (api) {
            const std::vector<LineBox> lines = linesRead(api.get(), read.cell.get());
            if (!lines.empty())
                read.words = lines.front().words;
        }
        for (const WordBox &word : read.words)
            read.glyphs += word.symbols.size();
        return read;
    }();
    return line;
}

struct LongLine
{
    PixPtr image;
    std::vector<WordBox> words;
};

LongLine repeated(const ReadLine &line, int times)
{
    const int width = static_cast<int>(pixGetWidth(line.cell.get()));
    const int height = static_cast<int>(pixGetHeight(line.cell.get()));
    LongLine longLine;
    longLine.image.reset(pixCreate(width * times, height, 8));
    for (int k = 0; k < times; ++k) {
        pixRasterop(longLine.image.get(), k * width, 0, width, height, PIX_SRC, line.cell.get(), 0, 0);
        for (WordBox word : line.words) {
            const int shift = k * width;
            word.left += shift;
            word.right += shift;
            for (SymbolBox &symbol : word.symbols) {
                symbol.left += shift;
                symbol.right += shift;
            }
            longLine.words.push_back(std::move(word));
        }
    }
    return longLine;
}

void underscoresOfLongLine(benchmark::State &state)
{
    const ReadLine &line = readOnce();
    if (line.glyphs == 0) {
        state.SkipWithError("the line was not read");
        return;
    }
    const int times = static_cast<int>((state.range(0) + line.glyphs - 1) / line.glyphs);
    const LongLine longLine = repeated(line, times);
    std::string text;
    for (auto _ : state)
        text = lineText(longLine.words, longLine.image.get());
    state.counters["glyphs"] = static_cast<double>(line.glyphs * times);
    state.counters["chars"] = static_cast<double>(text.size());
    // The same text from the old way and the new one shows in the same digest.
    state.counters["digest"] = static_cast<double>(qHash(QByteArray::fromStdString(text)) % 1000000);
}
BENCHMARK(underscoresOfLongLine)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const ReadLine &line = readOnce();
    std::printf("the repeated line: %zu glyphs in %zu words: %s\n", line.glyphs, line.words.size(),
                lineText(line.words, line.cell.get()).c_str());
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
