// Text recognition of real screenshots with known ground truth (made by
// make_real_screens.sh): each <name>.png of a directory is read by a fresh
// session of the vision stand-in, and its <name>.txt tells what it shows.
// For every screen and in total: Latin word recall, Chinese character
// recall, identifiers with an underscore read exactly, the bands handed to
// Tesseract, and the process's CPU time (user + system) and wall time of the
// recognition, model loading excluded. A truth line is faulty when any of
// its words, characters or identifiers is missing, or when a recognised line
// joins it with another one (two columns read as one); faulty lines are
// counted by the kind of fault, and in total the Chinese runs of lines that
// hold Latin words too that were read as Latin letters and marks. Also
// counted: underscores read where the truth has none (invented), and, where
// a <name>.buttons file names a page's buttons (one label a line), the
// buttons whose every word was read. Screens are totalled by kind too: the
// second part of a screen's name (page-hlcode-native-13px: hlcode).
//
//   bench_realscreens --dir <dir> [--only <name or glob>] [--languages eng+chi_sim]
//                     [--faults] [--whole-frame | --both | --against <other bench_realscreens>]
//
// --whole-frame reads the old way: the whole frame as one image, with
// Tesseract's OpenMP teams. --both runs the band way and the old way one after
// the other in child processes and prints them side by side; --against runs
// another build of this benchmark (of another stand-in) and then this one,
// both the band way. --faults lists every faulty line with what was read,
// and every recognised line with underscores its truth line does not hold.
// Only the stand-in's C API and test controls are used, so any build of the
// stand-in can be compared with another in one run.

#include "cputime.h"
#include "screenrecall.h"
#include "textrecognition.h"
#include "textrecognition_control.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>

using namespace screenrecall;

namespace {

struct Reading
{
    bool answered = false;
    QStringList lines;
    double cpu = 0;
    double wall = 0;
    int bands = 0;
};

struct Answer
{
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    QStringList lines;

