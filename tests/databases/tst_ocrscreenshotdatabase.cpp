#include "messagerecorder.h"
#include "ocrscreenshotdatabase.h"
#include "sqliteholders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

qint64 secs(const char *localTime)
{
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(localTime), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    Q_ASSERT(time.isValid());
    return time.toSecsSinceEpoch();
}

QString monthOf(qint64 realTime)
{
    return QDateTime::fromSecsSinceEpoch(realTime).toString(QStringLiteral("yyyy-MM"));
}

const QString TODAY_MONTH = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));

// The schema exactly as every program that shares these files creates it.
const char SHARED_SCHEMA_SQL[] =
    "CREATE TABLE screenshots (id INTEGER PRIMARY KEY AUTOINCREMENT,video_name TEXT NOT NULL,"
    "ocr_text TEXT,frame_index_of_video INTEGER NOT NULL,frame_index_of_day INTEGER NOT NULL,"
    "real_time INTEGER NOT NULL,desktop_file_path TEXT);"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_unique_screenshot ON screenshots(video_name, ocr_text, "
    "frame_index_of_video, frame_index_of_day, real_time, desktop_file_path);";

// Column 0 of every row that the query yields, as text.
QStringList queryColumn(const QString &file, const char *sql)
{
    const auto connection = std::make_shared<SQLite3Connection>(file.toUtf8());
    SqliteStatement statement;
    if (!connection->isOpen() || !statement.prepare(connection, sql))
        return {QStringLiteral("<error>")};
    QStringList values;
    while (statement.step() == SQLITE_ROW)
        values.append(statement.columnText(0));
    return values;
}

bool runSql(const QString &file, const QByteArray &sql)
{
    SQLite3Connection connection(file.toUtf8());
    return connection.isOpen() && executeSql(connection.db, sql.constData(), nullptr);
}

QStringList texts(const QVector<ScreenShotData> &records)
{
    QStringList result;
    for (const ScreenShotData &record : records)
        result.append(record.ocrText);
    return result;
}

using Runs = QList<QPair<QString, int>>;

Runs runsOf(const QList<ActiveAppInfo> &apps)
{
    Runs runs;
    for (const ActiveAppInfo &app : apps)
        runs.append({app.desktopFilePath, app.frameCount});
    return runs;
}

// Runs a test in another local time zone and restores the process's one.
class LocalTimeZone
{
public:
    explicit LocalTimeZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace

class TestOcrScreenshotDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void testFirstStartCreatesDirectoryFileAndSchema();
    void testSharedSchemaFileIsReadWrittenAndIndexed();
    void testInsertGoesToTheFileOfTheFramesMonth();
    void testTimeOutsideFourDigitYearsIsRefused_data();
    void testTimeOutsideFourDigitYearsIsRefused();
    void testSameFrameInsertedTwiceKeepsOneRow();
    void testOcrUpdateGoesToTheFramesOwnMonth();
    void testFailedOpenIsRetriedAtNextInsert();
    void testMonthFilesListedNewestFirst();
    void testTimeRangeMonths_data();
    void testTimeRangeMonths();
    void testTextSearch_data();
    void testTextSearch();
    void testLookUpsReturnWholeRecordsOrEmptyOnes();
    void testAppRunsOfDay_data();
    void testAppRunsOfDay();
    void testFrameNumOfDayIsIndexOfLatestFrame();
    void testDayTallyTellsHighestNumberOrWhyNot_data();
    void testDayTallyTellsHighestNumberOrWhyNot();
    void testLastRealTimeSkipsEmptyNewestMonth();
    void testDamagedMonthFileIsReportedOnce();
    void testRangeDeletionIncludesBothBounds();
    void testFrameDeletionTakesExactlyTheGivenRows();
    void testDeleteAllRemovesOnlyMonthFiles();
    void testWorkerReadersDuringMainThreadInserts();
    void testOpeningForReadingNeverCreatesAFile_data();
    void testDayBoundsFollowTheCalendarDate_data();
    void testDayBoundsFollowTheCalendarDate();
    void testOpeningForReadingNeverCreatesAFile();
    void testWritesWaitForAnotherReadersLock_data();
    void testWritesWaitForAnotherReadersLock();
    void testLockWaitBudgetHoldsOnlyOnItsThread();

private:
    // A frame of the segment that begins at the frame's minute; indexes are
    // counted up so that no two frames of a test collide by accident.
    ScreenShotData frame(qint64 realTime, const QString &app = QStringLiteral("/apps/a.desktop"),
                         const QString &text = QString());
    QString file(const QString &month) const { return m_root->path() + QLatin1Char('/') + month + QStringLiteral(".db"); }
    int rowCount(const QString &month) const;
    void fillSearchFixture(OcrScreenshotDatabase &database);

    std::unique_ptr<QTemporaryDir> m_root;
    uint m_nextIndex = 1;
};

void TestOcrScreenshotDatabase::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_nextIndex = 1;
}

ScreenShotData TestOcrScreenshotDatabase::frame(qint64 realTime, const QString &app, const QString &text)
{
    ScreenShotData data;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(realTime);
    data.videoName = time.toString(QStringLiteral("yyyy-MM-dd_hh-mm")) + QStringLiteral("-00.mp4");
    data.frameIndexOfVideo = m_nextIndex;
    data.frameIndexOfDay = m_nextIndex++;
    data.realTime = realTime;
    data.desktopFilePath = app;
    data.ocrText = text.isNull() ? QStringLiteral("") : text;
    return data;
}

int TestOcrScreenshotDatabase::rowCount(const QString &month) const
{
    const QStringList count = queryColumn(file(month), "SELECT count(*) FROM screenshots");
    return count.size() == 1 ? count.first().toInt() : -1;
}

