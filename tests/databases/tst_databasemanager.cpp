// The facade over a real frame index in a temporary directory and the vector
// store over the vector-database stand-in.
//
// Frames are dated in 2099: the frame index files a frame of a later month
// than the current one in a new file, while an earlier month needs its file
// to exist already.

#include "databasemanager.h"
#include "disksync.h"
#include "queryvectors.h"
#include "retrypause.h"
#include "vectordb_control.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

namespace {

qint64 at(int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(2099, month, day), QTime(hour, minute, second)).toSecsSinceEpoch();
}

SearchQuery searchQuery()
{
    SearchQuery query;
    query.keyword = testQuery();
    return query;
}

class Manager : public DatabaseManager
{
public:
    explicit Manager(const QString &directory)
        : DatabaseManager(directory)
    {
    }
    bool vectorStoreConnected() const { return embeddingDatabase.isConnected(); }
    // The times of every stored vector (all stored at cosine 1), sorted.
    QList<qint64> vectorTimes() const
    {
        QList<qint64> times;
        for (const ScreenShotData &hit : embeddingDatabase.getVisualScreenShotData(searchQuery()))
            times.append(hit.realTime);
        std::sort(times.begin(), times.end());
        return times;
    }
};

// Each sync while the queue file of kept vector deletions is watched, with
// whether the file still existed at that moment.
QString watchedQueue;
QVector<QPair<QString, bool>> queueSyncs;
void recordQueueSync(const QString &path)
{
    queueSyncs.append({path, QFile::exists(watchedQueue)});
}

} // namespace

