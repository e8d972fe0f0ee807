// The vector-database stand-in behaves as the service the vector store
// relies on: exact cosine top K, validation, range deletion, persistence.

#include "vectordb.h"
#include "vectordb_control.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace VectorDB;

namespace {

constexpr uint32_t DIMENSION = 4;

// A unit vector at cosine `c` to the x axis.
std::vector<float> atCosine(float c)
{
    return {c, std::sqrt(1 - c * c), 0, 0};
}

struct Row
{
    std::string id;
    std::vector<float> vector;
    std::string name;
    int64_t time;
};

std::vector<FieldDataPtr> columns(const std::vector<Row> &rows)
{
    auto ids = std::make_shared<VarCharFieldData>("id");
    auto vectors = std::make_shared<FloatVecFieldData>("vector");
    auto names = std::make_shared<VarCharFieldData>("name");
    auto times = std::make_shared<Int64FieldData>("time");
    for (const Row &row : rows) {
        ids->Add(row.id);
        vectors->Add(row.vector);
        names->Add(row.name);
        times->Add(row.time);
    }
    return {ids, vectors, names, times};
}

SearchArguments searchFor(const std::vector<float> &target, long topK)
{
    SearchArguments arguments;
    arguments.SetCollectionName("items");
    arguments.SetTopK(topK);
    arguments.AddOutputField("name");
    arguments.AddOutputField("time");
    arguments.AddTargetVector("vector", target);
    return arguments;
}

} // namespace

class TestVectorDbStandIn : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<Database> connectedClient()
    {
        std::shared_ptr<Database> client = Database::Create();
        const Status status = client->Connect(ConnectParam(m_directory->path().toStdString()));
        if (!status.IsOk())
            qWarning("connect failed: %s", status.Message().c_str());
        return client;
    }

    void createCollection(Database &client)
    {
        CollectionSchema schema("items", "test items");
        schema.AddField(FieldSchema("id", DataType::VARCHAR, "", true).WithMaxLength(8));
        schema.AddField(FieldSchema("vector", DataType::FLOAT_VECTOR).WithDimension(DIMENSION));
        schema.AddField(FieldSchema("name", DataType::VARCHAR).WithMaxLength(8));
        schema.AddField(FieldSchema("time", DataType::INT64));
        const Status status =
            client.CreateCollection(schema, IndexDesc("vector", "index", 0, IndexType::FLAT, MetricType::COSINE));
        QVERIFY2(status.IsOk(), status.Message().c_str());
    }

    void insert(Database &client, const std::vector<Row> &rows)
    {
        DmlResults results;
        const Status status = client.Insert("items", columns(rows), results);
        QVERIFY2(status.IsOk(), status.Message().c_str());
        QCOMPARE(results.IdArray().StrIDArray().size(), rows.size());
    }

    std::vector<std::string> searchIds(Database &client, const std::vector<float> &target, long topK,
                                       std::vector<float> *scores = nullptr)
    {
        SearchResults results;
        const Status status = client.Search(searchFor(target, topK), results, 0);
        if (!status.IsOk() || results.Results().size() != 1)
            return {"search failed: " + status.Message()};
        if (scores)
            *scores = results.Results()[0].Scores();
        return results.Results()[0].Ids().StrIDArray();
    }

    std::unique_ptr<QTemporaryDir> m_directory;