void TestOcrScreenshotDatabase::testFirstStartCreatesDirectoryFileAndSchema()
{
    const QString directory = m_root->path() + QStringLiteral("/deep/er/traditional_database");
    QTest::ignoreMessage(QtDebugMsg, "Warning: Table 'screenshots' not found!");
    OcrScreenshotDatabase database(directory);

    const QString path = directory + QLatin1Char('/') + TODAY_MONTH + QStringLiteral(".db");
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(queryColumn(path, "SELECT sql FROM sqlite_master WHERE name IN ('screenshots', 'idx_unique_screenshot') ORDER BY type DESC"),
             QStringList({QStringLiteral("CREATE TABLE screenshots (id INTEGER PRIMARY KEY AUTOINCREMENT,video_name TEXT NOT NULL,"
                                         "ocr_text TEXT,frame_index_of_video INTEGER NOT NULL,frame_index_of_day INTEGER NOT NULL,"
                                         "real_time INTEGER NOT NULL,desktop_file_path TEXT)"),
                          QStringLiteral("CREATE UNIQUE INDEX idx_unique_screenshot ON screenshots(video_name, ocr_text, "
                                         "frame_index_of_video, frame_index_of_day, real_time, desktop_file_path)")}));
    QCOMPARE(queryColumn(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
             QStringList({QStringLiteral("idx_screenshot_day_frame"), QStringLiteral("idx_screenshot_time_app"),
                          QStringLiteral("idx_unique_screenshot")}));
}

void TestOcrScreenshotDatabase::testSharedSchemaFileIsReadWrittenAndIndexed()
{
    // A file of this month written by another program: only the shared schema, one row.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString path = file(TODAY_MONTH);
    QVERIFY(runSql(path, SHARED_SCHEMA_SQL));
    QVERIFY(runSql(path, "INSERT INTO screenshots (video_name, ocr_text, frame_index_of_video, frame_index_of_day, "
                         "real_time, desktop_file_path) VALUES ('x.mp4', 'hello there', 7, 9, "
                         + QByteArray::number(now - 10) + ", '/apps/other.desktop')"));

    OcrScreenshotDatabase database(m_root->path());
    QVERIFY(database.saveScreenshotData(frame(now)));

    const QVector<ScreenShotData> found = database.getOcrScreenshotData({QStringLiteral("hello"), 0, 0, {}, 0});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().frameIndexOfDay, 9u);
    QCOMPARE(rowCount(TODAY_MONTH), 2);
    QCOMPARE(queryColumn(path, "SELECT count(*) FROM sqlite_master WHERE name IN ('idx_screenshot_time_app', 'idx_screenshot_day_frame')"),
             QStringList({QStringLiteral("2")}));
}

void TestOcrScreenshotDatabase::testInsertGoesToTheFileOfTheFramesMonth()
{
    OcrScreenshotDatabase database(m_root->path());

    // The first frame of a later month creates that month's file.
    QVERIFY(database.saveScreenshotData(frame(secs("2031-01-31 23:59:59"))));
    QVERIFY(database.saveScreenshotData(frame(secs("2031-02-01 00:00:00"))));
    QVERIFY(database.saveScreenshotData(frame(secs("2031-02-01 00:00:05"))));
    // Clock set back into a month on file: its rows go on there.
    QVERIFY(database.saveScreenshotData(frame(secs("2031-01-31 23:59:30"))));
    // Clock set back into a month without a file: the file is made like a new month's.
    QVERIFY(database.saveScreenshotData(frame(secs("2020-05-10 08:00:00"))));
    QVERIFY(database.saveScreenshotData(frame(secs("2020-05-10 08:00:05"))));
    // Forward again into a month whose file exists already.
    QVERIFY(database.saveScreenshotData(frame(secs("2031-02-01 00:00:10"))));

    QCOMPARE(rowCount(QStringLiteral("2031-01")), 2);
    QCOMPARE(rowCount(QStringLiteral("2031-02")), 3);
    QCOMPARE(rowCount(QStringLiteral("2020-05")), 2);
    QCOMPARE(rowCount(TODAY_MONTH), 0);
    QCOMPARE(queryColumn(file(QStringLiteral("2020-05")), "SELECT count(*) FROM sqlite_master WHERE type = 'index'"),
             QStringList({QStringLiteral("3")}));
}

void TestOcrScreenshotDatabase::testTimeOutsideFourDigitYearsIsRefused_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("year 10000") << QDate(10000, 1, 15) << false;
    QTest::newRow("year -3") << QDate(-3, 1, 15) << false;
    QTest::newRow("year 9999") << QDate(9999, 12, 31) << true;
    QTest::newRow("year 1") << QDate(1, 1, 15) << true;
}

void TestOcrScreenshotDatabase::testTimeOutsideFourDigitYearsIsRefused()
{
    QFETCH(QDate, date);
    QFETCH(bool, accepted);

    OcrScreenshotDatabase database(m_root->path());
    const qint64 time = QDateTime(date, QTime(12, 0)).toSecsSinceEpoch();
    MessageRecorder messages;
    QCOMPARE(database.saveScreenshotData(frame(time)), accepted);
    QCOMPARE(messages.countStartingWith(QtWarningMsg, QStringLiteral("Frame not indexed, its time %1 is outside").arg(time)),
             accepted ? 0 : 1);

    // Only files that the readers list are made, and a stored row is found.
    QStringList expected{TODAY_MONTH + QStringLiteral(".db")};
    if (accepted)
        expected.append(monthOf(time) + QStringLiteral(".db"));
    expected.sort();
    QCOMPARE(QDir(m_root->path()).entryList(QDir::Files, QDir::Name), expected);
    QCOMPARE(database.getOcrScreenshotData(SearchQuery()).size(), accepted ? 1 : 0);
}

void TestOcrScreenshotDatabase::testSameFrameInsertedTwiceKeepsOneRow()
{
    OcrScreenshotDatabase database(m_root->path());
    const ScreenShotData data = frame(QDateTime::currentSecsSinceEpoch());
    QVERIFY(database.saveScreenshotData(data));
    QVERIFY(database.saveScreenshotData(data));
    QCOMPARE(rowCount(TODAY_MONTH), 1);
}

