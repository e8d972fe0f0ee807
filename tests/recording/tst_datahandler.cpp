#include "trackerfixture.h"

#include "datahandler.h"
#include "messagerecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

using namespace segmentfixtures;
using namespace trackerfixture;

namespace {

const qint64 MiB = qint64(1) << 20;
const qint64 GiB = qint64(1) << 30;

// Sizes count the bytes a file claims, so a sparse file stands for a large
// day without filling the disk.
void writeSparseFile(const QString &path, qint64 bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(bytes));
}

ScreenShotData rowAt(const QDateTime &time, uint indexOfDay, const QString &videoName = QString())
{
    ScreenShotData row;
    row.videoName = videoName.isEmpty() ? time.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4")
                                        : videoName;
    row.frameIndexOfVideo = 1;
    row.frameIndexOfDay = indexOfDay;
    row.realTime = time.toSecsSinceEpoch();
    row.desktopFilePath = QStringLiteral("/usr/share/applications/debian-xterm.desktop");
    row.ocrText = QStringLiteral("");
    return row;
}

QStringList filesIn(const QString &dir, const QString &pattern)
{
    return QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

class TestDataHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void testStorageLimitCountsWholeMebibytes_data();
    void testStorageLimitCountsWholeMebibytes();
    void testStorageLimitDeletesOldestDays_data();
    void testStorageLimitDeletesOldestDays();
    void testStorageCheckInsideCaptureKeepsToday();
    void testFirstAndLastDayCountsOnlyNonEmptyStoreDays();
    void testFirstAndLastDayWithoutRoot();
    void testDayFormat_data();
    void testDayFormat();
    void testDeleteUserDataUsesOneSpanForFilesAndRows();
    void testDeleteAllAlsoRemovesRowsLaterThanTheClock();
    void testFailedTrimLeavesRowsUntouched();
    void testDeletionStoppedPartWayLeavesNoRowWithoutPixels_data();
    void testDeletionStoppedPartWayLeavesNoRowWithoutPixels();
    void testBackInTimeAgainstNewestRow_data();
    void testBackInTimeAgainstNewestRow();
    void testFramesOfDayAndRelayedSignals();
    void testImageBySegmentRefusesIndexZero();

private:
    std::unique_ptr<ScreenHistoryTracker> makeTracker()
    {
        return std::make_unique<ScreenHistoryTracker>([this] { return m_now; });
    }
    void capture(ScreenHistoryTracker &tracker, int colour)
    {
        m_now = m_now.addSecs(1);
        QVERIFY(m_env.setNextFrame(colour));
        Environment::runCapture(tracker);
    }
    QString dayDir(const QString &day) const { return m_root + day.left(7) + QLatin1Char('/') + day; }
    // A written segment of `count` one-second frames from `start`, frame i
    // showing colour firstDayIndex + i - 1, with a row per frame.
    void storeSegment(const QDateTime &start, int count, uint firstDayIndex)
    {
        const QString name = start.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
        const QString dir = dayDir(name.left(10));
        QVERIFY(QDir().mkpath(dir));
        QVector<QImage> frames;
        for (int i = 0; i < count; ++i)
            frames.append(solidImage(indexColour(int(firstDayIndex) - 1 + i), Environment::frameSize()));
        VideoComposer composer;
        QVERIFY(writeSegment(composer, frames, dir + QLatin1Char('/') + name));
        for (int i = 0; i < count; ++i) {
            ScreenShotData row = rowAt(start.addSecs(i), firstDayIndex + uint(i), name);
            row.frameIndexOfVideo = uint(i) + 1;
            QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(row));
        }
    }

    Environment m_env;
    QDateTime m_now;
    QString m_root;
};

void TestDataHandler::initTestCase()
{
    QString reason;
    if (!m_env.setUp(&reason))
        QSKIP(qPrintable(reason));
    m_root = makeTracker()->screenshotRoot();
}

void TestDataHandler::init()
{
    m_env.kwinControl().reset();
    clearHistory(m_root);
    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 0, 0));
}