    // The result's strings are valid only during the callback.
    static void callback(TextRecognitionResult *result, void *userData)
    {
        auto *self = static_cast<Answer *>(userData);
        QStringList lines;
        int count = 0;
        TextLine **handles = result ? text_recognition_result_get_text_lines(result, &count) : nullptr;
        for (int i = 0; handles && i < count; ++i) {
            if (const char *value = text_line_get_value(handles[i]))
                lines << QString::fromUtf8(value);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->lines = lines;
        self->answered = true;
        self->done.notify_all();
    }
};

// A fresh session for one screen: it starts with an empty cache, as a
// screen seen for the first time. The models are loaded once per process,
// by the first session's initialisation, outside the measured time.
Reading readScreen(const QByteArray &png, bool *ready)
{
    Answer answer;
    TextRecognitionSession *session = text_recognition_create_session();
    text_recognition_result_set_callback(session, &Answer::callback, &answer);
    *ready = session && text_recognition_init_session(session) == 0;
    Reading reading;
    if (!*ready) {
        text_recognition_destroy_session(&session);
        return reading;
    }
    const int bands = visionstandin::recognisedBands();
    const double cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (text_recognition_recognize_text_from_image_data_async(
            session, reinterpret_cast<const unsigned char *>(png.constData()), png.size())
        == TEXT_RECOGNITION_ACCEPTED) {
        std::unique_lock<std::mutex> lock(answer.mutex);
        answer.done.wait_for(lock, std::chrono::minutes(10), [&] { return answer.answered; });
        reading.answered = answer.answered;
        reading.lines = answer.lines;
    }
    reading.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reading.cpu = processCpuSeconds() - cpu;
    reading.bands = visionstandin::recognisedBands() - bands;
    text_recognition_destroy_session(&session);
    return reading;
}

enum Fault { ColumnsJoined, ChineseAsLatin, ChineseDropped, UnderscoreLost, ChineseMisread, OtherFault, FaultKinds };

const char *const faultNames[FaultKinds] = {"two columns joined", "Chinese read as Latin garbage", "Chinese dropped",
                                            "underscore lost", "Chinese characters misread", "other"};

struct LineFault
{
    Fault kind = OtherFault;
    QString truth;
    QStringList missing;
    QString read; // what was recognised there, as far as it can be told
    QStringList runsAsLatin; // "<Chinese run>" -> "<what was read in its place>"
};

struct ScreenResult
{
    Recall recall;
    QVector<LineFault> faults;
    // Chinese runs of lines that hold Latin words too, and those of them
    // read as Latin letters and marks.
    int chineseRuns = 0, runsAsLatin = 0;
    int inventedUnderscores = 0;
    // Recognised lines with underscores beyond their truth line's, each
    // beside that line (empty when like none).
    QVector<QPair<QString, QString>> inventedIn;
};

QStringList allUnits(const Units &units) { return units.latinWords + units.chinese; }

// Units that both lists hold, each counted as often as both hold it.
int sharedUnits(const QStringList &a, const QStringList &b, QStringList *bLeft = nullptr)
{
    Pool pool;
    pool.add(a);
    int shared = 0;
    for (const QString &unit : b) {
        if (pool.take(unit))
            ++shared;
        else if (bLeft)
            *bLeft << unit;
    }
    return shared;
}

// A recognised line holds most of a truth line.
bool holds(int shared, const QStringList &truth) { return shared >= 3 && 2 * shared >= truth.size(); }

// Latin words of two letters or more that the truth line does not hold:
// what Tesseract's English model makes of Chinese characters.
bool hasForeignLatin(const QString &text, const QStringList &truthWords)
{
    const QStringList words = unitsOf(text).latinWords;
    return std::any_of(words.begin(), words.end(), [&](const QString &word) {
        const int letters = static_cast<int>(std::count_if(word.begin(), word.end(), [](QChar c) {
            return c.unicode() < 0x80 && c.isLetter();
        }));
        return letters >= 2 && !truthWords.contains(word);
    });
}

// A Latin word of a line and where it stands, in code points.
struct PlacedWord
{
    QString word;
    int start = 0, end = 0;
};

QVector<PlacedWord> placedWords(const QVector<uint> &codes)
{
    QVector<PlacedWord> words;
    for (int i = 0; i < codes.size();) {
        if (!isWordCharacter(codes[i])) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < codes.size() && isWordCharacter(codes[i]))
            ++i;
        words.push_back({QString::fromUcs4(codes.constData() + start, i - start), start, i});
    }
    return words;
}

// The characters of a stretch of a line that are neither Chinese nor blank,
// full-width marks as their ASCII forms, which is how the English model
// reads them.
QStringList marksOf(const QVector<uint> &codes, int from, int to)
{
    QStringList marks;
    for (int i = from; i < to; ++i) {
        const uint c = codes[i];
        if (isChinese(c) || QChar::isSpace(c))
            continue;
        if (c == 0x3002) // the ideographic full stop, which NFKC keeps
            marks << QStringLiteral(".");
        else if (c == 0x3001) // and comma
            marks << QStringLiteral(",");
        else
            marks << QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
    }
    return marks;
}

int chineseIn(const QVector<uint> &codes, int from, int to)
{
    return static_cast<int>(std::count_if(codes.begin() + from, codes.begin() + to, isChinese));
}

// The pairs of equal words that the two lines share in the same order, as
// many as can be: truth word -> its recognised word, or -1.
QVector<int> alignWords(const QVector<PlacedWord> &truth, const QVector<PlacedWord> &read)
{
    const int n = truth.size(), m = read.size();
    QVector<QVector<int>> longest(n + 1, QVector<int>(m + 1));
    for (int i = n - 1; i >= 0; --i) {
        for (int j = m - 1; j >= 0; --j) {
            longest[i][j] = truth[i].word == read[j].word ? longest[i + 1][j + 1] + 1
                                                          : std::max(longest[i + 1][j], longest[i][j + 1]);
        }
    }
    QVector<int> at(n, -1);
    for (int i = 0, j = 0; i < n && j < m;) {
        if (truth[i].word == read[j].word)
            at[i++] = j++;
        else if (longest[i + 1][j] >= longest[i][j + 1])
            ++i;
        else
            ++j;
    }
    return at;
}

// The Chinese runs of a truth line that also holds Latin words: the Chinese
// between two of its words, or between a word and an end of the line. A run
// is read as Latin when, between the recognised words around it, fewer than
// half its characters are Chinese and there are letters or marks that the
// truth does not hold there: what Tesseract's English model makes of
// Chinese it takes for Latin script, while it reads the words around right.
// Lines without Latin words are left to the whole-line rule.
struct ChineseRuns
{
    int count = 0;
    int examined = 0; // those whose neighbouring words were read
    QStringList asLatin;
};

ChineseRuns chineseRunsOf(const QString &truthLine, const QString &readLine)
{
    const QVector<uint> truth = truthLine.toUcs4(), read = readLine.toUcs4();
    const QVector<PlacedWord> truthWords = placedWords(truth), readWords = placedWords(read);
    ChineseRuns runs;
    if (truthWords.isEmpty())
        return runs;
    const QVector<int> at = alignWords(truthWords, readWords);
    const int n = truthWords.size();
    for (int k = 0; k <= n; ++k) {
        const int from = k == 0 ? 0 : truthWords[k - 1].end;
        const int to = k == n ? truth.size() : truthWords[k].start;
        const int characters = chineseIn(truth, from, to);
        if (characters == 0)
            continue;
        ++runs.count;
        if ((k > 0 && at[k - 1] < 0) || (k < n && at[k] < 0))
            continue;
        ++runs.examined;
        const int readFrom = k == 0 ? 0 : readWords[at[k - 1]].end;
        const int readTo = k == n ? read.size() : readWords[at[k]].start;
        QStringList foreign = marksOf(read, readFrom, readTo);
        for (const QString &mark : marksOf(truth, from, to))
            foreign.removeOne(mark);
        if (!foreign.isEmpty() && 2 * chineseIn(read, readFrom, readTo) < characters) {
            runs.asLatin << QStringLiteral("\"%1\" -> \"%2\"").arg(
                QString::fromUcs4(truth.constData() + from, to - from).trimmed(),
                QString::fromUcs4(read.constData() + readFrom, readTo - readFrom).trimmed());
        }
    }
    return runs;
}

int underscoresIn(const QString &text) { return static_cast<int>(text.count(QLatin1Char('_'))); }

// Underscores read beyond those of the truth line that each recognised line
// is most like (of both lines, when it joined two): a line of a wrapped
// paragraph is measured against its whole paragraph, and a recognised line
// like no truth line invented all of its underscores. Of truth lines that
// share as many words with it, the one that shares most identifiers is the
// one it reads (a statement of a line whose comment is read apart, beside
// other lines of the same words).
int inventedUnderscores(const QStringList &truth, const QStringList &read, const QVector<QVector<int>> &shared,
                        const QVector<int> &joinedBy, QVector<QPair<QString, QString>> *lines)
{
    int invented = 0;
    for (int j = 0; j < read.size(); ++j) {
        int best = -1, joined = 0;
        const QStringList readIdentifiers = unitsOf(read[j]).identifiers;
        const auto identifiersShared = [&](int i) { return sharedUnits(unitsOf(truth[i]).identifiers, readIdentifiers); };
        for (int i = 0; i < truth.size(); ++i) {
            if (shared[i][j] > 0
                && (best < 0 || shared[i][j] > shared[best][j]
                    || (shared[i][j] == shared[best][j] && identifiersShared(i) > identifiersShared(best))))
                best = i;
            if (joinedBy[i] == j)
                joined += underscoresIn(truth[i]);
        }
        const int shown = joined > 0 ? joined : best >= 0 ? underscoresIn(truth[best]) : 0;
        const int more = underscoresIn(read[j]) - shown;
        if (more > 0) {
            invented += more;
            lines->append({best >= 0 ? truth[best] : QString(), read[j]});
        }
    }
    return invented;
}

ScreenResult analyse(const QStringList &truth, const QStringList &read)
{
    const int n = truth.size();
    const int m = read.size();
    QVector<Units> truthUnits(n);
    QVector<QStringList> truthAll(n), readAll(m);
    for (int i = 0; i < n; ++i) {
        truthUnits[i] = unitsOf(truth[i]);
        truthAll[i] = allUnits(truthUnits[i]);
    }
    for (int j = 0; j < m; ++j)
        readAll[j] = allUnits(unitsOf(read[j]));
    QVector<QVector<int>> shared(n, QVector<int>(m));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j)
            shared[i][j] = sharedUnits(truthAll[i], readAll[j]);
    }

    // A recognised line that holds most of one truth line and, in what is
    // left of it, most of another has joined two lines shown apart.
    QVector<int> joinedBy(n, -1);
    for (int j = 0; j < m; ++j) {
        int first = -1;
        for (int i = 0; i < n; ++i) {
            if (first < 0 || shared[i][j] > shared[first][j])
                first = i;
        }
        if (first < 0 || !holds(shared[first][j], truthAll[first]))
            continue;
        QStringList left;
        sharedUnits(truthAll[first], readAll[j], &left);
        for (int i = 0; i < n; ++i) {
            if (i != first && holds(sharedUnits(truthAll[i], left), truthAll[i]))
                joinedBy[first] = joinedBy[i] = j;
        }
    }

    // The recognised line most like each truth line, if one is like it: it
    // holds a good part of the truth line, or is made mostly of it (a line
    // of a wrapped paragraph).
    QVector<int> bestRead(n, -1);
    QVector<bool> someonesBest(m, false);
    for (int i = 0; i < n; ++i) {
        int best = -1;
        for (int j = 0; j < m; ++j) {
            if (shared[i][j] > 0 && (best < 0 || shared[i][j] > shared[i][best]))
                best = j;
        }
        if (best >= 0 && (5 * shared[i][best] >= 2 * truthAll[i].size() || 2 * shared[i][best] >= readAll[best].size())) {
            bestRead[i] = best;
            someonesBest[best] = true;
        }
    }
    // What was read between the neighbours of a truth line that has no
    // recognised line like it: where its text went.
    const auto readInstead = [&](int i) {
        int from = -1, to = m;
        for (int k = i - 1; k >= 0 && from < 0; --k)
            from = bestRead[k];
        for (int k = i + 1; k < n && to == m; ++k)
            to = bestRead[k] >= 0 ? bestRead[k] : m;
        QStringList between;
        for (int j = from + 1; j < to; ++j) {
            if (!someonesBest[j])
                between << read[j];
        }
        return between;
    };

    // Each truth line takes its units from the recognised line most like it
    // first, and only then from what no line took: a unit that one line
    // lost is not counted against another line that was read right.
    QVector<QStringList> readLeft = readAll, readIdentifiersLeft(m);
    for (int j = 0; j < m; ++j)
        readIdentifiersLeft[j] = unitsOf(read[j]).identifiers;
    // The lines most alike first: a line that lost its text must not take a
    // unit from the line that was read in its place.
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    const auto likeness = [&](int i) {
        return bestRead[i] < 0 ? 0.0 : double(shared[i][bestRead[i]]) / std::max(1, int(truthAll[i].size()));
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return likeness(a) > likeness(b); });
    QVector<QStringList> pending(n), pendingIdentifiers(n);
    for (const int i : order) {
        for (const QString &unit : truthAll[i]) {
            if (bestRead[i] < 0 || !readLeft[bestRead[i]].removeOne(unit))
                pending[i] << unit;
        }
        for (const QString &identifier : truthUnits[i].identifiers) {
            if (bestRead[i] < 0 || !readIdentifiersLeft[bestRead[i]].removeOne(identifier))
                pendingIdentifiers[i] << identifier;
        }
    }
    Pool rest, restIdentifiers, readWords;
    for (int j = 0; j < m; ++j) {
        rest.add(readLeft[j]);
        restIdentifiers.add(readIdentifiersLeft[j]);
        readWords.add(unitsOf(read[j]).latinWords);
    }
    ScreenResult result;
    result.recall = recallOf(truth, read);
    result.inventedUnderscores = inventedUnderscores(truth, read, shared, joinedBy, &result.inventedIn);
    for (int i = 0; i < n; ++i) {
        LineFault fault;
        QStringList missingIdentifiers;
        rest.takeAll(pending[i], &fault.missing);
        restIdentifiers.takeAll(pendingIdentifiers[i], &missingIdentifiers);
        const int chineseTotal = truthUnits[i].chinese.size();
        const int chineseMissing = static_cast<int>(std::count_if(fault.missing.begin(), fault.missing.end(),
                                                                  [](const QString &unit) { return isChinese(unit.toUcs4().value(0)); }));
        // Where Chinese went missing, what was read there: the line most
        // like it and, when that lacks most of it, the lines read between
        // its neighbours.
        const bool mostlyMissing = chineseTotal >= 3 && 2 * chineseMissing > chineseTotal;
        QStringList readThere;
        if (bestRead[i] >= 0)
            readThere << read[bestRead[i]];
        if (mostlyMissing)
            readThere += readInstead(i);
        const QString there = readThere.join(QStringLiteral(" | "));
        const ChineseRuns runs = chineseRunsOf(truth[i], there);
        result.chineseRuns += runs.count;
        result.runsAsLatin += runs.asLatin.size();
        if (fault.missing.isEmpty() && missingIdentifiers.isEmpty() && joinedBy[i] < 0)
            continue;
        fault.truth = truth[i];
        fault.read = bestRead[i] >= 0 ? read[bestRead[i]] : QString();
        const bool underscoreLost = std::any_of(missingIdentifiers.begin(), missingIdentifiers.end(), [&](const QString &id) {
            const QStringList parts = id.split(QLatin1Char('_'), Qt::SkipEmptyParts);
            return std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return readWords.has(part); });
        });
        // Where the words around a line's Chinese were read, they tell
        // where its Latin garbage stands; else any foreign Latin word does.
        const bool latinInstead = chineseMissing > 0
            && (runs.examined > 0 ? !runs.asLatin.isEmpty() : hasForeignLatin(there, truthUnits[i].latinWords));
        if (joinedBy[i] >= 0) {
            fault.kind = ColumnsJoined;
            fault.read = read[joinedBy[i]];
        } else if (latinInstead) {
            fault.kind = ChineseAsLatin;
            fault.read = there;
        } else if (mostlyMissing) {
            fault.kind = ChineseDropped;
            fault.read = there;
        } else if (underscoreLost) {
            fault.kind = UnderscoreLost;
        } else if (chineseMissing > 0) {
            fault.kind = ChineseMisread;
        }
        fault.missing += missingIdentifiers;
        fault.runsAsLatin = runs.asLatin;
        result.faults << fault;
    }
    return result;
}

