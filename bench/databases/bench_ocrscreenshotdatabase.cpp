// Frame index over a realistic store: 100,000 frames over 6 months, about
// 1.5 KB of OCR text each. The first day of every month is a full day of
// 5,760 frames (one every 15 seconds). The fixture is written with the
// shared schema only, as an earlier version left it; opening the index then
// adds the query indexes to the current month's file, so a full day of the
// previous month shows the same queries without them.
//
// Run with a directory argument to keep the fixture there (it is about
// 700 MB); without one it goes to a temporary directory.

#include "ocrscreenshotdatabase.h"
#include "sqliteholders.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int TOTAL_FRAMES = 100000;
constexpr int MONTHS = 6;
constexpr int FULL_DAY_FRAMES = 5760;
constexpr int FRAME_SECONDS = 15;
constexpr int FRAMES_PER_SEGMENT = 100;
const char RARE_WORD[] = "quixotrel";

const char SHARED_SCHEMA_SQL[] =
    "CREATE TABLE screenshots (id INTEGER PRIMARY KEY AUTOINCREMENT,video_name TEXT NOT NULL,"
    "ocr_text TEXT,frame_index_of_video INTEGER NOT NULL,frame_index_of_day INTEGER NOT NULL,"
    "real_time INTEGER NOT NULL,desktop_file_path TEXT);"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_unique_screenshot ON screenshots(video_name, ocr_text, "
    "frame_index_of_video, frame_index_of_day, real_time, desktop_file_path);";

const char *const WORDS[] = {
    "the", "and", "file", "edit", "view", "help", "window", "search", "settings", "open", "save", "close",
    "project", "report", "meeting", "today", "tomorrow", "invoice", "total", "amount", "customer", "order",
    "status", "pending", "approved", "message", "reply", "forward", "inbox", "draft", "calendar", "event",
    "terminal", "build", "error", "warning", "function", "return", "value", "string", "import", "config",
    "download", "upload", "share", "account", "profile", "password", "network", "connected", "battery",
    "volume", "display", "screen", "record", "timeline", "document", "chapter", "section", "page", "table",
    "figure", "summary", "analysis", "quarter", "revenue", "budget", "forecast", "team", "review", "deadline",
    "browser", "tab", "bookmark", "history", "address", "server", "client", "request", "response", "update",
    "install", "package", "version", "release", "notes", "comment", "issue", "merge", "branch", "commit",
};
constexpr int WORD_COUNT = sizeof(WORDS) / sizeof(WORDS[0]);

// Lines of words and numbers, each line followed by "; " as stored OCR text is.
QString ocrText(std::mt19937 &random, bool withRareWord)
{
    std::uniform_int_distribution<int> word(0, WORD_COUNT - 1);
    std::uniform_int_distribution<int> lineLength(3, 12);
    std::uniform_int_distribution<int> number(0, 99999);
    QString text;
    text.reserve(1700);
    const int rareAt = withRareWord ? 700 : -1;
    while (text.size() < 1500) {
        const int length = lineLength(random);
        for (int i = 0; i < length; ++i) {
            if (i)
                text += QLatin1Char(' ');
            if (rareAt >= 0 && text.size() >= rareAt && !text.contains(QLatin1String(RARE_WORD)))
                text += QLatin1String(RARE_WORD);
            else if (i % 5 == 4)
                text += QString::number(number(random));
            else
                text += QLatin1String(WORDS[word(random)]);
        }
        text += QStringLiteral("; ");
    }
    return text;
}

struct Fixture
{
    std::unique_ptr<QTemporaryDir> temporary;
    QString directory;
    QString currentMonth;
    QString fullDayCurrent;  // "yyyy-MM-dd", with the query indexes
    QString fullDayPrevious; // the same shape of day in a file without them
    qint64 lastTime = 0;
    std::unique_ptr<OcrScreenshotDatabase> database;
};

Fixture *fixture = nullptr;

bool writeMonth(const QString &path, const QDate &firstDay, int frames, std::mt19937 &random, int rareEvery,
                int *rareWritten, qint64 *lastTime)
{
    const auto connection = std::make_shared<SQLite3Connection>(path.toUtf8());
    if (!connection->isOpen() || !executeSql(connection->db, SHARED_SCHEMA_SQL, nullptr)
        || !executeSql(connection->db, "BEGIN", nullptr))
        return false;

    std::uniform_int_distribution<int> runLength(5, 200);
    std::uniform_int_distribution<int> app(1, 12);
    QString appPath;
    int runLeft = 0;
    QDate day = firstDay;
    int frameOfDay = 0;
    qint64 time = 0;
    QString segment;
    for (int i = 0; i < frames; ++i) {
        // Day 1 is recorded around the clock; later days from 08:00 for 8 hours.
        const int framesOfThisDay = day == firstDay ? FULL_DAY_FRAMES : 8 * 3600 / FRAME_SECONDS;
        if (frameOfDay == framesOfThisDay) {
            day = day.addDays(1);
            frameOfDay = 0;
        }
        if (frameOfDay == 0)
            time = QDateTime(day, QTime(day == firstDay ? 0 : 8, 0, 0)).toSecsSinceEpoch();
        else
            time += FRAME_SECONDS;
        if (frameOfDay % FRAMES_PER_SEGMENT == 0)
            segment = QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
        if (runLeft-- <= 0) {
            appPath = QStringLiteral("/usr/share/applications/app-%1.desktop").arg(app(random));
            runLeft = runLength(random);
        }
        const bool rare = i % rareEvery == rareEvery / 2;
        *rareWritten += rare ? 1 : 0;
        ++frameOfDay;

        SqliteStatement row;
        if (!row.prepare(connection,
                         "INSERT INTO screenshots (video_name, ocr_text, frame_index_of_video, frame_index_of_day, "
                         "real_time, desktop_file_path) VALUES (?, ?, ?, ?, ?, ?)"))
            return false;
        row.bindText(1, segment);
        row.bindText(2, ocrText(random, rare));
        row.bindInt(3, (frameOfDay - 1) % FRAMES_PER_SEGMENT + 1);
        row.bindInt(4, frameOfDay);
        row.bindInt64(5, time);
        row.bindText(6, appPath);
        if (row.step() != SQLITE_DONE)
            return false;
    }
    *lastTime = std::max(*lastTime, time);
    return executeSql(connection->db, "COMMIT", nullptr);
}

bool buildFixture(Fixture &f, const QString &directoryArgument)
{
    if (directoryArgument.isEmpty()) {
        f.temporary = std::make_unique<QTemporaryDir>();
        f.directory = f.temporary->path() + QLatin1Char('/');
    } else {
        f.directory = QDir(directoryArgument).absolutePath() + QLatin1Char('/');
        QDir(f.directory).removeRecursively();
    }
    QDir().mkpath(f.directory);

    const QDate today = QDate::currentDate();
    const QDate currentFirst(today.year(), today.month(), 1);
    f.currentMonth = currentFirst.toString(QStringLiteral("yyyy-MM"));
    f.fullDayCurrent = currentFirst.toString(QStringLiteral("yyyy-MM-dd"));
    f.fullDayPrevious = currentFirst.addMonths(-1).toString(QStringLiteral("yyyy-MM-dd"));

    std::mt19937 random(20261218);
    int rare = 0;
    QElapsedTimer timer;
    timer.start();
    for (int m = 0; m < MONTHS; ++m) {
        const QDate first = currentFirst.addMonths(m - (MONTHS - 1));
        const int frames = TOTAL_FRAMES / MONTHS + (m == MONTHS - 1 ? TOTAL_FRAMES % MONTHS : 0);
        const QString path = f.directory + first.toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".db");
        if (!writeMonth(path, first, frames, random, 20000, &rare, &f.lastTime))
            return false;
    }
    std::printf("fixture: %d frames over %d months, %d with the rare word, written in %.1f s\n", TOTAL_FRAMES, MONTHS,
                rare, timer.elapsed() / 1000.0);

    qint64 total = 0;
    for (const QFileInfo &file : QDir(f.directory).entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
        std::printf("  %s  %.1f MB\n", qPrintable(file.fileName()), file.size() / 1e6);
        total += file.size();
    }
    std::printf("  total %.1f MB (%.0f bytes per frame)\n", total / 1e6, double(total) / TOTAL_FRAMES);

    timer.restart();
    f.database = std::make_unique<OcrScreenshotDatabase>(f.directory);
    std::printf("opening the index (query indexes added to %s.db): %lld ms\n", qPrintable(f.currentMonth),
                timer.elapsed());
    std::printf("  %s.db after: %.1f MB\n", qPrintable(f.currentMonth),
                QFileInfo(f.directory + f.currentMonth + QStringLiteral(".db")).size() / 1e6);
    std::fflush(stdout);
    return true;
}