void TestDataHandler::testStorageLimitCountsWholeMebibytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qulonglong>("limit");
    QTest::addColumn<bool>("over");
    QTest::newRow("exactly the limit") << 10 * GiB << 10ull << false;
    QTest::newRow("one mebibyte more") << 10 * GiB + MiB << 10ull << true;
    QTest::newRow("part of a mebibyte more") << 10 * GiB + 1023 * 1024 << 10ull << false;
    QTest::newRow("limit 0, one mebibyte") << MiB << 0ull << true;
    QTest::newRow("limit 0, less than a mebibyte") << MiB - 1 << 0ull << false;
}

void TestDataHandler::testStorageLimitCountsWholeMebibytes()
{
    QFETCH(qint64, bytes);
    QFETCH(qulonglong, limit);
    QFETCH(bool, over);
    // Today's directory: the limit can never remove it, so it stays to be measured.
    writeSparseFile(dayDir(QStringLiteral("2030-03-14")) + QStringLiteral("/2030-03-14_09-00-00.mp4"), bytes);
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    handler.setScreenshotStorageSize(limit);
    QCOMPARE(handler.isStorageOverLimit(), over);
}

void TestDataHandler::testStorageLimitDeletesOldestDays_data()
{
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<qulonglong>("limit");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("warning");
    QTest::newRow("oldest day goes first")
        << QStringList{"2030-02-27", "2030-03-10", "2030-03-12"} << 2ull << QStringList{"2030-03-10", "2030-03-12"}
        << "";
    QTest::newRow("every old day, never today")
        << QStringList{"2030-03-12", "2030-03-14"} << 0ull << QStringList{"2030-03-14"}
        << "Storage limit cannot be met: only today's data is left";
    QTest::newRow("stray directories are not days")
        << QStringList{"backup", "2030-13-01", "2030-03-40"} << 1ull << QStringList{} << "No data to delete";
}

void TestDataHandler::testStorageLimitDeletesOldestDays()
{
    QFETCH(QStringList, days);
    QFETCH(qulonglong, limit);
    QFETCH(QStringList, left);
    QFETCH(QString, warning);
    for (const QString &day : days) {
        const QString dir = day.size() == 10 ? dayDir(day) : m_root + day;
        writeSparseFile(dir + QStringLiteral("/segment.mp4"), GiB);
        const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(rowAt(QDateTime(date, QTime(9, 0)), 1)));
    }

    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    MessageRecorder messages;
    handler.setScreenshotStorageSize(limit);

    QStringList kept;
    for (const QString &day : days) {
        if (QFileInfo::exists((day.size() == 10 ? dayDir(day) : m_root + day) + QStringLiteral("/segment.mp4"))
            && QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
            kept.append(day);
    }
    QCOMPARE(kept, left);
    for (const QString &day : days) {
        if (QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
            QCOMPARE(DatabaseManager::getInstance()->getAppListOfDay(day).isEmpty(), !left.contains(day));
    }
    if (!warning.isEmpty())
        QCOMPARE(messages.count(QtWarningMsg, warning), 1);
}

void TestDataHandler::testStorageCheckInsideCaptureKeepsToday()
{
    writeSparseFile(dayDir(QStringLiteral("2030-03-13")) + QStringLiteral("/2030-03-13_09-00-00.mp4"), 2 * GiB);
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    handler.setScreenshotStorageSize(5);
    QVERIFY(QFileInfo::exists(dayDir(QStringLiteral("2030-03-13"))));

    // The limit drops while recording; the next segment's check enforces it.
    handler.setScreenshotStorageSize(1);
    QVERIFY(!QFileInfo::exists(dayDir(QStringLiteral("2030-03-13"))));
    writeSparseFile(dayDir(QStringLiteral("2030-03-12")) + QStringLiteral("/2030-03-12_09-00-00.mp4"), 2 * GiB);
    writeSparseFile(dayDir(QStringLiteral("2030-03-14")) + QStringLiteral("/2030-03-14_09-00-00.mp4"), 2 * GiB);
    capture(*tracker, 0);
    QVERIFY(!QFileInfo::exists(dayDir(QStringLiteral("2030-03-12"))));
    const ScreenShotData row = allRows().first();
    QVERIFY(QFileInfo::exists(dayDir(QStringLiteral("2030-03-14")) + QLatin1Char('/') + row.videoName
                              + QStringLiteral("_001.png")));
    QCOMPARE(indexOfImage(handler.getScreenShotImageFromVideo(row.videoName, 1)), 0);
}

void TestDataHandler::testFirstAndLastDayCountsOnlyNonEmptyStoreDays()
{
    writeSparseFile(dayDir(QStringLiteral("2030-01-05")) + QStringLiteral("/a.mp4"), 10);
    writeSparseFile(dayDir(QStringLiteral("2030-02-07")) + QStringLiteral("/a.mp4"), 10);
    writeSparseFile(m_root + QStringLiteral("2030-02/2030-03-09/a.mp4"), 10); // a day outside its month
    writeSparseFile(m_root + QStringLiteral("2030-04/notes/a.mp4"), 10);
    writeSparseFile(m_root + QStringLiteral("2099-99/2099-99-99/a.mp4"), 10);
    writeSparseFile(dayDir(QStringLiteral("2030-03-01")) + QStringLiteral("/.hidden"), 10);
    QVERIFY(QDir().mkpath(dayDir(QStringLiteral("2030-03-02"))));
    QVERIFY(QDir().mkpath(dayDir(QStringLiteral("2029-12-31"))));

    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    QCOMPARE(handler.getFirstAndLastDay(), QStringList({"2030-01-05", "2030-02-07"}));
}

void TestDataHandler::testFirstAndLastDayWithoutRoot()
{
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    QDir(m_root).removeRecursively();
    MessageRecorder messages;
    QCOMPARE(handler.getFirstAndLastDay(), QStringList({QString(), QString()}));
    QCOMPARE(messages.countStartingWith(QtWarningMsg, QLatin1Char('"') + m_root), 1);
    QVERIFY(!handler.freeSomeSpace());
    QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("No data to delete")), 1);
}