QStringList truthOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return lines;
}

QString percent(int found, int total)
{
    return total ? QString::asprintf("%5d/%-5d %5.1f %%", found, total, 100.0 * found / total)
                 : QStringLiteral("%1").arg(QStringLiteral("-"), -19);
}

// What is totalled for the screens of one kind, and for all.
struct KindFigures
{
    Recall recall;
    double cpu = 0;
    int screens = 0, faulty = 0, invented = 0, buttonsFound = 0, buttonsTotal = 0;

    void addScreen(const Recall &r, double screenCpu, int screenFaulty, int screenInvented, QPair<int, int> buttons)
    {
        recall += r;
        cpu += screenCpu;
        ++screens;
        faulty += screenFaulty;
        invented += screenInvented;
        buttonsFound += buttons.first;
        buttonsTotal += buttons.second;
    }
};

struct Totals
{
    Recall recall;
    double cpu = 0, wall = 0, englishCpu = 0;
    int screens = 0, englishScreens = 0, bands = 0, faulty = 0;
    std::array<int, FaultKinds> faults{};
    // -1: a build that did not count them
    int chineseRuns = 0, runsAsLatin = 0;
    // false: a build that counted neither these nor the kinds
    bool counted = true;
    KindFigures all; // of its figures, the invented underscores and the buttons are printed
    QMap<QString, KindFigures> kinds;
};