void BM_TextSearchRareWord(benchmark::State &state)
{
    const SearchQuery query{QString::fromLatin1(RARE_WORD), 0, 0, {}, 0};
    int found = 0;
    for (auto _ : state) {
        found = fixture->database->getOcrScreenshotData(query).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}

void BM_TextSearchRareWordSqliteCli(benchmark::State &state)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) {
        state.SkipWithError("sqlite3 command-line tool not installed");
        return;
    }
    QStringList files;
    for (const QFileInfo &file : fixture->database->getDatabaseFileInfo())
        files.append(file.absoluteFilePath());
    const QString sql = QStringLiteral("SELECT * FROM screenshots WHERE ocr_text LIKE '%%1%' ORDER BY real_time DESC, id DESC;")
                            .arg(QLatin1String(RARE_WORD));
    int lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const QString &file : files) {
            QProcess process;
            process.start(sqlite, {QStringLiteral("-readonly"), file, sql});
            process.waitForFinished(-1);
            lines += process.readAllStandardOutput().count('\n');
        }
    }
    state.counters["found"] = lines;
}

void BM_AppListOfDay(benchmark::State &state, bool currentMonth)
{
    const QString day = currentMonth ? fixture->fullDayCurrent : fixture->fullDayPrevious;
    int runs = 0;
    for (auto _ : state) {
        runs = fixture->database->getAppListOfDay(day).size();
        benchmark::DoNotOptimize(runs);
    }
    state.counters["runs"] = runs;
}