void TestDataHandler::testDayFormat_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<bool>("valid");
    QTest::newRow("day") << "2024-01-05" << true;
    QTest::newRow("calendar not checked") << "2024-13-45" << true;
    QTest::newRow("short month") << "2024-1-05" << false;
    QTest::newRow("trailing text") << "2024-01-05x" << false;
    QTest::newRow("leading text") << "x2024-01-05" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDataHandler::testDayFormat()
{
    QFETCH(QString, day);
    QFETCH(bool, valid);
    QCOMPARE(DataHandler::isValidDayFormat(day), valid);
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    if (!valid) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid date format:")));
        QVERIFY(!handler.deleteDataAtDate(day));
        QVERIFY(handler.getAppListOfDay(day).isEmpty());
        QCOMPARE(handler.getScreenShotImageOfDay(day, 1).realTime, 0);
    }
}

void TestDataHandler::testDeleteUserDataUsesOneSpanForFilesAndRows()
{
    m_now = QDateTime(QDate(2030, 3, 14), QTime(9, 0, 0));
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    for (int frame = 0; frame < 5; ++frame)
        capture(*tracker, frame);
    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 0, 0));
    for (int frame = 5; frame < 8; ++frame)
        capture(*tracker, frame);
    const QString segment = allRows().first().videoName;

    // The clock reads 10:59:59 for the whole deletion; 09:59:59 is its start.
    m_now = QDateTime(QDate(2030, 3, 14), QTime(10, 59, 59));
    QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(rowAt(QDateTime(QDate(2030, 3, 14), QTime(9, 59, 58)), 90)));
    QVERIFY(handler.deleteUserData(TimeRange::LastHour));

    const QVector<ScreenShotData> rows = allRows();
    QCOMPARE(rows.size(), 6);
    for (const ScreenShotData &row : rows)
        QVERIFY(row.realTime < QDateTime(QDate(2030, 3, 14), QTime(9, 59, 59)).toSecsSinceEpoch());
    tracker.reset();
    QCOMPARE(indicesOf(decodeAll(dayDir(QStringLiteral("2030-03-14")) + QLatin1Char('/') + segment)),
             QVector<int>({0, 1, 2, 3, 4}));
}