void TestOcrScreenshotDatabase::testOcrUpdateGoesToTheFramesOwnMonth()
{
    OcrScreenshotDatabase database(m_root->path());
    ScreenShotData lastOfJanuary = frame(secs("2031-01-31 23:59:58"));
    ScreenShotData firstOfFebruary = frame(secs("2031-02-01 00:00:01"));
    QVERIFY(database.saveScreenshotData(lastOfJanuary));
    QVERIFY(database.saveScreenshotData(firstOfFebruary));

    // The January frame's text arrives after February's first insert.
    lastOfJanuary.ocrText = QStringLiteral("late text; ");
    QVERIFY(database.updateScreenshotOCRText(lastOfJanuary));
    firstOfFebruary.ocrText = QStringLiteral("february text; ");
    QVERIFY(database.updateScreenshotOCRText(firstOfFebruary));

    QCOMPARE(queryColumn(file(QStringLiteral("2031-01")), "SELECT ocr_text FROM screenshots"),
             QStringList({QStringLiteral("late text; ")}));
    QCOMPARE(queryColumn(file(QStringLiteral("2031-02")), "SELECT ocr_text FROM screenshots"),
             QStringList({QStringLiteral("february text; ")}));

    // No matching row is no failure, and changes nothing.
    ScreenShotData stranger = firstOfFebruary;
    stranger.frameIndexOfVideo += 100;
    stranger.ocrText = QStringLiteral("stranger");
    QVERIFY(database.updateScreenshotOCRText(stranger));
    QCOMPARE(queryColumn(file(QStringLiteral("2031-02")), "SELECT ocr_text FROM screenshots"),
             QStringList({QStringLiteral("february text; ")}));

    // A month without a file has no row to update, and no file is made for it.
    QVERIFY(!database.updateScreenshotOCRText(frame(secs("2019-03-03 03:03:03"), {}, QStringLiteral("x"))));
    QVERIFY(!QFile::exists(file(QStringLiteral("2019-03"))));
}

void TestOcrScreenshotDatabase::testFailedOpenIsRetriedAtNextInsert()
{
    // A regular file where the directory should be makes the open fail.
    const QString blocker = m_root->path() + QStringLiteral("/blocker");
    QFile block(blocker);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();

    OcrScreenshotDatabase database(blocker + QStringLiteral("/db"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(!database.saveScreenshotData(frame(now)));

    QVERIFY(QFile::remove(blocker));
    QVERIFY(database.saveScreenshotData(frame(now + 1)));
    ScreenShotData updated = frame(now + 2);
    QVERIFY(database.saveScreenshotData(updated));
    updated.ocrText = QStringLiteral("seen");
    QVERIFY(database.updateScreenshotOCRText(updated));

    const QString path = blocker + QStringLiteral("/db/") + TODAY_MONTH + QStringLiteral(".db");
    QCOMPARE(queryColumn(path, "SELECT ocr_text FROM screenshots ORDER BY id"),
             QStringList({QString(), QStringLiteral("seen")}));
}

void TestOcrScreenshotDatabase::testMonthFilesListedNewestFirst()
{
    OcrScreenshotDatabase database(m_root->path());
    for (const char *name : {"2023-12.db", "2024-02.db", "2024-01.db", "notes.db", "2024-3.db"})
        QVERIFY(runSql(m_root->path() + QLatin1Char('/') + QLatin1String(name), SHARED_SCHEMA_SQL));
    QVERIFY(QDir(m_root->path()).mkdir(QStringLiteral("2022-01.db")));

    QStringList names;
    for (const QFileInfo &info : database.getDatabaseFileInfo())
        names.append(info.fileName());
    QCOMPARE(names, QStringList({TODAY_MONTH + QStringLiteral(".db"), QStringLiteral("2024-02.db"),
                                 QStringLiteral("2024-01.db"), QStringLiteral("2023-12.db")}));
}

void TestOcrScreenshotDatabase::testTimeRangeMonths_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QStringList>("months");

    QTest::newRow("across two month starts")
        << secs("2024-01-15 10:00:00") << secs("2024-02-29 23:59:59") << QStringList({"2024-01", "2024-02"});
    QTest::newRow("end at the first second of a month touches it")
        << secs("2024-01-15 10:00:00") << secs("2024-03-01 00:00:00") << QStringList({"2024-01", "2024-02", "2024-03"});
    QTest::newRow("inside one day") << secs("2024-05-07 00:00:00") << secs("2024-05-07 23:59:59") << QStringList({"2024-05"});
    QTest::newRow("one second") << secs("2024-05-07 08:00:00") << secs("2024-05-07 08:00:00") << QStringList({"2024-05"});
    QTest::newRow("end before start") << secs("2024-05-07 08:00:00") << secs("2024-04-07 08:00:00") << QStringList();
    QTest::newRow("across a year") << secs("2023-12-31 23:00:00") << secs("2024-01-01 01:00:00") << QStringList({"2023-12", "2024-01"});
}

void TestOcrScreenshotDatabase::testTimeRangeMonths()
{
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QStringList, months);
    OcrScreenshotDatabase database(m_root->path());
    QCOMPARE(QStringList(database.getDatabasesInTimeRange(start, end).toList()), months);
}