void BM_ScreenShotDataOfDay(benchmark::State &state, bool currentMonth)
{
    const QString day = currentMonth ? fixture->fullDayCurrent : fixture->fullDayPrevious;
    quint32 index = 1;
    for (auto _ : state) {
        const ScreenShotData data = fixture->database->getScreenShotDataOfDay(day, index);
        benchmark::DoNotOptimize(data.realTime);
        index = index % FULL_DAY_FRAMES + 97;
    }
}

void BM_InsertAndOcrUpdate(benchmark::State &state)
{
    // Google Benchmark calls this more than once; every frame must be new.
    static std::mt19937 random(7);
    qint64 &time = fixture->lastTime;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenShotData data;
        time += FRAME_SECONDS;
        data.videoName = QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
        data.frameIndexOfVideo = 1;
        data.frameIndexOfDay = 1;
        data.realTime = time;
        data.desktopFilePath = QStringLiteral("/usr/share/applications/app-1.desktop");
        data.ocrText = QStringLiteral("");
        const QString text = ocrText(random, false);
        state.ResumeTiming();

        bool ok = fixture->database->saveScreenshotData(data);
        data.ocrText = text;
        ok = ok && fixture->database->updateScreenshotOCRText(data);
        if (!ok) {
            state.SkipWithError("insert or update failed");
            break;
        }
    }
}

// The index logs every file it searches and every count-0 request; the
// figures are what matter here, anything else is shown.
void quietMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("Searching ocr database: "))
        || message.startsWith(QLatin1String("request 0 result")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QString directory;
    if (argc > 1 && argv[1][0] != '-')
        directory = QString::fromLocal8Bit(argv[1]);

    qInstallMessageHandler(quietMessages);
    Fixture f;
    if (!buildFixture(f, directory)) {
        std::fprintf(stderr, "could not write the fixture in %s\n", qPrintable(f.directory));
        return 1;
    }
    fixture = &f;

    benchmark::RegisterBenchmark("TextSearch/rareWord/allMonths", BM_TextSearchRareWord)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("TextSearch/rareWord/sqlite3Cli", BM_TextSearchRareWordSqliteCli)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("AppListOfDay/fullDay/withQueryIndexes", BM_AppListOfDay, true)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("AppListOfDay/fullDay/sharedSchemaOnly", BM_AppListOfDay, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ScreenShotDataOfDay/fullDay/withQueryIndexes", BM_ScreenShotDataOfDay, true)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ScreenShotDataOfDay/fullDay/sharedSchemaOnly", BM_ScreenShotDataOfDay, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("InsertAndOcrUpdate", BM_InsertAndOcrUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    f.database.reset();
    return 0;
}