// The kind of a screen: the second part of its name.
QString kindOf(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('-'));
    return parts.value(1, name);
}

// The buttons of a screen (<name>.buttons, one label a line) whose every
// word or Chinese character was read somewhere on the screen.
QPair<int, int> buttonsRead(const QString &path, const QStringList &read)
{
    Pool readUnits;
    for (const QString &line : read)
        readUnits.add(allUnits(unitsOf(line)));
    int found = 0, total = 0;
    for (const QString &label : truthOf(path)) {
        ++total;
        Pool left = readUnits;
        const QStringList units = allUnits(unitsOf(label));
        if (left.takeAll(units) == units.size())
            ++found;
    }
    return {found, total};
}

// The line the comparing parent reads back from each child, and the option
// by which it asks for it.
constexpr char kTotalsTag[] = "#totals";
constexpr char kTotalsOption[] = "--totals";
// Lines of the figures that later builds count, after the totals line, so
// that an older parent passes them on as text.
constexpr char kMoreTag[] = "#more";
constexpr char kKindTag[] = "#kind";

void printTotals(const Totals &t, bool forParent)
{
    std::printf("%-26s %s %s %-13s %6d %7.2f %6.2f %6d\n", qPrintable(QStringLiteral("total (%1 screens)").arg(t.screens)),
                qPrintable(percent(t.recall.latinFound, t.recall.latinTotal)),
                qPrintable(percent(t.recall.chineseFound, t.recall.chineseTotal)),
                qPrintable(QStringLiteral("%1 of %2").arg(t.recall.identifiersFound).arg(t.recall.identifiersTotal)),
                t.bands, t.cpu, t.wall, t.faulty);
    std::printf("English-only screens (%d): %.2f s CPU. Faulty truth lines:", t.englishScreens, t.englishCpu);
    for (int k = 0; k < FaultKinds; ++k)
        std::printf("%s %d %s", k ? "," : "", t.faults[k], faultNames[k]);
    std::printf("\n");
    std::printf("Chinese runs among Latin words read as Latin: %d of %d\n", t.runsAsLatin, t.chineseRuns);
    std::printf("Underscores invented: %d. Buttons read: %d of %d\n", t.all.invented, t.all.buttonsFound,
                t.all.buttonsTotal);
    std::printf("%-14s %6s %-19s %-19s %-13s %5s %-9s %7s %6s\n", "kind", "screens", "Latin words", "Chinese chars",
                "identifiers", "inv _", "buttons", "CPU s", "faulty");
    for (auto it = t.kinds.begin(); it != t.kinds.end(); ++it) {
        const KindFigures &k = it.value();
        std::printf("%-14s %6d %s %s %-13s %5d %-9s %7.2f %6d\n", qPrintable(it.key()), k.screens,
                    qPrintable(percent(k.recall.latinFound, k.recall.latinTotal)),
                    qPrintable(percent(k.recall.chineseFound, k.recall.chineseTotal)),
                    qPrintable(QStringLiteral("%1 of %2").arg(k.recall.identifiersFound).arg(k.recall.identifiersTotal)),
                    k.invented,
                    qPrintable(k.buttonsTotal ? QStringLiteral("%1 of %2").arg(k.buttonsFound).arg(k.buttonsTotal)
                                              : QStringLiteral("-")),
                    k.cpu, k.faulty);
    }
    if (!forParent)
        return;
    std::printf("%s %d %d %d %d %d %d %.3f %.3f %.3f %d %d %d %d", kTotalsTag, t.recall.latinFound,
                t.recall.latinTotal, t.recall.chineseFound, t.recall.chineseTotal, t.recall.identifiersFound,
                t.recall.identifiersTotal, t.cpu, t.wall, t.englishCpu, t.screens, t.englishScreens, t.bands, t.faulty);
    for (int k = 0; k < FaultKinds; ++k)
        std::printf(" %d", t.faults[k]);
    std::printf(" %d %d\n", t.runsAsLatin, t.chineseRuns);
    std::printf("%s %d %d %d\n", kMoreTag, t.all.invented, t.all.buttonsFound, t.all.buttonsTotal);
    for (auto it = t.kinds.begin(); it != t.kinds.end(); ++it) {
        const KindFigures &k = it.value();
        std::printf("%s %s %d %d %d %d %d %d %d %.3f %d %d %d %d\n", kKindTag, qPrintable(it.key()), k.screens,
                    k.recall.latinFound, k.recall.latinTotal, k.recall.chineseFound, k.recall.chineseTotal,
                    k.recall.identifiersFound, k.recall.identifiersTotal, k.cpu, k.invented, k.buttonsFound,
                    k.buttonsTotal, k.faulty);
    }
}

