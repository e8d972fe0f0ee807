// Region recognition against the frame's own read of the same pixels: each
// real screen is read whole, as a captured frame is, and then block by block
// as a user selects it (a few lines with a margin around them), through the
// same path the large image's region recognition takes (the selection
// widened to whole lines, its lines kept where their middle lies in it), and
// cut out and read alone, as region recognition read it before. Prints, per
// screen and in total, how many of the words and Chinese characters of the
// lines each read keeps in the block hold of the screen's ground truth, side
// by side, and (--show) the blocks whose frame and region reads differ.
//
//   bench_regionrecognition --dir <screens> [--only <name>] [--lines N] [--show]
//   bench_regionrecognition --image <png> [--crop x,y,w,h]   (prints each line and its box)

#include "regioncrop.h"
#include "screenrecall.h"
#include "textrecognition.h"
#include "textrecognition_control.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTextStream>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

struct Line
{
    QString text;
    QRect box;
};

class Reader
{
public:
    Reader()
    {
        m_session = text_recognition_create_session();
        text_recognition_result_set_callback(m_session, &Reader::record, this);
        m_ready = text_recognition_init_session(m_session) == 0;
    }
    ~Reader() { text_recognition_destroy_session(&m_session); }
    bool ready() const { return m_ready; }

    QVector<Line> read(const QImage &image)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        std::unique_lock<std::mutex> lock(m_mutex);
        const int before = m_answers;
        lock.unlock();
        if (text_recognition_recognize_text_from_image_data_async(
                m_session, reinterpret_cast<const unsigned char *>(png.constData()), png.size())
            != TEXT_RECOGNITION_ACCEPTED)
            return {};
        lock.lock();
        m_done.wait(lock, [&] { return m_answers > before; });
        return m_lines;
    }

private:
    static void record(TextRecognitionResult *result, void *userData)
    {
        auto *self = static_cast<Reader *>(userData);
        QVector<Line> lines;
        int count = 0;
        TextLine **handles = result ? text_recognition_result_get_text_lines(result, &count) : nullptr;
        for (int i = 0; handles && i < count; ++i) {
            int points = 0;
            const int32_t *xy = text_line_get_corner_points(handles[i], &points);
            QPolygon polygon;
            for (int p = 0; xy && p < points; ++p)
                polygon << QPoint(xy[2 * p], xy[2 * p + 1]);
            lines.append({QString::fromUtf8(text_line_get_value(handles[i])), polygon.boundingRect()});
        }
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines = lines;
        ++self->m_answers;
        self->m_done.notify_all();
    }

    TextRecognitionSession *m_session = nullptr;
    bool m_ready = false;
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_answers = 0;
    QVector<Line> m_lines;
};

QStringList unitsOf(const QString &text)
{
    const screenrecall::Units units = screenrecall::unitsOf(text);
    return units.latinWords + units.chinese;
}

// Of `units`, those the truth holds, each answering for one shown unit.
int found(const QStringList &units, const QString &truth)
{
    screenrecall::Pool pool;
    pool.add(unitsOf(truth));
    return pool.takeAll(units);
}