void TestDataHandler::testDeleteAllAlsoRemovesRowsLaterThanTheClock()
{
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    capture(*tracker, 0);
    // Recorded before the clock was set back a year.
    QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(rowAt(m_now.addYears(1), 1)));
    QVERIFY(handler.backInTimeDetected());
    QVERIFY(handler.deleteUserData(TimeRange::All));
    QVERIFY(allRows().isEmpty());
    QVERIFY(!handler.backInTimeDetected());
    QVERIFY(QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(!handler.deleteUserData(TimeRange(7)));
}

void TestDataHandler::testFailedTrimLeavesRowsUntouched()
{
    // A segment file that is not a video cannot be trimmed.
    const QDateTime time(QDate(2030, 3, 14), QTime(9, 30, 0));
    const QString name = QStringLiteral("2030-03-14_09-00-00.mp4");
    writeSparseFile(dayDir(QStringLiteral("2030-03-14")) + QLatin1Char('/') + name, 4096);
    ScreenShotData row = rowAt(time, 12, name);
    row.frameIndexOfVideo = 12;
    QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(row));

    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    QVERIFY(!handler.deleteUserData(TimeRange::LastHour));
    QCOMPARE(allRows().size(), 1);
}

void TestDataHandler::testDeletionStoppedPartWayLeavesNoRowWithoutPixels_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QTime>("segmentCStart");
    QTest::addColumn<int>("rowsLeft");
    QTest::addColumn<uint>("nextDayIndex");
    // Segment B: frames 1-10 (day 1-10) from 09:29:55, the last five inside
    // the hour. Segment C: frames 11-15, all inside. Open batch: frames 16-18.
    const QTime apart(9, 40, 0);
    QTest::newRow("no room for the trimmed copy") << "copy" << apart << 10 << 11u;
    QTest::newRow("trimmed segment damaged") << "damaged" << apart << 10 << 11u;
    QTest::newRow("later segment cannot be removed") << "removal" << apart << 15 << 16u;
    // A 1 s interval and timer jitter: C starts in the second B ends in.
    QTest::newRow("later segment starts in the second the untrimmed one ends")
        << "copy" << QTime(9, 30, 4) << 10 << 11u;
}