// The figures of later builds' #more and #kind lines; a child without them
// counted none.
bool parseMore(const QString &line, Totals *t)
{
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() == 4 && f[0] == QLatin1String(kMoreTag)) {
        t->all.invented = f[1].toInt();
        t->all.buttonsFound = f[2].toInt();
        t->all.buttonsTotal = f[3].toInt();
        return true;
    }
    if (f.size() == 14 && f[0] == QLatin1String(kKindTag)) {
        KindFigures &k = t->kinds[f[1]];
        k.screens = f[2].toInt();
        k.recall = {f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt(), f[7].toInt(), f[8].toInt()};
        k.cpu = f[9].toDouble();
        k.invented = f[10].toInt();
        k.buttonsFound = f[11].toInt();
        k.buttonsTotal = f[12].toInt();
        k.faulty = f[13].toInt();
        return true;
    }
    return false;
}

// Builds from before the runs were counted end the line after the kinds of
// fault.
bool parseTotals(const QString &line, Totals *t)
{
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool withRuns = f.size() == 16 + FaultKinds;
    if ((!withRuns && f.size() != 14 + FaultKinds) || f[0] != QLatin1String(kTotalsTag))
        return false;
    t->recall = {f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()};
    t->cpu = f[7].toDouble();
    t->wall = f[8].toDouble();
    t->englishCpu = f[9].toDouble();
    t->screens = f[10].toInt();
    t->englishScreens = f[11].toInt();
    t->bands = f[12].toInt();
    t->faulty = f[13].toInt();
    for (int k = 0; k < FaultKinds; ++k)
        t->faults[k] = f[14 + k].toInt();
    t->runsAsLatin = withRuns ? f[14 + FaultKinds].toInt() : -1;
    t->chineseRuns = withRuns ? f[15 + FaultKinds].toInt() : -1;
    return true;
}