// Newest good month 2030-03, a garbage month file 2030-02, an older good
// month 2030-01, and two foreign files whose rows would all match.
void TestOcrScreenshotDatabase::fillSearchFixture(OcrScreenshotDatabase &database)
{
    struct Row { const char *time; const char *text; };
    const Row rows[] = {
        {"2030-01-05 09:00:00", "alpha old one"},
        {"2030-01-06 09:00:00", "alpha old two"},
        {"2030-01-07 09:00:00", "unrelated january"},
        {"2030-01-08 09:00:00", "alpha old three"},
        {"2030-01-09 09:00:00", "alpha old four"},
        {"2030-03-10 10:00:00", "alpha report"},
        {"2030-03-10 10:00:05", "second ALPHA ABC"},
        {"2030-03-10 10:00:10", "it's'; DROP TABLE screenshots;--"},
        {"2030-03-10 10:00:20", "tie first alpha"},
        {"2030-03-10 10:00:20", "tie second alpha"},
        {"2030-03-10 10:00:30", "100% sure"},
    };
    for (const Row &row : rows)
        QVERIFY(database.saveScreenshotData(frame(secs(row.time), QStringLiteral("/apps/a.desktop"), QString::fromLatin1(row.text))));

    QFile garbage(file(QStringLiteral("2030-02")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    for (const QString &name : {QStringLiteral("notes"), QStringLiteral("2030-4")}) {
        QVERIFY(runSql(file(name), SHARED_SCHEMA_SQL));
        QVERIFY(runSql(file(name), "INSERT INTO screenshots (video_name, ocr_text, frame_index_of_video, frame_index_of_day, "
                                   "real_time, desktop_file_path) VALUES ('f.mp4', 'alpha foreign', 1, 1, "
                                   + QByteArray::number(secs("2030-03-10 10:00:00")) + ", '')"));
    }
}

void TestOcrScreenshotDatabase::testTextSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<uint>("count");
    QTest::addColumn<QStringList>("expected");

    const QStringList allAlpha = {"tie second alpha", "tie first alpha", "second ALPHA ABC", "alpha report",
                                  "alpha old four", "alpha old three", "alpha old two", "alpha old one"};
    const QStringList everything = {"100% sure", "tie second alpha", "tie first alpha", "it's'; DROP TABLE screenshots;--",
                                    "second ALPHA ABC", "alpha report", "alpha old four", "alpha old three",
                                    "unrelated january", "alpha old two", "alpha old one"};

    QTest::newRow("count 0 returns all, newest month and row first, ties newest insert first")
        << QStringLiteral("alpha") << qint64(0) << qint64(0) << 0u << allAlpha;
    QTest::newRow("limit spans months") << QStringLiteral("alpha") << qint64(0) << qint64(0) << 6u << QStringList(allAlpha.mid(0, 6));
    QTest::newRow("limit within the newest month") << QStringLiteral("alpha") << qint64(0) << qint64(0) << 2u << QStringList(allAlpha.mid(0, 2));
    QTest::newRow("empty keyword, no window") << QStringLiteral("") << qint64(0) << qint64(0) << 0u << everything;
    QTest::newRow("ascii case folding") << QStringLiteral("abc") << qint64(0) << qint64(0) << 0u << QStringList({"second ALPHA ABC"});
    QTest::newRow("sql text matches literally")
        << QStringLiteral("'; DROP TABLE screenshots;--") << qint64(0) << qint64(0) << 0u << QStringList({"it's'; DROP TABLE screenshots;--"});
    QTest::newRow("percent is a wildcard") << QStringLiteral("%") << qint64(0) << qint64(0) << 3u << QStringList(everything.mid(0, 3));
    QTest::newRow("window includes both bounds")
        << QStringLiteral("alpha") << secs("2030-01-08 09:00:00") << secs("2030-03-10 10:00:05") << 0u
        << QStringList({"second ALPHA ABC", "alpha report", "alpha old four", "alpha old three"});
    QTest::newRow("window one second inside the bounds")
        << QStringLiteral("alpha") << secs("2030-01-08 09:00:01") << secs("2030-03-10 10:00:04") << 0u
        << QStringList({"alpha report", "alpha old four"});
    QTest::newRow("no match") << QStringLiteral("zebra") << qint64(0) << qint64(0) << 0u << QStringList();
}

void TestOcrScreenshotDatabase::testTextSearch()
{
    QFETCH(QString, keyword);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(uint, count);
    QFETCH(QStringList, expected);

    OcrScreenshotDatabase database(m_root->path());
    fillSearchFixture(database);

    const SearchQuery query{keyword, uint(start), uint(end), {}, count};
    QCOMPARE(texts(database.getOcrScreenshotData(query)), expected);
    // Searching twice gives the same answer: nothing in the files was changed by it.
    QCOMPARE(texts(database.getOcrScreenshotData(query)), expected);
    QCOMPARE(rowCount(QStringLiteral("2030-03")), 6);
}

void TestOcrScreenshotDatabase::testLookUpsReturnWholeRecordsOrEmptyOnes()
{
    OcrScreenshotDatabase database(m_root->path());
    // Beyond the 32-bit range of Unix seconds.
    const qint64 late = secs("2040-06-15 12:34:56");
    const ScreenShotData stored = frame(late, QStringLiteral("/apps/late.desktop"), QStringLiteral("far future"));
    QVERIFY(database.saveScreenshotData(stored));
    // A second row with the same index of the day, inserted later.
    QVERIFY(database.saveScreenshotData({stored.videoName, 99, QString(), stored.frameIndexOfDay, late + 1,
                                         QStringLiteral("/apps/b.desktop"), QStringLiteral("")}));

    const ScreenShotData byVideo = database.getScreenShotDataOfVideo(stored.videoName, stored.frameIndexOfVideo);
    QCOMPARE(byVideo.videoName, stored.videoName);
    QCOMPARE(byVideo.frameIndexOfVideo, stored.frameIndexOfVideo);
    QCOMPARE(byVideo.date, QStringLiteral("2040-06-15"));
    QCOMPARE(byVideo.frameIndexOfDay, stored.frameIndexOfDay);
    QCOMPARE(byVideo.realTime, late);
    QCOMPARE(byVideo.desktopFilePath, stored.desktopFilePath);
    QCOMPARE(byVideo.ocrText, stored.ocrText);

    const ScreenShotData byDay = database.getScreenShotDataOfDay(QStringLiteral("2040-06-15"), stored.frameIndexOfDay);
    QCOMPARE(byDay.videoName, stored.videoName);
    QCOMPARE(byDay.frameIndexOfVideo, stored.frameIndexOfVideo);
    QCOMPARE(byDay.realTime, late);
    QVERIFY(byDay.date.isEmpty());
    QCOMPARE(database.getOcrScreenshotData({QStringLiteral("future"), 0, 0, {}, 1}).value(0).realTime, late);

    const auto isEmptyRecord = [](const ScreenShotData &data) {
        return data.videoName.isEmpty() && data.date.isEmpty() && data.desktopFilePath.isEmpty() && data.ocrText.isEmpty()
            && data.frameIndexOfVideo == 0 && data.frameIndexOfDay == 0 && data.realTime == 0;
    };
    QVERIFY(isEmptyRecord(database.getScreenShotDataOfVideo(stored.videoName, 12345)));
    QVERIFY(isEmptyRecord(database.getScreenShotDataOfVideo(QStringLiteral("2012-01-01_00-00-00.mp4"), 1)));
    QVERIFY(isEmptyRecord(database.getScreenShotDataOfVideo(QStringLiteral("../../x-y_z.mp4"), 1)));
    QVERIFY(isEmptyRecord(database.getScreenShotDataOfDay(QStringLiteral("2040-06-16"), stored.frameIndexOfDay)));
    QVERIFY(isEmptyRecord(database.getScreenShotDataOfDay(QStringLiteral("2012-01-01"), 1)));
    QVERIFY(!QFile::exists(file(QStringLiteral("2012-01"))));
}

void TestOcrScreenshotDatabase::testAppRunsOfDay_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<Runs>("runs");

    QTest::newRow("runs in insertion order") << QStringList({"a", "a", "b", "a"}) << Runs({{"a", 2}, {"b", 1}, {"a", 1}});
    QTest::newRow("no rows") << QStringList() << Runs();
    QTest::newRow("leading empty path joins the next run") << QStringList({"", "a", "a"}) << Runs({{"a", 3}});
    QTest::newRow("empty path after a run joins the next") << QStringList({"a", "", "b"}) << Runs({{"a", 1}, {"b", 2}});
    QTest::newRow("only empty paths") << QStringList({"", ""}) << Runs();
}

