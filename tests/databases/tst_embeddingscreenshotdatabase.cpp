// The vector store over the vector-database stand-in, with the AI provider's
// real text embedding (see queryvectors.h).

#include "disksync.h"
#include "embeddingscreenshotdatabase.h"
#include "messagerecorder.h"
#include "queryvectors.h"
#include "retrypause.h"
#include "vectordb.h"
#include "vectordb_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <climits>
#include <csignal>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <thread>

Q_DECLARE_METATYPE(std::vector<float>)

namespace {

const QString NOT_CONNECTED = QStringLiteral("向量数据库连接失败，无法保存数据");
const char CHILD_MODE[] = "--write-until-killed";

ScreenShotData frame(qint64 realTime, uint frameIndex = 1, const QString &videoName = "2024-03-05_10-00-00.mp4")
{
    ScreenShotData data;
    data.videoName = videoName;
    data.frameIndexOfVideo = frameIndex;
    data.frameIndexOfDay = 99;
    data.date = "2024-03-05";
    data.desktopFilePath = "/usr/share/applications/x.desktop";
    data.ocrText = "text";
    data.realTime = realTime;
    return data;
}

QList<qint64> realTimes(const QVector<ScreenShotData> &hits)
{
    QList<qint64> times;
    for (const ScreenShotData &hit : hits)
        times.append(hit.realTime);
    return times;
}

SearchQuery query(uint count = 0)
{
    SearchQuery search;
    search.keyword = testQuery();
    search.count = count;
    return search;
}

// One result set as the service returns it; hit i has realTime 1000 + i.
VectorDB::SingleResult resultSet(const std::vector<float> &scores, int firstTime = 1000)
{
    std::vector<std::string> ids;
    auto names = std::make_shared<VectorDB::VarCharFieldData>("videoName");
    auto indexes = std::make_shared<VectorDB::Int32FieldData>("frameIndexOfVideo");
    auto times = std::make_shared<VectorDB::Int64FieldData>("realTime");
    for (size_t i = 0; i < scores.size(); ++i) {
        ids.push_back("{id" + std::to_string(i) + "}");
        names->Add("2024-03-05_10-00-00.mp4");
        indexes->Add(int32_t(i + 1));
        times->Add(firstTime + int64_t(i));
    }
    return VectorDB::SingleResult(VectorDB::IDArray(ids), scores, {names, indexes, times});
}

// The child of the kill test: saves frames until it is killed, printing the
// realTime of each frame once its save has returned.
int writeUntilKilled(const QString &directory)
{
    vectordbstandin::setDefaultDirectory(directory.toStdString());
    EmbeddingScreenshotDatabase store;
    if (!QTest::qWaitFor([&] { return store.isConnected() && !queryVector().isEmpty(); }, 10000))
        return 2;
    const QVector<float> embedding = atCosine(1);
    for (qint64 time = 1000;; ++time) {
        if (!store.saveScreenShotEmbedding(embedding, frame(time)))
            return 3;
        std::cout << time << std::endl;
    }
}

// Each sync while a queue file is watched: what was synced, and the list
// the queue file held at that moment.
QString watchedQueue;
QVector<QPair<QString, QByteArray>> queueSyncs;
void recordQueueSync(const QString &path)
{
    QFile file(watchedQueue);
    queueSyncs.append({path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
}

} // namespace

class TestEmbeddingScreenshotDatabase : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EmbeddingScreenshotDatabase> connectedStore()
    {
        auto store = std::make_unique<EmbeddingScreenshotDatabase>();
        if (!QTest::qWaitFor([&] { return store->isConnected(); }, 10000))
            qWarning("the vector store did not connect");
        return store;
    }

    // The hits of a search whose single result set is the given scores.
    QList<qint64> filteredTimes(const std::vector<float> &scores)
    {
        auto store = connectedStore();
        vectordbstandin::injectSearchResults(VectorDB::SearchResults({resultSet(scores)}));
        return realTimes(store->getVisualScreenShotData(query()));
    }

    std::unique_ptr<QTemporaryDir> m_directory;
    std::atomic<int> m_pauses{0};

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<std::vector<float>>();
        // The embedding session starts on a thread of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!queryVector().isEmpty(), 10000);
        QCOMPARE(queryVector().size(), EMBEDDING_DIMENSION);
        QCOMPARE(queryVector().last(), 0.0f);
        setRetryPauseForTesting([this] { ++m_pauses; });
    }