int measure(const QString &dir, const QString &only, bool wholeFrame, bool listFaults, const std::string &languages,
            bool forParent)
{
    visionstandin::setLanguages(languages);
    visionstandin::setWholeFrameRecognition(wholeFrame);
    visionstandin::setOpenMpTeams(wholeFrame);
    QStringList names = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (!only.isEmpty()) {
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(only + QStringLiteral(".png")));
        names = names.filter(pattern);
    }
    if (names.isEmpty()) {
        std::fprintf(stderr, "no screens in %s\n", qPrintable(dir));
        return 1;
    }
    std::printf("%s, languages %s, a fresh session per screen:\n",
                wholeFrame ? "Whole frame (the old way)" : "Bands", languages.c_str());
    std::printf("%-26s %-19s %-19s %-13s %6s %7s %6s %6s %5s %s\n", "screen", "Latin words", "Chinese chars",
                "identifiers", "bands", "CPU s", "wall s", "faulty", "inv _", "buttons");
    Totals totals;
    for (const QString &name : names) {
        const QString base = QFileInfo(name).completeBaseName();
        QFile png(QDir(dir).filePath(name));
        const QStringList truth = truthOf(QDir(dir).filePath(base + QStringLiteral(".txt")));
        if (!png.open(QIODevice::ReadOnly) || truth.isEmpty()) {
            std::fprintf(stderr, "%s: no image or no ground truth, left out\n", qPrintable(base));
            continue;
        }
        bool ready = false;
        const Reading reading = readScreen(png.readAll(), &ready);
        if (!ready) {
            std::fprintf(stderr, "the stand-in's session cannot be initialised (languages %s)\n", languages.c_str());
            return 1;
        }
        if (!reading.answered)
            std::fprintf(stderr, "%s: no answer\n", qPrintable(base));
        const ScreenResult result = analyse(truth, reading.lines);
        const Recall &r = result.recall;
        const QPair<int, int> buttons = buttonsRead(QDir(dir).filePath(base + QStringLiteral(".buttons")), reading.lines);
        std::printf("%-26s %s %s %-13s %6d %7.2f %6.2f %6d %5d %s\n", qPrintable(base),
                    qPrintable(percent(r.latinFound, r.latinTotal)), qPrintable(percent(r.chineseFound, r.chineseTotal)),
                    qPrintable(r.identifiersTotal ? QStringLiteral("%1 of %2").arg(r.identifiersFound).arg(r.identifiersTotal)
                                                  : QStringLiteral("-")),
                    reading.bands, reading.cpu, reading.wall, static_cast<int>(result.faults.size()),
                    result.inventedUnderscores,
                    qPrintable(buttons.second ? QStringLiteral("%1 of %2").arg(buttons.first).arg(buttons.second)
                                              : QStringLiteral("-")));
        if (listFaults) {
            for (const LineFault &fault : result.faults) {
                std::printf("    [%s] %s\n      missing: %s\n      read:    %s\n", faultNames[fault.kind],
                            qPrintable(fault.truth), qPrintable(fault.missing.join(QLatin1Char(' '))),
                            qPrintable(fault.read));
                if (!fault.runsAsLatin.isEmpty())
                    std::printf("      as Latin: %s\n", qPrintable(fault.runsAsLatin.join(QStringLiteral(" | "))));
            }
            for (const auto &[truthLine, readLine] : result.inventedIn)
                std::printf("    [underscore invented] %s\n      read:    %s\n", qPrintable(truthLine), qPrintable(readLine));
        }
        std::fflush(stdout);
        totals.recall += r;
        totals.cpu += reading.cpu;
        totals.wall += reading.wall;
        totals.bands += reading.bands;
        ++totals.screens;
        if (r.chineseTotal == 0) {
            totals.englishCpu += reading.cpu;
            ++totals.englishScreens;
        }
        totals.faulty += result.faults.size();
        for (KindFigures *figures : {&totals.all, &totals.kinds[kindOf(base)]})
            figures->addScreen(r, reading.cpu, result.faults.size(), result.inventedUnderscores, buttons);
        totals.chineseRuns += result.chineseRuns;
        totals.runsAsLatin += result.runsAsLatin;
        for (const LineFault &fault : result.faults)
            ++totals.faults[fault.kind];
    }
    printTotals(totals, forParent);
    return 0;
}