void TestOcrScreenshotDatabase::testAppRunsOfDay()
{
    QFETCH(QStringList, paths);
    QFETCH(Runs, runs);

    OcrScreenshotDatabase database(m_root->path());
    // Neighbouring days' frames never count.
    QVERIFY(database.saveScreenshotData(frame(secs("2030-07-14 23:59:59"), QStringLiteral("before"))));
    QVERIFY(database.saveScreenshotData(frame(secs("2030-07-16 00:00:00"), QStringLiteral("after"))));
    // Capture times run backwards so that only insertion order can give the runs.
    qint64 time = secs("2030-07-15 23:59:59");
    const qint64 dayStart = secs("2030-07-15 00:00:00");
    for (int i = 0; i < paths.size(); ++i, time -= 60)
        QVERIFY(database.saveScreenshotData(frame(i == paths.size() - 1 ? dayStart : time, paths.at(i))));

    QCOMPARE(runsOf(database.getAppListOfDay(QStringLiteral("2030-07-15"))), runs);
}

void TestOcrScreenshotDatabase::testFrameNumOfDayIsIndexOfLatestFrame()
{
    OcrScreenshotDatabase database(m_root->path());
    const QString day = QStringLiteral("2030-07-15");
    QCOMPARE(database.getFrameNumOfDay(day), 0u);

    QVERIFY(database.saveScreenshotData({QStringLiteral("v.mp4"), 1, {}, 41, secs("2030-07-15 18:00:00"), "a", ""}));
    QVERIFY(database.saveScreenshotData({QStringLiteral("v.mp4"), 2, {}, 7, secs("2030-07-15 08:00:00"), "a", ""}));
    QVERIFY(database.saveScreenshotData({QStringLiteral("v.mp4"), 3, {}, 99, secs("2030-07-16 00:00:00"), "a", ""}));
    QCOMPARE(database.getFrameNumOfDay(day), 41u);
    QCOMPARE(database.getFrameNumOfDay(QStringLiteral("2030-07-14")), 0u);
    QCOMPARE(database.getFrameNumOfDay(QStringLiteral("2012-07-14")), 0u);
}

void TestOcrScreenshotDatabase::testDayTallyTellsHighestNumberOrWhyNot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("excludeHighest");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<uint>("highest");
    QTest::addColumn<QString>("lastApplication");
    QTest::newRow("a day numbered with a gap") << "sound" << false << true << 9u << "/apps/b.desktop";
    QTest::newRow("its highest frame left out") << "sound" << true << true << 2u << "/apps/a.desktop";
    QTest::newRow("no file for the month") << "none" << false << true << 0u << "";
    QTest::newRow("not a database") << "garbage" << false << false << 0u << "";
}

void TestOcrScreenshotDatabase::testDayTallyTellsHighestNumberOrWhyNot()
{
    QFETCH(QString, file);
    QFETCH(bool, excludeHighest);
    QFETCH(bool, answered);
    QFETCH(uint, highest);
    QFETCH(QString, lastApplication);
    const QString month = file == QLatin1String("none") ? QStringLiteral("2030-09") : QStringLiteral("2030-08");
    const QString day = month + QStringLiteral("-15");
    QVector<ScreenShotData> highestFrame;
    {
        OcrScreenshotDatabase writer(m_root->path());
        // Rows of the day numbered 1, 2 and 9, the last one of another
        // application and without a path after it; one row of the next day.
        const qint64 noon = secs("2030-08-15 12:00:00");
        QVERIFY(writer.saveScreenshotData({QStringLiteral("2030-08-15_12-00-00.mp4"), 1, {}, 1, noon, "/apps/a.desktop", ""}));
        QVERIFY(writer.saveScreenshotData({QStringLiteral("2030-08-15_12-00-00.mp4"), 2, {}, 2, noon + 1, "/apps/a.desktop", ""}));
        highestFrame.append({QStringLiteral("2030-08-15_12-00-00.mp4"), 3, {}, 9, noon + 2, "/apps/b.desktop", ""});
        QVERIFY(writer.saveScreenshotData(highestFrame.first()));
        QVERIFY(writer.saveScreenshotData({QStringLiteral("2030-08-15_12-00-00.mp4"), 4, {}, 1, noon + 3, "", ""}));
        QVERIFY(writer.saveScreenshotData({QStringLiteral("2030-08-16_12-00-00.mp4"), 1, {}, 30, noon + 86400, "/apps/c.desktop", ""}));
    }
    if (file == QLatin1String("garbage")) {
        QFile damaged(this->file(month));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'g'));
    }
    OcrScreenshotDatabase database(m_root->path());
    const OcrScreenshotDatabase::DayTally tally =
        database.tallyDay(day, excludeHighest ? highestFrame : QVector<ScreenShotData>());
    QCOMPARE(tally.answered, answered);
    QCOMPARE(tally.highestFrameIndexOfDay, highest);
    QCOMPARE(tally.lastApplication, lastApplication);
    QCOMPARE(tally.failure.startsWith(this->file(month) + QStringLiteral(": ")), !answered);
}