QString joinedTexts(const QVector<Line> &lines)
{
    QStringList texts;
    for (const Line &line : lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

int probe(const QString &path, const QString &crop)
{
    QImage image(path);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QStringList parts = crop.split(QLatin1Char(','));
    if (parts.size() == 4)
        image = image.copy(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    Reader reader;
    if (!reader.ready())
        return 1;
    for (const Line &line : reader.read(image))
        std::printf("%4d %4d %4d %4d |%s|\n", line.box.x(), line.box.y(), line.box.width(), line.box.height(),
                    qPrintable(line.text));
    return 0;
}

struct Totals
{
    int truth = 0, frame = 0, region = 0, alone = 0, blocks = 0, differing = 0;
    // Units read that the truth does not hold: garbage, as of a sliver of a
    // line cut at the selection's edge.
    int frameOther = 0, regionOther = 0, aloneOther = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString dir, only, image, crop;
    int linesPerBlock = 4;
    bool show = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--dir") && hasValue)
            dir = args[++i];
        else if (args[i] == QLatin1String("--only") && hasValue)
            only = args[++i];
        else if (args[i] == QLatin1String("--lines") && hasValue)
            linesPerBlock = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--image") && hasValue)
            image = args[++i];
        else if (args[i] == QLatin1String("--crop") && hasValue)
            crop = args[++i];
        else if (args[i] == QLatin1String("--show"))
            show = true;
    }
    visionstandin::setLanguages("eng+chi_sim");
    if (!image.isEmpty())
        return probe(image, crop);
    if (dir.isEmpty()) {
        std::fprintf(stderr, "--dir <screens> or --image <png> is needed\n");
        return 2;
    }
    Reader reader;
    if (!reader.ready())
        return 1;
    // The margin a user leaves around the lines they drag over.
    constexpr int kMargin = 6;
    Totals totals;
    // "alone": the selection cut out and read on its own, as region
    // recognition read it before it was widened to whole lines.
    std::printf("%-34s %7s %15s %15s %15s %7s\n", "screen: units found (not found)", "blocks", "frame", "region",
                "alone", "differ");
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const QString base = name.left(name.size() - 4);
        if (!only.isEmpty() && !base.contains(only))
            continue;
        QFile truthFile(QDir(dir).filePath(base + QStringLiteral(".txt")));
        if (!truthFile.open(QIODevice::ReadOnly))
            continue;
        const QString truth = QString::fromUtf8(truthFile.readAll());
        const QImage frame(QDir(dir).filePath(name));
        const QVector<Line> lines = reader.read(frame);
        Totals screen;
        for (int first = 0; first < lines.size(); first += linesPerBlock) {
            QRect block;
            QVector<Line> frameLines;
            for (int i = first; i < std::min<int>(lines.size(), first + linesPerBlock); ++i) {
                block |= lines[i].box;
                frameLines.append(lines[i]);
            }
            block = block.adjusted(-kMargin, -kMargin, kMargin, kMargin).intersected(frame.rect());
            // The frame's lines that the block shows: those it holds from end
            // to end whose middle lies in it, as region recognition keeps
            // them (of a line that runs on past the block, it reads a part).
            QVector<Line> inside;
            for (const Line &line : lines) {
                const bool across = line.box.left() >= block.left() && line.box.right() <= block.right();
                if (across && block.contains(line.box.center()))
                    inside.append(line);
            }
            const QVector<Line> aloneLines = reader.read(frame.copy(block));
            QVector<Line> regionLines;
            {
                // As the large image's region recognition reads it.
                const RegionRead region = RegionRead::around(frame, block);
                QVector<OCRTextData> read;
                for (const Line &line : reader.read(frame.copy(region.read)))
                    read.append({line.text, QPolygonF(QRectF(line.box))});
                regionLines.clear();
                for (const OCRTextData &line : region.linesInSelection(read))
                    regionLines.append({line.text, line.cornerPoints.boundingRect().toRect()});
            }
            const QStringList frameUnits = unitsOf(joinedTexts(inside));
            const QStringList regionUnits = unitsOf(joinedTexts(regionLines));
            const int frameFound = found(frameUnits, truth);
            const int regionFound = found(regionUnits, truth);
            const QStringList aloneUnits = unitsOf(joinedTexts(aloneLines));
            const int aloneFound = found(aloneUnits, truth);
            screen.alone += aloneFound;
            screen.frameOther += frameUnits.size() - frameFound;
            screen.regionOther += regionUnits.size() - regionFound;
            screen.aloneOther += aloneUnits.size() - aloneFound;
            ++screen.blocks;
            screen.truth += frameUnits.size();
            screen.frame += frameFound;
            screen.region += regionFound;
            if (frameUnits != regionUnits) {
                ++screen.differing;
                if (show) {
                    std::printf("  %s block %d,%d %dx%d (frame %d, region %d)\n    frame:  %s\n    region: %s\n",
                                qPrintable(base), block.x(), block.y(), block.width(), block.height(), frameFound,
                                regionFound, qPrintable(joinedTexts(inside).replace('\n', QStringLiteral(" / "))),
                                qPrintable(joinedTexts(regionLines).replace('\n', QStringLiteral(" / "))));
                }
            }
        }
        std::printf("%-34s %7d %7d (%5d) %7d (%5d) %7d (%5d) %7d\n", qPrintable(base), screen.blocks, screen.frame,
                    screen.frameOther, screen.region, screen.regionOther, screen.alone, screen.aloneOther, screen.differing);
        totals.blocks += screen.blocks;
        totals.truth += screen.truth;
        totals.frame += screen.frame;
        totals.region += screen.region;
        totals.alone += screen.alone;
        totals.frameOther += screen.frameOther;
        totals.regionOther += screen.regionOther;
        totals.aloneOther += screen.aloneOther;
        totals.differing += screen.differing;
    }
    std::printf("%-34s %7d %7d (%5d) %7d (%5d) %7d (%5d) %7d\n", "total", totals.blocks, totals.frame, totals.frameOther,
                totals.region, totals.regionOther, totals.alone, totals.aloneOther, totals.differing);
    const auto share = [&](int n) { return totals.truth ? 100.0 * n / totals.truth : 0.0; };
    std::printf("units of the truth found, of %d that the frame's lines in the blocks hold: frame path %.1f %%,"
                " region path %.1f %%, selection read alone %.1f %%\n",
                totals.truth, share(totals.frame), share(totals.region), share(totals.alone));
    return 0;
}