QString share(int found, int total) { return total ? QString::asprintf("%.1f %%", 100.0 * found / total) : QStringLiteral("-"); }

// Runs each way in a child process of its own, so that neither's threads,
// models or caches touch the other, and prints their totals side by side.
// One run of a child: its screens' lines passed on, its totals read back.
bool runChild(const QString &program, const QStringList &arguments, Totals *t)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    if (!child.waitForStarted() || !child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    t->counted = false;
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (parseMore(line, t))
            t->counted = true;
        else if (!parseTotals(line, t) && !line.isEmpty())
            std::printf("%s\n", qPrintable(line));
    }
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The ways' CPU and wall times as the median of their rounds: the machine's
// other work comes and goes in the minute a run takes, and moves one run's
// CPU by some 10 %; the ways take turns first, so that neither always runs
// in the quieter half. What is read is the first round's (it is the same in
// every round).
void takeMedians(const QVector<QVector<Totals>> &rounds, QVector<Totals> *totals)
{
    for (int w = 0; w < totals->size(); ++w) {
        Totals &t = (*totals)[w];
        const auto of = [&](auto figure) {
            std::vector<double> values;
            for (const QVector<Totals> &round : rounds)
                values.push_back(figure(round[w]));
            return median(values);
        };
        t.cpu = of([](const Totals &r) { return r.cpu; });
        t.englishCpu = of([](const Totals &r) { return r.englishCpu; });
        t.wall = of([](const Totals &r) { return r.wall; });
        for (auto it = t.kinds.begin(); it != t.kinds.end(); ++it)
            it->cpu = of([&](const Totals &r) { return r.kinds.value(it.key()).cpu; });
    }
}