void TestOcrScreenshotDatabase::testLastRealTimeSkipsEmptyNewestMonth()
{
    OcrScreenshotDatabase database(m_root->path());
    QTest::ignoreMessage(QtWarningMsg, "Error retrieving last screenshot real time");
    QCOMPARE(database.getLastScreenshotRealTime(), qint64(0));

    // Rows only in older months; this month's file is still empty. The row
    // inserted last counts, not the latest capture time.
    QVERIFY(database.saveScreenshotData(frame(secs("2020-02-10 10:00:00"))));
    QVERIFY(database.saveScreenshotData(frame(secs("2020-03-10 10:00:00"))));
    QVERIFY(database.saveScreenshotData(frame(secs("2020-03-10 09:00:00"))));
    // A garbage file between them is passed over.
    QFile garbage(file(QStringLiteral("2020-04")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(2048, 'g'));
    garbage.close();
    QCOMPARE(database.getLastScreenshotRealTime(), secs("2020-03-10 09:00:00"));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(database.saveScreenshotData(frame(now)));
    QCOMPARE(database.getLastScreenshotRealTime(), now);
}

void TestOcrScreenshotDatabase::testDamagedMonthFileIsReportedOnce()
{
    const QString day = QStringLiteral("2030-07-15");
    const QString healthyDay = QStringLiteral("2030-08-01");
    {
        OcrScreenshotDatabase database(m_root->path());
        const qint64 start = secs("2030-07-15 08:00:00");
        // Long texts, so that the table and its indexes spread over many pages.
        for (int i = 0; i < 400; ++i)
            QVERIFY(database.saveScreenshotData(frame(start + i, {}, QString(200, QLatin1Char('x')) + QString::number(i))));
        QVERIFY(database.saveScreenshotData(frame(secs("2030-08-01 08:00:00"))));
        QCOMPARE(database.getFrameNumOfDay(day), 400u);
    }
    // Every page but the first overwritten: the schema on page 1 still reads,
    // so statements prepare, but no b-tree page of the table or its indexes does.
    QFile damaged(file(QStringLiteral("2030-07")));
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    const QByteArray header = damaged.read(100);
    const int pageSize = (uchar(header.at(16)) << 8) | uchar(header.at(17));
    QVERIFY(pageSize >= 512);
    const qint64 pages = damaged.size() / pageSize;
    QVERIFY(pages > 4);
    QVERIFY(damaged.seek(pageSize));
    QCOMPARE(damaged.write(QByteArray(int((pages - 1) * pageSize), char(0xa5))), (pages - 1) * pageSize);
    damaged.close();

    MessageRecorder messages;
    OcrScreenshotDatabase database(m_root->path());
    for (int round = 0; round < 2; ++round) {
        QVERIFY(database.getAppListOfDay(day).isEmpty());
        QCOMPARE(database.getFrameNumOfDay(day), 0u);
        QVERIFY(database.getScreenShotDataOfDay(day, 1).videoName.isEmpty());
    }
    // Another month's file reads as before.
    QCOMPARE(database.getAppListOfDay(healthyDay).size(), 1);
    const QString report = QStringLiteral("Cannot read the frame index ") + file(QStringLiteral("2030-07"));
    QCOMPARE(messages.countStartingWith(QtWarningMsg, QStringLiteral("Cannot read the frame index ")), 1);
    QCOMPARE(messages.count(QtWarningMsg, report + QStringLiteral(": database disk image is malformed (11)")), 1);
}

void TestOcrScreenshotDatabase::testRangeDeletionIncludesBothBounds()
{
    OcrScreenshotDatabase database(m_root->path());
    const char *times[] = {"2030-01-19 23:59:59", "2030-01-20 00:00:00", "2030-01-25 12:00:00",
                           "2030-03-01 00:00:00", "2030-03-01 00:00:01"};
    for (const char *time : times)
        QVERIFY(database.saveScreenshotData(frame(secs(time), {}, QString::fromLatin1(time))));

    // 2030-02 has no file: skipped, no failure.
    QVERIFY(database.deleteOcrDatabase(secs("2030-01-20 00:00:00"), secs("2030-03-01 00:00:00")));
    QCOMPARE(texts(database.getOcrScreenshotData({QString(), 0, 0, {}, 0})),
             QStringList({"2030-03-01 00:00:01", "2030-01-19 23:59:59"}));
    QVERIFY(!QFile::exists(file(QStringLiteral("2030-02"))));

    // A month file that is no database makes the deletion fail, the others are still done.
    QFile garbage(file(QStringLiteral("2030-02")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(2048, 'g'));
    garbage.close();
    QVERIFY(!database.deleteOcrDatabase(secs("2030-01-01 00:00:00"), secs("2030-03-31 00:00:00")));
    QCOMPARE(rowCount(QStringLiteral("2030-01")), 0);
    QCOMPARE(rowCount(QStringLiteral("2030-03")), 0);
}

void TestOcrScreenshotDatabase::testFrameDeletionTakesExactlyTheGivenRows()
{
    OcrScreenshotDatabase database(m_root->path());
    // The last frame of one segment and the first of the next in one second,
    // and a frame of the next month.
    ScreenShotData endOfB = frame(secs("2030-01-31 23:59:58"), {}, QStringLiteral("end of B"));
    ScreenShotData startOfC = frame(secs("2030-01-31 23:59:58"), {}, QStringLiteral("start of C"));
    startOfC.videoName = QStringLiteral("2030-01-31_23-59-58.mp4");
    startOfC.frameIndexOfVideo = 1;
    const ScreenShotData laterInC = frame(secs("2030-02-01 00:00:03"), {}, QStringLiteral("later in C"));
    for (const ScreenShotData &row : {endOfB, startOfC, laterInC})
        QVERIFY(database.saveScreenshotData(row));

    QVERIFY(database.deleteScreenshotRows({startOfC, laterInC}));
    QCOMPARE(texts(database.getOcrScreenshotData({QString(), 0, 0, {}, 0})), QStringList({"end of B"}));
    QCOMPARE(rowCount(QStringLiteral("2030-02")), 0);

    // A month without a file holds none of them; a frame without a row is no failure.
    QVERIFY(database.deleteScreenshotRows({frame(secs("2030-05-02 10:00:00")), startOfC}));
    QCOMPARE(rowCount(QStringLiteral("2030-01")), 1);
    QVERIFY(!QFile::exists(file(QStringLiteral("2030-05"))));
}

void TestOcrScreenshotDatabase::testDeleteAllRemovesOnlyMonthFiles()
{
    OcrScreenshotDatabase database(m_root->path());
    QVERIFY(database.saveScreenshotData(frame(secs("2030-01-05 10:00:00"))));
    QVERIFY(database.saveScreenshotData(frame(secs("2030-02-05 10:00:00"))));
    QVERIFY(database.saveScreenshotData(frame(QDateTime::currentSecsSinceEpoch())));
    for (const QString &name : {QStringLiteral("notes"), QStringLiteral("2024-3")})
        QVERIFY(runSql(file(name), SHARED_SCHEMA_SQL));

    // Start 0 means everything, whatever the end.
    QVERIFY(database.deleteOcrDatabase(0, 5));

    QStringList left = QDir(m_root->path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(left, QStringList({QStringLiteral("2024-3.db"), TODAY_MONTH + QStringLiteral(".db"), QStringLiteral("notes.db")}));
    QCOMPARE(rowCount(TODAY_MONTH), 0);
    // The index is usable at once: the next frame lands in the recreated file.
    QVERIFY(database.saveScreenshotData(frame(QDateTime::currentSecsSinceEpoch())));
    QCOMPARE(rowCount(TODAY_MONTH), 1);
}

void TestOcrScreenshotDatabase::testOpeningForReadingNeverCreatesAFile_data()
{
    QTest::addColumn<bool>("create");
    QTest::newRow("writer") << true;
    QTest::newRow("reader") << false;
}

void TestOcrScreenshotDatabase::testOpeningForReadingNeverCreatesAFile()
{
    // What a reader meets when a delete-all removes the file between its
    // look for the file and its open.
    QFETCH(bool, create);
    const QString path = file(QStringLiteral("2099-01"));
    const SQLite3Connection connection(path.toUtf8(), create);
    QCOMPARE(connection.isOpen(), create);
    QCOMPARE(QFile::exists(path), create);

    OcrScreenshotDatabase database(m_root->path());
    if (!create)
        QVERIFY(!database.readDatabase(QStringLiteral("2099-01")));
    QCOMPARE(QFile::exists(path), create);
}

void TestOcrScreenshotDatabase::testDayBoundsFollowTheCalendarDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("day");
    // Capture times in UTC, each filed under the application of that name.
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("ofTheDay");
    // 2024-03-10 begins at 01:00, the hour after midnight is skipped.
    QTest::newRow("spring gap at midnight")
        << QByteArray("America/Havana") << "2024-03-10"
        << QStringList{"2024-03-10T04:30:00 before", "2024-03-10T05:00:00 first", "2024-03-11T03:59:59 last",
                       "2024-03-11T04:00:00 after"}
        << QStringList{"first", "last"};
    // 2024-11-03 has 25 hours: 00:00 to 00:59 comes twice.
    QTest::newRow("fall-back hour at midnight")
        << QByteArray("America/Havana") << "2024-11-03"
        << QStringList{"2024-11-03T03:59:59 before", "2024-11-03T04:00:00 first", "2024-11-03T05:30:00 again",
                       "2024-11-04T04:59:59 last", "2024-11-04T05:00:00 after"}
        << QStringList{"first", "again", "last"};
    QTest::newRow("gap during the day") << QByteArray("Europe/Berlin") << "2024-03-31"
                                        << QStringList{"2024-03-30T22:59:59 before", "2024-03-30T23:00:00 first",
                                                       "2024-03-31T21:59:59 last", "2024-03-31T22:00:00 after"}
                                        << QStringList{"first", "last"};
}

void TestOcrScreenshotDatabase::testDayBoundsFollowTheCalendarDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, day);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, ofTheDay);
    const LocalTimeZone localTime(zone);
    OcrScreenshotDatabase database(m_root->path());
    QHash<QString, qint64> times;
    for (const QString &entry : frames) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        QDateTime utc = QDateTime::fromString(parts.at(0), Qt::ISODate);
        utc.setTimeSpec(Qt::UTC);
        times.insert(parts.at(1), utc.toSecsSinceEpoch());
        QVERIFY(database.saveScreenshotData(frame(utc.toSecsSinceEpoch(), parts.at(1))));
    }

    QStringList found;
    for (const ActiveAppInfo &run : database.getAppListOfDay(day))
        found.append(run.desktopFilePath);
    QCOMPARE(found, ofTheDay);
    QCOMPARE(database.getFrameNumOfDay(day), database.getScreenShotDataOfDay(day, database.getFrameNumOfDay(day)).frameIndexOfDay);
    QCOMPARE(database.getScreenShotDataOfDay(day, database.getFrameNumOfDay(day)).realTime, times.value(ofTheDay.last()));
}