private Q_SLOTS:
    void init()
    {
        vectordbstandin::reset();
        m_directory = std::make_unique<QTemporaryDir>();
    }

    void testSearchReturnsTopKByCosineBestFirstTiesInInsertionOrder()
    {
        auto client = connectedClient();
        createCollection(*client);
        insert(*client, {{"far", atCosine(0.1f), "f", 1},
                         {"tieA", atCosine(0.8f), "a", 2},
                         {"best", atCosine(1.0f), "b", 3},
                         {"zero", {0, 0, 0, 0}, "z", 4},
                         {"tieB", atCosine(0.8f), "c", 5}});

        std::vector<float> scores;
        const std::vector<std::string> ids = searchIds(*client, {2, 0, 0, 0}, 4, &scores);
        QCOMPARE(ids, (std::vector<std::string>{"best", "tieA", "tieB", "far"}));
        QCOMPARE(scores.size(), size_t(4));
        QCOMPARE(scores[0], 1.0f);
        QVERIFY(std::abs(scores[1] - 0.8f) < 1e-6f);
        QCOMPARE(scores[1], scores[2]);

        // The zero vector scores 0 and so comes after 0.1.
        QCOMPARE(searchIds(*client, {1, 0, 0, 0}, 5).back(), std::string("zero"));

        SearchResults results;
        QVERIFY(client->Search(searchFor({1, 0, 0, 0}, 1), results, 0).IsOk());
        const auto names = std::dynamic_pointer_cast<VarCharFieldData>(results.Results()[0].OutputField("name"));
        const auto times = std::dynamic_pointer_cast<Int64FieldData>(results.Results()[0].OutputField("time"));
        QVERIFY(names && times);
        QCOMPARE(names->Data(), std::vector<std::string>{"b"});
        QCOMPARE(times->Data(), std::vector<int64_t>{3});
    }

    void testInvalidRequestsAreRefused_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("vector too short") << "short vector";
        QTest::newRow("string over its maximum length") << "long string";
        QTest::newRow("NaN in an inserted vector") << "nan insert";
        QTest::newRow("infinity in a search target") << "inf search";
        QTest::newRow("unknown collection") << "unknown collection";
        QTest::newRow("missing column") << "missing column";
        QTest::newRow("unknown output field") << "unknown output";
        QTest::newRow("target of wrong length") << "short target";
        QTest::newRow("delete with OR") << "expr:1 <= time || time <= 2";
        QTest::newRow("delete with two fields") << "expr:1 <= time && name <= 2";
        QTest::newRow("delete with a statement") << "expr:1 <= time && time <= 2; DROP TABLE items";
        QTest::newRow("delete on a text field") << "expr:1 <= name && name <= 2";
        QTest::newRow("delete beyond 64 bits") << "expr:0 <= time && time <= 99999999999999999999";
    }

    void testInvalidRequestsAreRefused()
    {
        QFETCH(QString, request);
        auto client = connectedClient();
        createCollection(*client);
        insert(*client, {{"keep", atCosine(1), "k", 1}});

        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        DmlResults dml;
        SearchResults results;
        Status status;
        if (request == "short vector")
            status = client->Insert("items", columns({{"x", {1, 0, 0}, "x", 1}}), dml);
        else if (request == "long string")
            status = client->Insert("items", columns({{"x", atCosine(1), "123456789", 1}}), dml);
        else if (request == "nan insert")
            status = client->Insert("items", columns({{"x", {nan, 0, 0, 0}, "x", 1}}), dml);
        else if (request == "inf search")
            status = client->Search(searchFor({inf, 0, 0, 0}, 3), results, 0);
        else if (request == "unknown collection")
            status = client->Insert("other", columns({{"x", atCosine(1), "x", 1}}), dml);
        else if (request == "missing column") {
            auto partial = columns({{"x", atCosine(1), "x", 1}});
            partial.pop_back();
            status = client->Insert("items", partial, dml);
        } else if (request == "unknown output") {
            SearchArguments arguments = searchFor({1, 0, 0, 0}, 3);
            arguments.AddOutputField("colour");
            status = client->Search(arguments, results, 0);
        } else if (request == "short target")
            status = client->Search(searchFor({1, 0}, 3), results, 0);
        else
            status = client->Delete("items", request.mid(5).toStdString(), dml);

        QVERIFY(!status.IsOk());
        QVERIFY(!status.Message().empty());
        // Nothing was changed.
        QCOMPARE(searchIds(*client, {1, 0, 0, 0}, 10), std::vector<std::string>{"keep"});
    }

    void testDeleteRemovesClosedRangeAndListsIds_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("as the vector store writes it") << "100 <= time && time <= 200";
        QTest::newRow("without spaces") << "100<=time&&time<=200";
        QTest::newRow("with extra whitespace") << "  100 <=\ttime  &&  time<= 200 ";
    }

    void testDeleteRemovesClosedRangeAndListsIds()
    {
        QFETCH(QString, expression);
        auto client = connectedClient();
        createCollection(*client);
        insert(*client, {{"t99", atCosine(1), "a", 99},
                         {"t100", atCosine(1), "b", 100},
                         {"t150", atCosine(1), "c", 150},
                         {"t200", atCosine(1), "d", 200},
                         {"t201", atCosine(1), "e", 201}});
        DmlResults results;
        QVERIFY(client->Delete("items", expression.toStdString(), results).IsOk());
        std::vector<std::string> removed = results.IdArray().StrIDArray();
        std::sort(removed.begin(), removed.end());
        QCOMPARE(removed, (std::vector<std::string>{"t100", "t150", "t200"}));
        QCOMPARE(searchIds(*client, {1, 0, 0, 0}, 10), (std::vector<std::string>{"t99", "t201"}));
    }

    void testRowsOutliveTheClientThatWroteThem()
    {
        {
            auto writer = connectedClient();
            createCollection(*writer);
            insert(*writer, {{"kept", atCosine(1), "k", 7}});
            QVERIFY(writer->Disconnect().IsOk());
        }
        auto reader = connectedClient();
        bool has = false;
        QVERIFY(reader->HasCollection("items", has).IsOk());
        QVERIFY(has);
        QCOMPARE(searchIds(*reader, {1, 0, 0, 0}, 10), std::vector<std::string>{"kept"});

        // A second collection of the same name is refused.
        CollectionSchema schema("items");
        schema.AddField(FieldSchema("id", DataType::INT64, "", true));
        schema.AddField(FieldSchema("vector", DataType::FLOAT_VECTOR).WithDimension(DIMENSION));
        QVERIFY(!reader->CreateCollection(schema, IndexDesc("vector", "i", 0, IndexType::FLAT, MetricType::COSINE))
                     .IsOk());
    }

    void testUnconnectedClientRefusesEveryCall()
    {
        auto client = Database::Create();
        bool has = true;
        QVERIFY(!client->HasCollection("items", has).IsOk());
        QVERIFY(!has);
        DmlResults dml;
        QVERIFY(!client->Insert("items", columns({{"x", atCosine(1), "x", 1}}), dml).IsOk());
        SearchResults results;
        QVERIFY(!client->Search(searchFor({1, 0, 0, 0}, 1), results, 0).IsOk());

        auto connected = connectedClient();
        createCollection(*connected);
        QVERIFY(connected->Disconnect().IsOk());
        QCOMPARE(connected->Search(searchFor({1, 0, 0, 0}, 1), results, 0).Code(), int(StatusCode::NOT_CONNECTED));
    }

    void testDefaultDirectoryIsInTheUserDataDirectory()
    {
        QCOMPARE(QString::fromStdString(vectordbstandin::defaultDirectory()),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + "/tavex-ai-lumentrac/vector-store");
        vectordbstandin::setDefaultDirectory(m_directory->path().toStdString());
        auto client = Database::Create();
        QVERIFY(client->Connect(ConnectParam()).IsOk());
        QVERIFY(QFile::exists(m_directory->path() + "/vectors.db"));
    }

    // The store holds an embedding of every screen: under the usual umask a
    // new store is the owner's alone, and one that an earlier version left
    // open to others is closed to them when it is opened again.
    void testStoreIsPrivateToItsOwner()
    {
        const auto modeOf = [](const QString &path) {
            struct stat info;
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };
        const mode_t saved = ::umask(022);
        const QString parent = m_directory->path() + "/tavex-ai-lumentrac";
        const QString directory = parent + "/vector-store";
        auto client = Database::Create();
        QVERIFY(client->Connect(ConnectParam(directory.toStdString())).IsOk());
        createCollection(*client);
        for (const QString &path : {parent, directory})
            QCOMPARE(modeOf(path), 0700);
        for (const char *file : {"/vectors.db", "/vectors.db-wal", "/vectors.db-shm"})
            QCOMPARE(modeOf(directory + file), 0600);
        QVERIFY(client->Disconnect().IsOk());

        for (const QString &path : {directory, directory + "/vectors.db"})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), path == directory ? 0755 : 0644) == 0);
        auto again = Database::Create();
        QVERIFY(again->Connect(ConnectParam(directory.toStdString())).IsOk());
        bool has = false;
        QVERIFY(again->HasCollection("items", has).IsOk());
        QVERIFY(has);
        QCOMPARE(modeOf(directory), 0700);
        QCOMPARE(modeOf(directory + "/vectors.db"), 0600);
        ::umask(saved);
    }
};

QTEST_GUILESS_MAIN(TestVectorDbStandIn)
#include "tst_vectordbstandin.moc"