void TestDataHandler::testDeletionStoppedPartWayLeavesNoRowWithoutPixels()
{
    QFETCH(QString, fault);
    QFETCH(QTime, segmentCStart);
    QFETCH(int, rowsLeft);
    QFETCH(uint, nextDayIndex);
    const QDate day(2030, 3, 14);
    storeSegment(QDateTime(day, QTime(9, 29, 55)), 10, 1);
    storeSegment(QDateTime(day, segmentCStart), 5, 11);
    const QString segmentB = dayDir(QStringLiteral("2030-03-14")) + QStringLiteral("/2030-03-14_09-29-55.mp4");
    const QString segmentC = dayDir(QStringLiteral("2030-03-14")) + QLatin1Char('/')
                           + QDateTime(day, segmentCStart).toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".mp4");
    m_now = QDateTime(day, QTime(10, 20, 0));
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    for (int colour = 15; colour < 18; ++colour)
        capture(*tracker, colour);
    QCOMPARE(allRows().size(), 18);

    // Each fault is one a real store meets: a full disk where the trimmed
    // copy goes, a segment damaged on disk, a file that will not go.
    if (fault == QLatin1String("copy")) {
        QVERIFY(QDir().mkpath(segmentB + QStringLiteral(".pending.mp4")));
    } else if (fault == QLatin1String("damaged")) {
        QFile file(segmentB);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'x'));
    } else {
        QVERIFY(QFile::remove(segmentC));
        QVERIFY(QDir().mkpath(segmentC + QStringLiteral("/held")));
    }

    m_now = QDateTime(day, QTime(10, 30, 0));
    QVERIFY(!handler.deleteUserData(TimeRange::LastHour));

    const QVector<ScreenShotData> rows = allRows();
    QCOMPARE(rows.size(), rowsLeft);
    uint highestIndex = 0;
    for (const ScreenShotData &row : rows) {
        highestIndex = qMax(highestIndex, row.frameIndexOfDay);
        const bool pixelsDamagedByFixture = (fault == QLatin1String("damaged") && row.videoName == QFileInfo(segmentB).fileName())
            || (fault == QLatin1String("removal") && row.videoName == QFileInfo(segmentC).fileName());
        if (pixelsDamagedByFixture)
            continue;
        const QImage image = handler.getScreenShotImageFromVideo(row.videoName, row.frameIndexOfVideo);
        QVERIFY2(!image.isNull(), qPrintable(row.videoName + QLatin1Char(' ') + QString::number(row.frameIndexOfVideo)));
        QCOMPARE(indexOfImage(image), int(row.frameIndexOfDay) - 1);
    }
    // The open batch is gone with its rows and copies.
    QVERIFY(filesIn(dayDir(QStringLiteral("2030-03-14")), QStringLiteral("*.png")).isEmpty());

    // A new frame never takes a day index that a row still holds.
    capture(*tracker, 40);
    const ScreenShotData next = allRows().first();
    QCOMPARE(next.frameIndexOfDay, nextDayIndex);
    QVERIFY(next.frameIndexOfDay > highestIndex);
    QCOMPARE(next.frameIndexOfVideo, 1u);
}

void TestDataHandler::testBackInTimeAgainstNewestRow_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("behind");
    QTest::newRow("newest frame one second ahead") << 1 << true;
    QTest::newRow("newest frame now") << 0 << false;
    QTest::newRow("newest frame earlier") << -60 << false;
}

void TestDataHandler::testBackInTimeAgainstNewestRow()
{
    QFETCH(int, offset);
    QFETCH(bool, behind);
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    QVERIFY(!handler.backInTimeDetected());
    QVERIFY(DatabaseManager::getInstance()->saveScreenShotData(rowAt(m_now.addSecs(offset), 1)));
    MessageRecorder messages;
    QCOMPARE(handler.backInTimeDetected(), behind);
    QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("back in time detected")), behind ? 1 : 0);
}

void TestDataHandler::testFramesOfDayAndRelayedSignals()
{
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    QSignalSpy counts(&handler, &DataHandler::todayFrameNumberChanged);
    QSignalSpy apps(&handler, &DataHandler::activeAppChanged);
    capture(*tracker, 0);
    capture(*tracker, 1);
    QCOMPARE(counts.count(), 2);
    QCOMPARE(counts.last().first().toUInt(), 2u);
    QCOMPARE(apps.count(), 1);
    QCOMPARE(apps.first().first().toString(), m_env.xtermDesktop());

    const DayFrameImage second = handler.getScreenShotImageOfDay(QStringLiteral("2030-03-14"), 2);
    QCOMPARE(second.realTime, m_now.toSecsSinceEpoch());
    QCOMPARE(second.desktopFilePath, m_env.xtermDesktop());
    QCOMPARE(indexOfImage(second.image), 1);
    const DayFrameImage missing = handler.getScreenShotImageOfDay(QStringLiteral("2030-03-14"), 3);
    QCOMPARE(missing.realTime, 0);
    QVERIFY(missing.desktopFilePath.isEmpty());
    QVERIFY(missing.image.isNull());
}

void TestDataHandler::testImageBySegmentRefusesIndexZero()
{
    auto tracker = makeTracker();
    DataHandler handler(*tracker);
    capture(*tracker, 0);
    QTest::ignoreMessage(QtWarningMsg, "frameIndexOfVideo has to be greater than 0");
    QVERIFY(handler.getScreenShotImageFromVideo(allRows().first().videoName, 0).isNull());
}

QTEST_MAIN(TestDataHandler)

#include "tst_datahandler.moc"