void TestOcrScreenshotDatabase::testWorkerReadersDuringMainThreadInserts()
{
    OcrScreenshotDatabase database(m_root->path());
    constexpr int frames = 1500;
    const qint64 base = secs("2031-05-31 23:00:00");

    // Frames are published only once their insert returned; a reader must
    // then find them, whole and consistent, while inserts go on.
    std::vector<ScreenShotData> inserted(frames);
    std::atomic<int> published{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> checking{true};
    std::atomic<int> faults{0};
    std::atomic<int> reads{0};

    const auto reader = [&](int seed) {
        int probe = seed;
        while (!stop.load()) {
            const int known = published.load();
            const QVector<ScreenShotData> found =
                database.getOcrScreenshotData({QStringLiteral("frame"), 0, 0, {}, 0});
            for (int i = 1; i < found.size(); ++i) {
                if (found.at(i - 1).realTime < found.at(i).realTime)
                    ++faults;
            }
            for (const ScreenShotData &data : found) {
                if (data.ocrText != QStringLiteral("frame %1").arg(data.frameIndexOfDay))
                    ++faults;
            }
            if (checking.load() && found.size() < known)
                ++faults;
            if (known > 0) {
                const ScreenShotData &expected = inserted[size_t(probe++ % known)];
                const ScreenShotData got = database.getScreenShotDataOfVideo(expected.videoName, expected.frameIndexOfVideo);
                if (checking.load() && (got.realTime != expected.realTime || got.ocrText != expected.ocrText))
                    ++faults;
            }
            ++reads;
        }
    };
    // Joins the readers on every way out, a failed check included.
    struct Readers {
        std::atomic<bool> &stop;
        std::vector<std::thread> threads;
        void join()
        {
            stop.store(true);
            for (std::thread &thread : threads) {
                if (thread.joinable())
                    thread.join();
            }
        }
        ~Readers() { join(); }
    } readers{stop, {}};
    for (int i = 0; i < 4; ++i)
        readers.threads.emplace_back(reader, i * 97);

    // The frames cross midnight into a new month while the readers run.
    for (int i = 0; i < frames; ++i) {
        ScreenShotData data = frame(base + i * 5, QStringLiteral("/apps/a.desktop"));
        data.ocrText = QStringLiteral("frame %1").arg(data.frameIndexOfDay);
        QVERIFY(database.saveScreenshotData(data));
        inserted[size_t(i)] = data;
        published.store(i + 1);
    }
    // Deleting everything under running searches: they finish on the files they hold.
    checking.store(false);
    QVERIFY(database.deleteOcrDatabase(0, 0));
    QVERIFY(database.saveScreenshotData(frame(QDateTime::currentSecsSinceEpoch())));
    QTest::qWait(50);
    readers.join();

    QCOMPARE(faults.load(), 0);
    QVERIFY(reads.load() > 8);
    QCOMPARE(monthOf(inserted.back().realTime), QStringLiteral("2031-06"));
    QVERIFY(!QFile::exists(file(QStringLiteral("2031-06"))));
}

void TestOcrScreenshotDatabase::testWritesWaitForAnotherReadersLock_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("a frame's row") << false;
    QTest::newRow("its recognised text") << true;
}