int compare(const QVector<QPair<QString, QStringList>> &ways, const QStringList &labels, int roundCount = 1)
{
    QVector<QVector<Totals>> rounds;
    for (int round = 0; round < roundCount; ++round) {
        QVector<Totals> totals(ways.size());
        for (int turn = 0; turn < ways.size(); ++turn) {
            const int w = round % 2 ? ways.size() - 1 - turn : turn;
            if (!runChild(ways[w].first, ways[w].second, &totals[w]))
                return 1;
        }
        rounds << totals;
    }
    QVector<Totals> totals = rounds.front();
    if (roundCount > 1) {
        for (int round = 0; round < roundCount; ++round) {
            std::printf("round %d CPU, all screens:", round + 1);
            for (int w = 0; w < ways.size(); ++w)
                std::printf(" %s %.2f s%s", qPrintable(labels[w]), rounds[round][w].cpu, w + 1 < ways.size() ? "," : "\n");
        }
        takeMedians(rounds, &totals);
        std::printf("CPU and wall times below: the median of %d rounds, the ways taking turns to run first\n\n",
                    roundCount);
    }
    std::printf("%-34s", "side by side, in one run");
    for (const QString &label : labels)
        std::printf(" %22s", qPrintable(label));
    std::printf("\n");
    const auto row = [&](const char *name, auto cell) {
        std::printf("%-34s", name);
        for (const Totals &t : totals)
            std::printf(" %22s", qPrintable(cell(t)));
        std::printf("\n");
    };
    row("Latin word recall", [](const Totals &t) { return share(t.recall.latinFound, t.recall.latinTotal); });
    row("Chinese character recall", [](const Totals &t) { return share(t.recall.chineseFound, t.recall.chineseTotal); });
    row("identifiers read exactly", [](const Totals &t) {
        return QStringLiteral("%1 of %2").arg(t.recall.identifiersFound).arg(t.recall.identifiersTotal);
    });
    row("CPU, all screens", [](const Totals &t) { return QString::asprintf("%.2f s", t.cpu); });
    row("CPU, English-only screens", [](const Totals &t) { return QString::asprintf("%.2f s", t.englishCpu); });
    row("wall time, all screens", [](const Totals &t) { return QString::asprintf("%.2f s", t.wall); });
    row("bands recognised", [](const Totals &t) { return QString::number(t.bands); });
    row("faulty truth lines", [](const Totals &t) { return QString::number(t.faulty); });
    for (int k = 0; k < FaultKinds; ++k) {
        row(qPrintable(QStringLiteral("  %1").arg(QString::fromLatin1(faultNames[k]))),
            [k](const Totals &t) { return QString::number(t.faults[k]); });
    }
    row("Chinese runs read as Latin", [](const Totals &t) {
        return t.chineseRuns < 0 ? QStringLiteral("-") : QStringLiteral("%1 of %2").arg(t.runsAsLatin).arg(t.chineseRuns);
    });
    row("underscores invented", [](const Totals &t) { return t.counted ? QString::number(t.all.invented) : QStringLiteral("-"); });
    row("buttons read", [](const Totals &t) {
        return t.counted ? QStringLiteral("%1 of %2").arg(t.all.buttonsFound).arg(t.all.buttonsTotal) : QStringLiteral("-");
    });
    // Per kind, the rows that the kind's truth has something for.
    QStringList kinds;
    for (const Totals &t : totals)
        kinds += t.kinds.keys();
    kinds.removeDuplicates();
    kinds.sort();
    const auto kindRow = [&](const QString &kind, const char *measure, auto cell) {
        std::printf("%-34s", qPrintable(QStringLiteral("%1: %2").arg(kind, QString::fromLatin1(measure))));
        for (const Totals &t : totals)
            std::printf(" %22s", qPrintable(t.kinds.contains(kind) ? cell(t.kinds[kind]) : QStringLiteral("-")));
        std::printf("\n");
    };
    for (const QString &kind : kinds) {
        const KindFigures any = std::find_if(totals.begin(), totals.end(), [&](const Totals &t) {
                                    return t.kinds.contains(kind);
                                })->kinds[kind];
        kindRow(kind, "screens", [](const KindFigures &k) { return QString::number(k.screens); });
        if (any.recall.latinTotal)
            kindRow(kind, "Latin words", [](const KindFigures &k) { return share(k.recall.latinFound, k.recall.latinTotal); });
        if (any.recall.chineseTotal)
            kindRow(kind, "Chinese chars", [](const KindFigures &k) { return share(k.recall.chineseFound, k.recall.chineseTotal); });
        if (any.recall.identifiersTotal) {
            kindRow(kind, "identifiers", [](const KindFigures &k) {
                return QStringLiteral("%1 of %2").arg(k.recall.identifiersFound).arg(k.recall.identifiersTotal);
            });
        }
        kindRow(kind, "underscores invented", [](const KindFigures &k) { return QString::number(k.invented); });
        if (any.buttonsTotal) {
            kindRow(kind, "buttons read", [](const KindFigures &k) {
                return QStringLiteral("%1 of %2").arg(k.buttonsFound).arg(k.buttonsTotal);
            });
        }
        kindRow(kind, "CPU", [](const KindFigures &k) { return QString::asprintf("%.2f s", k.cpu); });
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString dir, only, against;
    std::string languages = "eng+chi_sim";
    bool wholeFrame = false, both = false, listFaults = false, forParent = false;
    int roundCount = 1;
    // What a child is given: everything but the choice of ways.
    QStringList common;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--dir") && hasValue) {
            dir = args[++i];
            common << arg << dir;
        } else if (arg == QLatin1String("--only") && hasValue) {
            only = args[++i];
            common << arg << only;
        } else if (arg == QLatin1String("--languages") && hasValue) {
            languages = args[++i].toStdString();
            common << arg << args[i];
        } else if (arg == QLatin1String("--against") && hasValue) {
            against = args[++i];
        } else if (arg == QLatin1String("--faults")) {
            listFaults = true;
            common << arg;
        } else if (arg == QLatin1String("--whole-frame")) {
            wholeFrame = true;
        } else if (arg == QLatin1String("--both")) {
            both = true;
        } else if (arg == QLatin1String("--rounds") && hasValue) {
            roundCount = std::max(1, args[++i].toInt());
        } else if (arg == QLatin1String(kTotalsOption)) {
            forParent = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s --dir <dir> [--only <name or glob>] [--languages <langs>] [--faults]\n"
                         "       [--whole-frame | --both | --against <other bench_realscreens>] [--rounds <n>]\n",
                         argv[0]);
            return 2;
        }
    }
    if (dir.isEmpty()) {
        std::fprintf(stderr, "--dir is needed: a directory made by make_real_screens.sh\n");
        return 2;
    }
    const QString self = QCoreApplication::applicationFilePath();
    common << QLatin1String(kTotalsOption);
    if (both)
        return compare({{self, common}, {self, common + QStringList{QStringLiteral("--whole-frame")}}},
                       {QStringLiteral("bands"), QStringLiteral("whole frame")}, roundCount);
    if (!against.isEmpty())
        return compare({{against, common}, {self, common}}, {QStringLiteral("bands, other build"), QStringLiteral("bands, this build")},
                       roundCount);
    return measure(dir, only, wholeFrame, listFaults, languages, forParent);
}