    void init()
    {
        vectordbstandin::reset();
        m_directory = std::make_unique<QTemporaryDir>();
        vectordbstandin::setDefaultDirectory(m_directory->path().toStdString());
        m_pauses = 0;
    }

    void testScoreFilterKeepsHitsWithinWindowOfBest_data()
    {
        QTest::addColumn<std::vector<float>>("scores");
        QTest::addColumn<QList<qint64>>("kept");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("confident best: window 0.037") << std::vector<float>{0.70f, 0.68f, 0.66f, 0.60f}
                                                      << QList<qint64>{1000, 1001};
        QTest::newRow("difference equal to the window passes") << std::vector<float>{0.70f, 0.663f}
                                                               << QList<qint64>{1000, 1001};
        QTest::newRow("weak best: window 0.026") << std::vector<float>{0.50f, 0.48f, 0.47f, 0.45f}
                                                 << QList<qint64>{1000, 1001};
        // 0.56f is 0.5600000023841858 in double, above the pivot, so a hit
        // 0.03 below still passes.
        QTest::newRow("single-precision pivot selects the wide window") << std::vector<float>{0.56f, 0.53f}
                                                                        << QList<qint64>{1000, 1001};
        QTest::newRow("just below the pivot: narrow window") << std::vector<float>{0.5599f, 0.5299f}
                                                             << QList<qint64>{1000};
        QTest::newRow("best below the floor: nothing") << std::vector<float>{0.45f, 0.44f} << QList<qint64>{};
        // 0.46f is 0.46000000834465027 in double, not below the floor.
        QTest::newRow("single-precision floor passes") << std::vector<float>{0.47f, 0.46f, 0.4599f}
                                                       << QList<qint64>{1000, 1001};
        QTest::newRow("NaN best: narrow window, NaN differences pass")
            << std::vector<float>{nan, 0.50f, 0.40f} << QList<qint64>{1000, 1001};
        QTest::newRow("NaN later hit passes") << std::vector<float>{0.70f, nan, 0.69f}
                                              << QList<qint64>{1000, 1001, 1002};
    }

    void testScoreFilterKeepsHitsWithinWindowOfBest()
    {
        QFETCH(std::vector<float>, scores);
        QFETCH(QList<qint64>, kept);
        QCOMPARE(filteredTimes(scores), kept);
    }

    void testHitsCarryFrameFieldsOnlyAndFollowTheStoredScores()
    {
        auto store = connectedStore();
        QVERIFY(store->saveScreenShotEmbedding(atCosine(0.60f), frame(10, 4)));
        QVERIFY(store->saveScreenShotEmbedding(atCosine(0.90f), frame(20, 5, "2024-03-05_11-00-00.mp4")));
        QVERIFY(store->saveScreenShotEmbedding(atCosine(0.88f), frame(30, 6)));

        const QVector<ScreenShotData> hits = store->getVisualScreenShotData(query());
        QCOMPARE(realTimes(hits), (QList<qint64>{20, 30}));
        QCOMPARE(hits[0].videoName, QString("2024-03-05_11-00-00.mp4"));
        QCOMPARE(hits[0].frameIndexOfVideo, 5u);
        QVERIFY(hits[0].date.isEmpty() && hits[0].desktopFilePath.isEmpty() && hits[0].ocrText.isEmpty());
        QCOMPARE(hits[0].frameIndexOfDay, 0u);
    }

    void testSearchArgumentsAskForTopKAndFrameFields_data()
    {
        QTest::addColumn<uint>("count");
        QTest::addColumn<long>("topK");
        QTest::newRow("count 0 asks for 5000") << 0u << 5000L;
        QTest::newRow("count 12 asks for 12") << 12u << 12L;
    }