void TestOcrScreenshotDatabase::testWritesWaitForAnotherReadersLock()
{
    QFETCH(bool, update);
    OcrScreenshotDatabase database(m_root->path());
    ScreenShotData first = frame(secs("2031-05-06 07:08:09"));
    QVERIFY(database.saveScreenshotData(first));
    const ScreenShotData second = frame(secs("2031-05-06 07:08:14"));
    first.ocrText = QStringLiteral("late text");
    const QString path = file(QStringLiteral("2031-05"));

    // Another program (here another connection) is in the middle of a read:
    // it holds the file's shared lock, and a commit has to wait for it.
    // Failing at once instead lost the frame's row.
    SQLite3Connection reader(path.toUtf8(), false);
    QVERIFY(reader.isOpen());
    QVERIFY(executeSql(reader.db, "BEGIN; SELECT count(*) FROM screenshots;", nullptr));
    std::atomic<bool> done{false};
    bool written = false;
    std::thread writer([&] {
        written = update ? database.updateScreenshotOCRText(first) : database.saveScreenshotData(second);
        done = true;
    });
    // The read ends once the write is seen waiting for it: the writer then
    // holds the file's reserved lock, which a third connection cannot take.
    SQLite3Connection probe(path.toUtf8(), false);
    sqlite3_busy_timeout(probe.db, 0);
    const auto writerWaits = [&probe] {
        if (!executeSql(probe.db, "BEGIN IMMEDIATE;", nullptr))
            return true;
        executeSql(probe.db, "ROLLBACK;", nullptr);
        return false;
    };
    const bool seen = QTest::qWaitFor([&] { return done || writerWaits(); }, 60000);
    executeSql(reader.db, "COMMIT;", nullptr);
    writer.join();
    QVERIFY(seen);
    QVERIFY(written);
    QCOMPARE(queryColumn(path, "SELECT count(*) || ' ' || group_concat(ocr_text, '|') FROM screenshots"),
             QStringList(update ? QStringLiteral("1 late text") : QStringLiteral("2 |")));
}

void TestOcrScreenshotDatabase::testLockWaitBudgetHoldsOnlyOnItsThread()
{
    OcrScreenshotDatabase database(m_root->path());
    QVERIFY(database.saveScreenshotData(frame(secs("2031-05-06 07:08:09"))));
    const QString path = file(QStringLiteral("2031-05"));
    OcrScreenshotDatabase other(m_root->path());
    QVERIFY(other.saveScreenshotData(frame(secs("2031-05-06 07:08:13"))));
    SQLite3Connection holder(path.toUtf8(), false);
    QVERIFY(executeSql(holder.db, "BEGIN EXCLUSIVE;", nullptr));

    // A thread without a budget waits for the lock as long as ever; the one
    // with a spent budget gives up on its first statement and on its next,
    // and the lock is released only after that, so the waiting insert
    // stores its row. Each has a connection of its own: one connection
    // runs one statement at a time.
    std::atomic<bool> waiterDone{false};
    bool waiterStored = false;
    std::thread waiter([&] {
        waiterStored = other.saveScreenshotData(frame(secs("2031-05-06 07:08:12")));
        waiterDone = true;
    });
    bool firstStored = true;
    bool secondStored = true;
    std::thread hurried([&] {
        const LockWaitBudget budget(50);
        firstStored = database.saveScreenshotData(frame(secs("2031-05-06 07:08:10")));
        secondStored = database.saveScreenshotData(frame(secs("2031-05-06 07:08:11")));
    });
    hurried.join();
    const bool waiterStillWaiting = !waiterDone;
    QVERIFY(executeSql(holder.db, "COMMIT;", nullptr));
    waiter.join();
    QVERIFY(!firstStored);
    QVERIFY(!secondStored);
    QVERIFY(waiterStillWaiting);
    QVERIFY(waiterStored);
    QCOMPARE(rowCount(QStringLiteral("2031-05")), 3);
}

QTEST_GUILESS_MAIN(TestOcrScreenshotDatabase)
#include "tst_ocrscreenshotdatabase.moc"