class TestDatabaseManager : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Manager> manager()
    {
        auto created = std::make_unique<Manager>(m_directory->path() + "/");
        if (!QTest::qWaitFor([&] { return created->vectorStoreConnected(); }, 10000))
            qWarning("the vector store did not connect");
        return created;
    }

    // A frame of segment `video` with its row (ocr text "text <time>") and,
    // unless told otherwise, its vector.
    static ScreenShotData addFrame(Manager &target, qint64 time, uint index = 1, bool withRow = true,
                                   float cosine = 1)
    {
        ScreenShotData frame;
        frame.videoName = QDateTime::fromSecsSinceEpoch(time).toString("yyyy-MM-dd_hh-mm-ss") + ".mp4";
        frame.frameIndexOfVideo = index;
        frame.frameIndexOfDay = index + 10;
        frame.realTime = time;
        frame.desktopFilePath = "/usr/share/applications/editor.desktop";
        frame.ocrText = "text " + QString::number(time);
        if (withRow && !target.saveScreenShotData(frame))
            qWarning("row not saved");
        if (!target.saveScreenShotEmbedding(atCosine(cosine), frame))
            qWarning("vector not saved");
        return frame;
    }

    static QList<qint64> rowTimes(Manager &target)
    {
        QList<qint64> times;
        for (const ScreenShotData &row : target.getOcrScreenShotData(SearchQuery()))
            times.append(row.realTime);
        std::sort(times.begin(), times.end());
        return times;
    }

    std::unique_ptr<QTemporaryDir> m_directory;

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!queryVector().isEmpty(), 10000);
        QCOMPARE(queryVector().last(), 0.0f);
        // An unreachable vector store does not make the test wait.
        setRetryPauseForTesting([] {});
    }

    void init()
    {
        vectordbstandin::reset();
        m_directory = std::make_unique<QTemporaryDir>();
        vectordbstandin::setDefaultDirectory(m_directory->filePath("vectors").toStdString());
    }

    void testFramesAreFiledAndQueriedThroughTheFacade()
    {
        auto facade = manager();
        const ScreenShotData first = addFrame(*facade, at(3, 10, 9, 0, 0), 1);
        ScreenShotData second = addFrame(*facade, at(3, 10, 9, 0, 1), 2);
        second.ocrText = "Invoice 42; ";
        QVERIFY(facade->updateScreenshotOCRText(second));

        SearchQuery text;
        text.keyword = "invoice";
        const QVector<ScreenShotData> found = facade->getOcrScreenShotData(text);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].frameIndexOfVideo, 2u);
        QCOMPARE(found[0].date, QString("2099-03-10"));

        const QList<ActiveAppInfo> runs = facade->getAppListOfDay("2099-03-10");
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].frameCount, 2);
        QCOMPARE(facade->getFrameNumOfDay("2099-03-10"), 12u);
        QCOMPARE(facade->getScreenShotDataOfDay("2099-03-10", 11).videoName, first.videoName);
        QCOMPARE(facade->getLastScreenshotRealTime(), second.realTime);
    }

    void testInvalidDaysTouchNeitherStore_data()
    {
        QTest::addColumn<QString>("day");
        QTest::newRow("no such day") << "2099-02-30";
        QTest::newRow("empty") << "";
        QTest::newRow("slashes") << "2099/03/10";
    }

    void testInvalidDaysTouchNeitherStore()
    {
        QFETCH(QString, day);
        auto facade = manager();
        addFrame(*facade, at(3, 10, 9, 0, 0));
        const QStringList files = QDir(m_directory->path()).entryList(QDir::Files);
        const QString warning = "Invalid date string: \"" + day + "\"";

        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QVERIFY(facade->getAppListOfDay(day).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        const ScreenShotData empty = facade->getScreenShotDataOfDay(day, 11);
        QVERIFY(empty.videoName.isEmpty() && empty.desktopFilePath.isEmpty() && empty.ocrText.isEmpty());
        QCOMPARE(empty.frameIndexOfVideo + empty.frameIndexOfDay + empty.realTime, qint64(0));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QCOMPARE(facade->getFrameNumOfDay(day), 0u);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        facade->deleteDataAtDate(day);

        QCOMPARE(QDir(m_directory->path()).entryList(QDir::Files), files);
        QCOMPARE(rowTimes(*facade).size(), 1);
        QCOMPARE(facade->vectorTimes().size(), 1);
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Delete), 0);
    }

    void testUserDeletionSpanEndsNowAndAllTimeHasNoEnd_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        const qint64 now = at(3, 10, 10, 30, 0);
        QTest::newRow("last hour") << int(TimeRange::LastHour) << at(3, 10, 9, 30, 0) << now;
        QTest::newRow("last day") << int(TimeRange::LastDay) << at(3, 9, 10, 30, 0) << now;
        QTest::newRow("last week") << int(TimeRange::LastWeek) << at(3, 3, 10, 30, 0) << now;
        QTest::newRow("last month") << int(TimeRange::LastMonth) << at(2, 10, 10, 30, 0) << now;
        QTest::newRow("all time") << int(TimeRange::All) << qint64(0) << qint64(LONG_MAX);
    }

    void testUserDeletionSpanEndsNowAndAllTimeHasNoEnd()
    {
        QFETCH(int, range);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        const auto span =
            DatabaseManager::userDeletionSpan(TimeRange(range), QDateTime::fromSecsSinceEpoch(at(3, 10, 10, 30, 0)));
        QVERIFY(span.has_value());
        QCOMPARE(qint64(span->start), start);
        QCOMPARE(qint64(span->end), end);
    }

    void testUnknownRangeDeletesNothing()
    {
        QVERIFY(!DatabaseManager::userDeletionSpan(TimeRange(5), QDateTime::currentDateTime()).has_value());
    }

    void testLastHourDeletesRowsAndVectorsOfTheSameSpan()
    {
        auto facade = manager();
        for (qint64 time : {at(3, 10, 9, 29, 59), at(3, 10, 9, 30, 0), at(3, 10, 10, 0, 0), at(3, 10, 10, 30, 0),
                            at(3, 10, 10, 30, 1)})
            addFrame(*facade, time);
        const auto span = DatabaseManager::userDeletionSpan(LastHour, QDateTime::fromSecsSinceEpoch(at(3, 10, 10, 30, 0)));
        QVERIFY(facade->deleteUserData(*span));

        QCOMPARE(QString::fromStdString(vectordbstandin::lastDeleteExpression()),
                 QString("%1 <= realTime && realTime <= %2").arg(at(3, 10, 9, 30, 0)).arg(at(3, 10, 10, 30, 0)));
        QCOMPARE(facade->vectorTimes(), (QList<qint64>{at(3, 10, 9, 29, 59), at(3, 10, 10, 30, 1)}));
        const QList<qint64> rows = rowTimes(*facade);
        QVERIFY(rows.contains(at(3, 10, 9, 29, 59)));
        QVERIFY(rows.contains(at(3, 10, 10, 30, 1)));
        QVERIFY(!rows.contains(at(3, 10, 10, 0, 0)));
        QVERIFY(!rows.contains(at(3, 10, 10, 30, 0)));
    }

    void testDeletingAllHistoryAlsoDeletesFramesStampedAfterNow()
    {
        auto facade = manager();
        // 2099 lies after the clock: the clock is behind the history.
        addFrame(*facade, at(3, 10, 9, 0, 0));
        addFrame(*facade, at(4, 1, 9, 0, 0));
        const auto span = DatabaseManager::userDeletionSpan(TimeRange::All, QDateTime::currentDateTime());
        QVERIFY(facade->deleteUserData(*span));

        QVERIFY(rowTimes(*facade).isEmpty());
        QVERIFY(facade->vectorTimes().isEmpty());
        QVERIFY(!QFile::exists(m_directory->filePath("2099-03.db")));
        QVERIFY(!QFile::exists(m_directory->filePath("2099-04.db")));
        QVERIFY(QFile::exists(m_directory->filePath(QDate::currentDate().toString("yyyy-MM") + ".db")));
    }

    void testDeleteDataAtDateDeletesThatDayOnly()
    {
        auto facade = manager();
        const QList<qint64> times = {at(3, 9, 23, 59, 59), at(3, 10, 0, 0, 1), at(3, 10, 12, 0, 0),
                                     at(3, 10, 23, 59, 59), at(3, 11, 0, 0, 0)};
        for (qint64 time : times)
            addFrame(*facade, time);
        facade->deleteDataAtDate("2099-03-10");
        QCOMPARE(facade->vectorTimes(), (QList<qint64>{times.first(), times.last()}));
        QCOMPARE(rowTimes(*facade), (QList<qint64>{times.first(), times.last()}));
    }

    void testFrameIndexFailureLeavesVectorsUntouched()
    {
        auto facade = manager();
        addFrame(*facade, at(3, 10, 9, 0, 0));
        // A month file of the range that is no database makes the frame
        // index's deletion fail.
        QFile broken(m_directory->filePath("2099-04.db"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();

        QTest::ignoreMessage(QtWarningMsg, "Delete ocr database failed");
        QVERIFY(!facade->deleteDatabase(at(3, 1, 0, 0, 0), at(4, 30, 0, 0, 0)));
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Delete), 0);
        QCOMPARE(facade->vectorTimes(), QList<qint64>{at(3, 10, 9, 0, 0)});
    }

    void testVectorFailureIsReportedAfterRowsAreGone()
    {
        auto facade = manager();
        addFrame(*facade, at(3, 10, 9, 0, 0));
        vectordbstandin::failNext(vectordbstandin::Call::Delete);
        QTest::ignoreMessage(QtWarningMsg, "Delete vector database failed");
        QVERIFY(!facade->deleteDatabase(at(3, 1, 0, 0, 0), at(3, 30, 0, 0, 0)));
        QVERIFY(rowTimes(*facade).isEmpty());
        QCOMPARE(facade->vectorTimes(), QList<qint64>{at(3, 10, 9, 0, 0)});
    }

    void testDeletionWhileStoreIsAwayIsCarriedOutWhenItConnects_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QList<qint64>>("vectorsLeft");
        QTest::newRow("a time range") << at(3, 10, 9, 30, 0) << at(3, 10, 10, 30, 0)
                                      << QList<qint64>{at(3, 10, 9, 0, 0)};
        QTest::newRow("all history") << qint64(0) << qint64(LONG_MAX) << QList<qint64>{};
    }

    void testDeletionWhileStoreIsAwayIsCarriedOutWhenItConnects()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QList<qint64>, vectorsLeft);
        {
            auto facade = manager();
            addFrame(*facade, at(3, 10, 9, 0, 0), 1, true, 0.90f);
            addFrame(*facade, at(3, 10, 10, 0, 0), 2, true, 0.95f);
        }
        {
            // A run whose store failed its one connection attempt.
            // The first run's attempt is counted too: what is waited for is
            // this run's own, made on its connection thread.
            const int connectsBefore = vectordbstandin::callCount(vectordbstandin::Call::Connect);
            vectordbstandin::failNext(vectordbstandin::Call::Connect);
            Manager away(m_directory->path() + "/");
            QTRY_COMPARE(vectordbstandin::callCount(vectordbstandin::Call::Connect), connectsBefore + 1);
            QVERIFY(!away.vectorStoreConnected());
            QVERIFY(away.deleteDatabase(long(start), long(end)));
            QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Delete), 0);
        }
        // The next run connects and deletes the vectors before any search.
        auto facade = manager();
        QCOMPARE(facade->vectorTimes(), vectorsLeft);
        const QVector<ScreenShotData> hits = facade->getVisualScreenShotData(searchQuery());
        QCOMPARE(hits.size(), vectorsLeft.size());
        QVERIFY(!QFile::exists(m_directory->filePath("pending-vector-deletions")));
        // Carried out once only.
        const int deletes = vectordbstandin::callCount(vectordbstandin::Call::Delete);
        facade.reset();
        facade = manager();
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Delete), deletes);
    }

    // A deletion that the store keeps for later (while it is away, or
    // refusing) is carried out at a later start: all history, or a day that
    // was still going on, must spare the frames stored in between. The list
    // the replay empties is unlinked before its directory is synced, or a
    // power cut brings it back to be replayed once more.
    void testKeptDeletionSparesFramesStoredSince_data()
    {
        QTest::addColumn<bool>("storeAway");
        QTest::addColumn<QString>("day");
        QTest::newRow("all history, store away, then its replay refused once") << true << QString();
        QTest::newRow("all history, store refusing") << false << QString();
        QTest::newRow("the day, store refusing") << false << QStringLiteral("2099-03-10");
    }

    void testKeptDeletionSparesFramesStoredSince()
    {
        QFETCH(bool, storeAway);
        QFETCH(QString, day);
        const QString queue = m_directory->filePath("pending-vector-deletions");
        const auto span = DatabaseManager::userDeletionSpan(TimeRange::All, QDateTime::currentDateTime());
        const auto deleteAsked = [&](Manager &target) {
            if (day.isEmpty())
                return target.deleteUserData(*span);
            target.deleteDataAtDate(day);
            return false;
        };
        addFrame(*manager(), at(3, 10, 9, 0, 0));
        if (storeAway) {
            const int connectsBefore = vectordbstandin::callCount(vectordbstandin::Call::Connect);
            vectordbstandin::failNext(vectordbstandin::Call::Connect);
            Manager away(m_directory->path() + "/");
            QTRY_COMPARE(vectordbstandin::callCount(vectordbstandin::Call::Connect), connectsBefore + 1);
            QVERIFY(deleteAsked(away));
            // The next start connects, but its replay is refused: the
            // deletion stays kept while that run stores frames.
            vectordbstandin::failNext(vectordbstandin::Call::Delete);
        }
        // Later than every frame stored when the deletion was asked for.
        const QList<qint64> since = {at(3, 10, 9, 0, 1), at(3, 10, 9, 0, 5), at(3, 10, 11, 0, 0), at(3, 11, 9, 0, 0)};
        {
            auto facade = manager();
            if (!storeAway) {
                vectordbstandin::failNext(vectordbstandin::Call::Delete);
                QVERIFY(!deleteAsked(*facade));
            }
            QVERIFY(QFile::exists(queue));
            for (qint64 time : since)
                addFrame(*facade, time);
        }

        watchedQueue = queue;
        queueSyncs.clear();
        setSyncObserverForTesting(recordQueueSync);
        auto facade = manager();
        setSyncObserverForTesting(nullptr);

        QCOMPARE(facade->vectorTimes(), since);
        QCOMPARE(rowTimes(*facade), since);
        QVERIFY(!QFile::exists(queue));
        QCOMPARE(queueSyncs, (QVector<QPair<QString, bool>>{{QDir(m_directory->path()).absolutePath(), false}}));
    }

    void testSemanticSearchCompletesHitsWithTheirRowsAndDropsMissingOnes()
    {
        auto facade = manager();
        const ScreenShotData best = addFrame(*facade, at(3, 10, 9, 0, 0), 3, true, 1.0f);
        addFrame(*facade, at(3, 10, 9, 0, 1), 4, false, 0.99f);
        const ScreenShotData third = addFrame(*facade, at(3, 10, 9, 0, 2), 5, true, 0.98f);

        const QVector<ScreenShotData> hits = facade->getVisualScreenShotData(searchQuery());
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits[0].realTime, best.realTime);
        QCOMPARE(hits[1].realTime, third.realTime);
        const ScreenShotData &row = hits[1];
        QCOMPARE(row.videoName, third.videoName);
        QCOMPARE(row.frameIndexOfVideo, 5u);
        QCOMPARE(row.frameIndexOfDay, 15u);
        QCOMPARE(row.date, QString("2099-03-10"));
        QCOMPARE(row.desktopFilePath, third.desktopFilePath);
        QCOMPARE(row.ocrText, third.ocrText);
    }

    void testSemanticSearchLooksPastVectorsWithoutRows_data()
    {
        QTest::addColumn<QVector<float>>("orphans"); // cosines of vectors whose rows are gone
        QTest::addColumn<QVector<float>>("frames");  // cosines of frames with their rows
        QTest::addColumn<QVector<float>>("found");
        QTest::newRow("an orphan scores best") << QVector<float>{0.95f} << QVector<float>{0.90f}
                                               << QVector<float>{0.90f};
        QTest::newRow("orphans above a weak match") << QVector<float>{1.0f, 1.0f} << QVector<float>{0.5f}
                                                    << QVector<float>{0.5f};
        QTest::newRow("the window follows the best frame") << QVector<float>{0.99f}
                                                           << QVector<float>{0.90f, 0.88f, 0.80f}
                                                           << QVector<float>{0.90f, 0.88f};
        QTest::newRow("only orphans") << QVector<float>{0.95f} << QVector<float>{} << QVector<float>{};
    }

    void testSemanticSearchLooksPastVectorsWithoutRows()
    {
        QFETCH(QVector<float>, orphans);
        QFETCH(QVector<float>, frames);
        QFETCH(QVector<float>, found);
        auto facade = manager();
        QHash<qint64, float> cosineOfTime;
        // Orphans in the frames' month file and in a month without a file.
        for (int i = 0; i < orphans.size(); ++i)
            addFrame(*facade, at(3 + 2 * (i % 2), 10, 8, 0, i), 1, false, orphans.at(i));
        for (int i = 0; i < frames.size(); ++i)
            cosineOfTime.insert(addFrame(*facade, at(3, 10, 9, 0, i), 1, true, frames.at(i)).realTime, frames.at(i));

        QVector<float> cosines;
        for (const ScreenShotData &hit : facade->getVisualScreenShotData(searchQuery())) {
            QVERIFY(!hit.ocrText.isEmpty());
            cosines.append(cosineOfTime.value(hit.realTime, -1));
        }
        QCOMPARE(cosines, found);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_databasemanager.moc"