    void testSearchArgumentsAskForTopKAndFrameFields()
    {
        QFETCH(uint, count);
        QFETCH(long, topK);
        auto store = connectedStore();
        store->getVisualScreenShotData(query(count));
        const VectorDB::SearchArguments arguments = vectordbstandin::lastSearchArguments();
        QCOMPARE(arguments.CollectionName(), std::string("screenshots"));
        QCOMPARE(arguments.TopK(), topK);
        QCOMPARE(arguments.OutputFields(), (std::vector<std::string>{"videoName", "frameIndexOfVideo", "realTime"}));
        QCOMPARE(arguments.GuaranteeTimestamp(), 0ul);
        QCOMPARE(arguments.TargetField(), std::string("vector"));
        const QVector<float> target = queryVector();
        const std::vector<std::vector<float>> expected = {{target.begin(), target.end()}};
        QCOMPARE(arguments.TargetVectors(), expected);
    }

    void testMalformedResultSetIsSkipped_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no scores") << "no scores";
        QTest::newRow("fewer scores than ids") << "short scores";
        QTest::newRow("output field missing") << "missing realTime";
        QTest::newRow("output field shorter than the ids") << "short videoName";
        QTest::newRow("output field of another type") << "frameIndexOfVideo as int64";
        QTest::newRow("integer ids") << "integer ids";
    }

    void testMalformedResultSetIsSkipped()
    {
        QFETCH(QString, fault);
        const VectorDB::SingleResult good = resultSet({0.9f, 0.89f}, 2000);
        const VectorDB::SingleResult model = resultSet({0.95f, 0.94f});
        std::vector<std::string> ids = model.Ids().StrIDArray();
        std::vector<float> scores = model.Scores();
        std::vector<VectorDB::FieldDataPtr> fields = model.OutputFields();
        VectorDB::IDArray idArray(ids);
        if (fault == "no scores")
            scores.clear();
        else if (fault == "short scores")
            scores.pop_back();
        else if (fault == "missing realTime")
            fields.pop_back();
        else if (fault == "short videoName")
            fields[0] = std::make_shared<VectorDB::VarCharFieldData>("videoName", std::vector<std::string>{"a"});
        else if (fault == "frameIndexOfVideo as int64")
            fields[1] = std::make_shared<VectorDB::Int64FieldData>("frameIndexOfVideo", std::vector<int64_t>{1, 2});
        else
            idArray = VectorDB::IDArray(std::vector<int64_t>{1, 2});

        auto store = connectedStore();
        vectordbstandin::injectSearchResults(
            VectorDB::SearchResults({VectorDB::SingleResult(idArray, scores, fields), good}));
        QTest::ignoreMessage(QtDebugMsg, "Illegal result!");
        // The good set's best score is the best of what is left.
        QCOMPARE(realTimes(store->getVisualScreenShotData(query())), (QList<qint64>{2000, 2001}));
    }

    void testResultSetsAreFilteredAgainstTheFirstBestScore()
    {
        auto store = connectedStore();
        vectordbstandin::injectSearchResults(
            VectorDB::SearchResults({resultSet({0.70f, 0.60f}), resultSet({0.69f, 0.50f}, 2000)}));
        QCOMPARE(realTimes(store->getVisualScreenShotData(query())), (QList<qint64>{1000, 2000}));
    }

    void testFailedSearchReturnsNoHits()
    {
        auto store = connectedStore();
        QVERIFY(store->saveScreenShotEmbedding(atCosine(1), frame(10)));
        vectordbstandin::failNext(vectordbstandin::Call::Search);
        QVERIFY(store->getVisualScreenShotData(query()).isEmpty());
        QCOMPARE(realTimes(store->getVisualScreenShotData(query())), QList<qint64>{10});
    }

    void testSaveRefusesEmptyAndRejectedEmbeddings()
    {
        auto store = connectedStore();
        QTest::ignoreMessage(QtWarningMsg, "EmbeddingDatabase empty embedding data, will not save to database.");
        QVERIFY(!store->saveScreenShotEmbedding({}, frame(10)));
        QVERIFY(!store->saveScreenShotEmbedding({1, 0, 0}, frame(11)));
        vectordbstandin::failNext(vectordbstandin::Call::Insert);
        QVERIFY(!store->saveScreenShotEmbedding(atCosine(1), frame(12)));
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Insert), 2);
        QVERIFY(store->getVisualScreenShotData(query()).isEmpty());
    }

    void testDeleteSendsInclusiveRangeExpression_data()
    {
        QTest::addColumn<long>("start");
        QTest::addColumn<long>("end");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QList<qint64>>("left");
        QTest::newRow("100 to 200") << 100L << 200L << "100 <= realTime && realTime <= 200"
                                    << QList<qint64>{99, 201};
        QTest::newRow("everything up to the largest time") << 0L << LONG_MAX
                                                           << "0 <= realTime && realTime <= 9223372036854775807"
                                                           << QList<qint64>{};
    }

    void testDeleteSendsInclusiveRangeExpression()
    {
        QFETCH(long, start);
        QFETCH(long, end);
        QFETCH(QString, expression);
        QFETCH(QList<qint64>, left);
        auto store = connectedStore();
        for (qint64 time : {99, 100, 200, 201})
            QVERIFY(store->saveScreenShotEmbedding(atCosine(1), frame(time)));
        QVERIFY(store->deleteVectorDatabase(start, end));
        QCOMPARE(QString::fromStdString(vectordbstandin::lastDeleteExpression()), expression);
        QList<qint64> found = realTimes(store->getVisualScreenShotData(query()));
        std::sort(found.begin(), found.end());
        QCOMPARE(found, left);

        vectordbstandin::failNext(vectordbstandin::Call::Delete);
        QVERIFY(!store->deleteVectorDatabase(start, end));
    }

    void testDeletionsKeptForLaterAreMergedInAPrivateFile()
    {
        {
            auto store = connectedStore();
            for (qint64 time : {50, 100, 5000, 25099, 25100, 30003, 40000})
                QVERIFY(store->saveScreenShotEmbedding(atCosine(1), frame(time)));
        }
        QTemporaryDir queueDirectory;
        QVERIFY(queueDirectory.isValid());
        const QString queue = queueDirectory.filePath(QStringLiteral("pending-vector-deletions"));
        // Two touching spans, one line each, 0644, as an earlier version left them.
        {
            QFile old(queue);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("30000 30005\n30006 30010\n");
        }
        QVERIFY(QFile::setPermissions(queue, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

        const mode_t umask = ::umask(022);
        {
            vectordbstandin::failNext(vectordbstandin::Call::Connect);
            // Counted from here: the store above has connected once already.
            const int connectsBefore = vectordbstandin::callCount(vectordbstandin::Call::Connect);
            EmbeddingScreenshotDatabase away(queue);
            QTRY_COMPARE(vectordbstandin::callCount(vectordbstandin::Call::Connect) - connectsBefore, 1);
            // 2500 deletions of ten seconds, out of order, covering 100 to 25099
            // without a gap, and one inside them.
            for (int i = 0; i < 2500; ++i) {
                const long start = 100 + 10 * ((i * 7) % 2500);
                QVERIFY(away.deleteVectorDatabase(start, start + 9));
            }
            QVERIFY(away.deleteVectorDatabase(200, 5000));
            QVERIFY(!away.isConnected());
        }
        ::umask(umask);

        QFile kept(queue);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("100 25099\n30000 30010\n"));
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(queue).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QCOMPARE(QDir(queueDirectory.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pending-vector-deletions"});

        // The next connection deletes them in one call per span; the
        // seconds between the spans keep their vectors.
        const int deletesBefore = vectordbstandin::callCount(vectordbstandin::Call::Delete);
        auto store = std::make_unique<EmbeddingScreenshotDatabase>(queue);
        QTRY_VERIFY(store->isConnected());
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Delete) - deletesBefore, 2);
        QList<qint64> left = realTimes(store->getVisualScreenShotData(query()));
        std::sort(left.begin(), left.end());
        QCOMPARE(left, (QList<qint64>{50, 25100, 40000}));
        QVERIFY(!QFile::exists(queue));
    }

    // A kept deletion counts as kept only once a power cut can no longer
    // take it back: the new list reaches the disk while the old one still
    // has the name, and the rename before the call returns.
    void testKeptDeletionsReachTheDiskAroundTheirRename()
    {
        QTemporaryDir queueDirectory;
        QVERIFY(queueDirectory.isValid());
        const QString queue = queueDirectory.filePath(QStringLiteral("pending-vector-deletions"));
        vectordbstandin::failNext(vectordbstandin::Call::Connect);
        const int connectsBefore = vectordbstandin::callCount(vectordbstandin::Call::Connect);
        EmbeddingScreenshotDatabase away(queue);
        QTRY_COMPARE(vectordbstandin::callCount(vectordbstandin::Call::Connect) - connectsBefore, 1);

        watchedQueue = queue;
        queueSyncs.clear();
        setSyncObserverForTesting(recordQueueSync);
        const bool first = away.deleteVectorDatabase(100, 200);
        const bool second = away.deleteVectorDatabase(300, 400);
        setSyncObserverForTesting(nullptr);

        QVERIFY(first);
        QVERIFY(second);
        QVERIFY(!away.isConnected());
        const QString next = queue + QStringLiteral(".new");
        const QString directory = QFileInfo(queue).absolutePath();
        QCOMPARE(queueSyncs, (QVector<QPair<QString, QByteArray>>{{next, QByteArray()},
                                                                 {directory, "100 200\n"},
                                                                 {next, "100 200\n"},
                                                                 {directory, "100 200\n300 400\n"}}));
    }

    void testCollectionIsCreatedWithItsSchemaOnce()
    {
        connectedStore().reset();
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::CreateCollection), 1);
        const VectorDB::CollectionSchema schema = vectordbstandin::lastCollectionSchema();
        QCOMPARE(schema.Name(), std::string("screenshots"));
        QCOMPARE(schema.Description(), std::string("This collection stores vectorized data of screen captures"));
        QVERIFY(schema.EnableDynamicField());
        QCOMPARE(schema.ShardsNum(), 0);
        struct Expected
        {
            const char *name;
            int type;
            const char *description;
            bool primary;
            uint32_t maxLength;
            uint32_t dimension;
        };
        const Expected expected[] = {{"id", 21, "id field", true, 40, 0},
                                     {"vector", 101, "embedding field", false, 0, 1024},
                                     {"videoName", 21, "videoName field", false, 40, 0},
                                     {"frameIndexOfVideo", 4, "frameIndexOfVideo field", false, 0, 0},
                                     {"realTime", 5, "realTime field", false, 0, 0}};
        QCOMPARE(schema.Fields().size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            const VectorDB::FieldSchema &field = schema.Fields()[i];
            QCOMPARE(field.Name(), std::string(expected[i].name));
            QCOMPARE(int(field.FieldDataType()), expected[i].type);
            QCOMPARE(field.Description(), std::string(expected[i].description));
            QCOMPARE(field.IsPrimaryKey(), expected[i].primary);
            QVERIFY(!field.AutoID());
            QCOMPARE(field.MaxLength(), expected[i].maxLength);
            QCOMPARE(field.Dimension(), expected[i].dimension);
        }
        const VectorDB::IndexDesc index = vectordbstandin::lastIndexDesc();
        QCOMPARE(index.FieldName(), std::string("vector"));
        QCOMPARE(index.IndexName(), std::string("imageEmbedding"));
        QCOMPARE(index.IndexId(), 0L);
        QCOMPARE(int(index.GetIndexType()), 1);
        QCOMPARE(int(index.GetMetricType()), 3);

        // The collection exists now: a later start finds it and creates nothing.
        auto again = connectedStore();
        QVERIFY(again->isConnected());
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::CreateCollection), 1);
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::HasCollection), 2);
    }

    void testUnreachableServiceLeavesStoreUnconnectedAfterOnePause()
    {
        MessageRecorder messages;
        vectordbstandin::failNext(vectordbstandin::Call::Connect);
        auto store = std::make_unique<EmbeddingScreenshotDatabase>();
        QTRY_VERIFY(messages.contains(QtWarningMsg, "Failed to connect to milvus vector database."));
        QCOMPARE(m_pauses.load(), 1);
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Connect), 1);
        QCOMPARE(messages.countStartingWith(QtDebugMsg, "\"Failed to connect milvus server:\"   2   \"injected"), 1);
        QVERIFY(messages.contains(QtWarningMsg, "Failed to connect milvus server, retry 0 times"));
        QVERIFY(messages.contains(QtWarningMsg, "Failed to connect milvus server"));
        QVERIFY(!store->isConnected());

        messages.clear();
        QVERIFY(!store->saveScreenShotEmbedding(atCosine(1), frame(10)));
        QVERIFY(store->getVisualScreenShotData(query()).isEmpty());
        QCOMPARE(messages.count(QtWarningMsg, NOT_CONNECTED), 2);
        QVERIFY(!store->deleteVectorDatabase(0, 100));
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Delete), 0);
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Insert), 0);
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Search), 0);

        // The client is disconnected at the end all the same.
        store.reset();
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Disconnect), 1);
    }

    void testStartFailuresLeaveStoreUnconnected_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("no client") << int(vectordbstandin::Call::Create)
                                   << "Failed to create milvus vector database." << 0;
        QTest::newRow("collection cannot be created") << int(vectordbstandin::Call::CreateCollection)
                                                      << "Failed to connect to milvus vector database." << 1;
    }

    void testStartFailuresLeaveStoreUnconnected()
    {
        QFETCH(int, call);
        QFETCH(QString, message);
        QFETCH(int, disconnects);
        MessageRecorder messages;
        vectordbstandin::failNext(vectordbstandin::Call(call));
        auto store = std::make_unique<EmbeddingScreenshotDatabase>();
        QTRY_VERIFY(messages.contains(QtWarningMsg, message));
        QVERIFY(!store->isConnected());
        QVERIFY(!store->deleteVectorDatabase(0, 100));
        QCOMPARE(m_pauses.load(), 0);
        store.reset();
        QCOMPARE(vectordbstandin::callCount(vectordbstandin::Call::Disconnect), disconnects);
    }

    void testSearchesRacingInsertsSeeEveryCommittedFrame()
    {
        auto store = connectedStore();
        const QVector<float> embedding = atCosine(1);
        constexpr int FRAMES = 150;
        std::atomic<bool> done{false};
        std::atomic<int> failures{0};
        std::atomic<int> searches{0};
        std::atomic<int> committed{0};
        std::thread searcher([&] {
            int previous = 0;
            while (!done) {
                // Everything committed before the search started is found;
                // results never shrink.
                const int before = committed;
                const int found = store->getVisualScreenShotData(query()).size();
                if (found < before || found < previous)
                    ++failures;
                previous = found;
                ++searches;
            }
        });
        bool saved = true;
        for (int i = 0; i < FRAMES; ++i) {
            saved = saved && store->saveScreenShotEmbedding(embedding, frame(1000 + i));
            committed = i + 1;
        }
        QTRY_VERIFY(searches > 3);
        done = true;
        searcher.join();
        QVERIFY(saved);
        QCOMPARE(failures.load(), 0);
        QCOMPARE(store->getVisualScreenShotData(query()).size(), FRAMES);
    }

    void testFramesOutliveTheStoreThatSavedThem()
    {
        {
            auto writer = connectedStore();
            QVERIFY(writer->saveScreenShotEmbedding(atCosine(1), frame(10)));
            QVERIFY(writer->saveScreenShotEmbedding(atCosine(0.99f), frame(20)));
        }
        auto reader = connectedStore();
        QCOMPARE(realTimes(reader->getVisualScreenShotData(query())), (QList<qint64>{10, 20}));
    }

    void testStoreSurvivesWriterKilledMidWrite()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {CHILD_MODE, m_directory->path()});
        QVERIFY(child.waitForStarted());
        // The child prints each frame's time once its save has returned.
        QString output;
        auto lastSaved = [&] {
            output += QString::fromLatin1(child.readAllStandardOutput());
            const int end = output.lastIndexOf('\n');
            return end < 0 ? 0 : output.left(end).split('\n').last().toLongLong();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastSaved() >= 1100, 20000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const qint64 saved = lastSaved();

        auto store = connectedStore();
        QVERIFY(store->isConnected());
        QList<qint64> found = realTimes(store->getVisualScreenShotData(query()));
        std::sort(found.begin(), found.end());
        // Every save that returned is there, with no gap; the one in flight
        // may or may not be.
        QVERIFY(found.size() >= saved - 1000 + 1);
        QVERIFY(found.size() <= saved - 1000 + 2);
        for (int i = 0; i < found.size(); ++i)
            QCOMPARE(found[i], qint64(1000 + i));
        QVERIFY(store->saveScreenShotEmbedding(atCosine(1), frame(5000)));
        QCOMPARE(store->getVisualScreenShotData(query()).size(), found.size() + 1);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], CHILD_MODE) == 0)
        return writeUntilKilled(QString::fromLocal8Bit(argv[2]));
    TestEmbeddingScreenshotDatabase test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_embeddingscreenshotdatabase.moc"
