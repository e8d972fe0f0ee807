#include "embeddingscreenshotdatabase.h"

#include "aiabilityprovider.h"
#include "disksync.h"
#include "filereplacement.h"
#include "privatestorage.h"
#include "retrypause.h"
#include "uniquefd.h"
#include "vectordb.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <fcntl.h>

namespace {

constexpr unsigned int VECTOR_DB_CONNECT_ATTEMPTS = 1;
constexpr long DEFAULT_SEARCH_TOP_K = 5000;
// The score filter keeps the hits within a narrow window below the best
// one; the window is wider when the best hit is a confident match. The
// thresholds belong to the image model's score scale. The pivot and the
// floor are compared in double precision, the window in single precision:
// that decides the hits that lie exactly on an edge.
constexpr double SCORE_PIVOT = 0.56;
constexpr float SCORE_WINDOW_HIGH = 0.037f;
constexpr float SCORE_WINDOW_LOW = 0.026f;
constexpr double SCORE_FLOOR = 0.46;

const char VIDEO_NAME_FIELD[] = "videoName";
const char FRAME_INDEX_FIELD[] = "frameIndexOfVideo";
const char REAL_TIME_FIELD[] = "realTime";
const char VECTOR_FIELD[] = "vector";
// Braced UUIDs have 38 characters; segment names 23.
constexpr uint32_t STRING_FIELD_MAX_LENGTH = 40;

const char NOT_CONNECTED_WARNING[] = "向量数据库连接失败，无法保存数据";

bool checkStatus(std::string const &prefix, VectorDB::Status const &status)
{
    if (status.IsOk())
        return true;
    qDebug() << QString::fromStdString(prefix) << " " << status.Code() << " "
             << QString::fromStdString(status.Message());
    return false;
}

template<typename Column>
std::shared_ptr<Column> outputColumn(VectorDB::SingleResult const &result, const char *name)
{
    return std::dynamic_pointer_cast<Column>(result.OutputField(name));
}

} // namespace

EmbeddingScreenshotDatabase::EmbeddingScreenshotDatabase(const QString &pendingDeletionsPath)
    : aiAbilityProvider(AIAbilityProvider::getInstance())
    , collectionName("screenshots")
    , pendingDeletionsPath(pendingDeletionsPath)
{
    connectThread = std::thread(&EmbeddingScreenshotDatabase::init, this);
}

EmbeddingScreenshotDatabase::~EmbeddingScreenshotDatabase()
{
    if (connectThread.joinable())
        connectThread.join();
    if (database) {
        // Also when the connection never succeeded: the client may hold a
        // half-made one.
        checkStatus("Failed to disconnect milvus server:", database->Disconnect());
        database.reset();
    }
}

void EmbeddingScreenshotDatabase::init()
{
    database = VectorDB::Database::Create();
    if (!database) {
        qWarning() << "Failed to create milvus vector database.";
        connected = false;
        return;
    }
    if (connectEmbeddingDatabaseWithRetry(VECTOR_DB_CONNECT_ATTEMPTS)) {
        const std::lock_guard<std::mutex> lock(pendingMutex);
        carryOutQueuedDeletions();
        connected = true;
    } else {
        qWarning() << "Failed to connect to milvus vector database.";
        connected = false;
    }
}

bool EmbeddingScreenshotDatabase::connectEmbeddingDatabaseWithRetry(unsigned int attempts)
{
    for (unsigned int attempt = 0; attempt < attempts; ++attempt) {
        if (checkStatus("Failed to connect milvus server:", database->Connect(VectorDB::ConnectParam()))) {
            if (hasCollection(collectionName))
                return true;

            VectorDB::CollectionSchema schema(collectionName, "This collection stores vectorized data of screen captures",
                                              true, 0);
            schema.AddField(
                VectorDB::FieldSchema("id", VectorDB::DataType::VARCHAR, "id field", true, false)
                    .WithMaxLength(STRING_FIELD_MAX_LENGTH));
            schema.AddField(VectorDB::FieldSchema(VECTOR_FIELD, VectorDB::DataType::FLOAT_VECTOR, "embedding field",
                                                  false, false)
                                .WithDimension(EMBEDDING_DIMENSION));
            schema.AddField(VectorDB::FieldSchema(VIDEO_NAME_FIELD, VectorDB::DataType::VARCHAR, "videoName field",
                                                  false, false)
                                .WithMaxLength(STRING_FIELD_MAX_LENGTH));
            schema.AddField(VectorDB::FieldSchema(FRAME_INDEX_FIELD, VectorDB::DataType::INT32,
                                                  "frameIndexOfVideo field", false, false));
            schema.AddField(
                VectorDB::FieldSchema(REAL_TIME_FIELD, VectorDB::DataType::INT64, "realTime field", false, false));
            const VectorDB::IndexDesc index(VECTOR_FIELD, "imageEmbedding", 0, VectorDB::IndexType::FLAT,
                                            VectorDB::MetricType::COSINE);
            return checkStatus("Failed to create collection:", database->CreateCollection(schema, index));
        }
        qWarning() << "Failed to connect milvus server, retry" << attempt << "times";
        pauseAfterFailedAttempt();
    }
    qWarning() << "Failed to connect milvus server";
    return false;
}

bool EmbeddingScreenshotDatabase::hasCollection(std::string const &name)
{
    // A failing call counts as a missing collection; creating it then tells.
    bool has = false;
    return database->HasCollection(name, has).IsOk() && has;
}

bool EmbeddingScreenshotDatabase::saveScreenShotEmbedding(QVector<float> embedding, ScreenShotData frame)
{
    if (!connected) {
        qWarning() << NOT_CONNECTED_WARNING;
        return false;
    }
    if (embedding.isEmpty()) {
        qWarning() << "EmbeddingDatabase empty embedding data, will not save to database.";
        return false;
    }
    const std::string id = QUuid::createUuid().toString(QUuid::WithBraces).toUtf8().toStdString();
    const std::vector<VectorDB::FieldDataPtr> columns = {
        std::make_shared<VectorDB::VarCharFieldData>("id", std::vector<std::string>{id}),
        std::make_shared<VectorDB::FloatVecFieldData>(
            VECTOR_FIELD, std::vector<std::vector<float>>{std::vector<float>(embedding.cbegin(), embedding.cend())}),
        std::make_shared<VectorDB::VarCharFieldData>(VIDEO_NAME_FIELD,
                                                     std::vector<std::string>{frame.videoName.toStdString()}),
        std::make_shared<VectorDB::Int32FieldData>(
            FRAME_INDEX_FIELD, std::vector<int32_t>{static_cast<int32_t>(frame.frameIndexOfVideo)}),
        std::make_shared<VectorDB::Int64FieldData>(REAL_TIME_FIELD,
                                                   std::vector<int64_t>{static_cast<int64_t>(frame.realTime)}),
    };
    VectorDB::DmlResults results;
    if (!checkStatus("Failed to insert:", database->Insert(collectionName, columns, results)))
        return false;
    qDebug() << "Successfully insert " << results.IdArray().StrIDArray().size() << " rows.";
    return true;
}

bool EmbeddingScreenshotDatabase::deleteVectorDatabase(long const &start, long const &end)
{
    {
        const std::lock_guard<std::mutex> lock(pendingMutex);
        if (!connected)
            return queueDeletion(start, end);
    }
    if (deleteFromService(start, end))
        return true;
    const std::lock_guard<std::mutex> lock(pendingMutex);
    queueDeletion(start, end);
    return false;
}

bool EmbeddingScreenshotDatabase::deleteFromService(long start, long end)
{
    // Both ends inclusive.
    const std::string expression =
        std::to_string(start) + " <= " + REAL_TIME_FIELD + " && " + REAL_TIME_FIELD + " <= " + std::to_string(end);
    VectorDB::DmlResults results;
    if (!checkStatus("Failed to delete data from milvus vector database",
                     database->Delete(collectionName, expression, results)))
        return false;
    qDebug() << "Successfully Delete " << results.IdArray().StrIDArray().size() << " rows.";
    return true;
}

namespace {

// The queue file: one deletion per line, "start end" in decimal Unix seconds.
QVector<QPair<long, long>> readQueuedDeletions(const QString &path)
{
    QVector<QPair<long, long>> spans;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return spans;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        bool startOk = false;
        bool endOk = false;
        const long start = fields.size() == 2 ? fields.at(0).toLong(&startOk) : 0;
        const long end = fields.size() == 2 ? fields.at(1).toLong(&endOk) : 0;
        if (startOk && endOk && start >= 0 && start <= end)
            spans.append({start, end});
        else
            qWarning() << "Ignoring a malformed queued vector deletion in" << path;
    }
    return spans;
}

// Sorted, with spans that overlap or touch joined: the same seconds go in
// fewer Delete calls, and the file stays as short as the gaps between the
// deletions make it. Two spans with a second between them stay apart.
QVector<QPair<long, long>> mergedSpans(QVector<QPair<long, long>> spans)
{
    std::sort(spans.begin(), spans.end());
    QVector<QPair<long, long>> merged;
    for (const auto &span : spans) {
        // start >= 0, so start - 1 cannot overflow where end + 1 could.
        if (!merged.isEmpty() && span.first - 1 <= merged.last().second)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    return merged;
}

// The new list is written to a sibling created 0600 and put in the file's
// place: a crash or a power cut leaves the old list or the new one, never an
// empty one, and the deletions of the history are never readable by others,
// not even for a moment. A list in place whose directory could not be
// synced is kept: there is nothing better to keep. An emptied list is
// unlinked and its directory synced as well: a removal that a power cut
// takes back replays the old list at the next start, over vectors stored
// since.
bool writeQueuedDeletions(const QString &path, const QVector<QPair<long, long>> &spans)
{
    if (spans.isEmpty()) {
        if (!QFile::exists(path))
            return true;
        return QFile::remove(path) && syncDirectoryToDisk(QFileInfo(path).absolutePath());
    }
    QByteArray text;
    for (const auto &span : spans)
        text += QByteArray::number(qint64(span.first)) + ' ' + QByteArray::number(qint64(span.second)) + '\n';
    const QString next = path + QStringLiteral(".new");
    bool written = false;
    {
        const UniqueFd fd(openPrivateFile(next, O_WRONLY | O_TRUNC));
        QFile file;
        written = fd.isValid() && file.open(fd.get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
                  && file.write(text) == text.size() && file.flush();
    }
    if (written && replaceFile(next, path) != FileReplacement::Outcome::NotReplaced)
        return true;
    QFile::remove(next);
    return false;
}

} // namespace

bool EmbeddingScreenshotDatabase::queueDeletion(long start, long end)
{
    if (pendingDeletionsPath.isEmpty())
        return false;
    QVector<QPair<long, long>> spans = readQueuedDeletions(pendingDeletionsPath);
    spans.append({start, end});
    if (!writeQueuedDeletions(pendingDeletionsPath, mergedSpans(spans))) {
        qWarning() << "Cannot keep the vector deletion for later in" << pendingDeletionsPath;
        return false;
    }
    qDebug() << "Vector deletion kept until the store connects:" << start << end;
    return true;
}

void EmbeddingScreenshotDatabase::carryOutQueuedDeletions()
{
    if (pendingDeletionsPath.isEmpty())
        return;
    QVector<QPair<long, long>> left;
    // Merged here too: a list written one line per deletion by an earlier
    // version is carried out in as few calls.
    for (const auto &span : mergedSpans(readQueuedDeletions(pendingDeletionsPath))) {
        if (!deleteFromService(span.first, span.second))
            left.append(span);
    }
    if (!writeQueuedDeletions(pendingDeletionsPath, left))
        qWarning() << "Cannot update the queued vector deletions in" << pendingDeletionsPath;
}

QVector<float> EmbeddingScreenshotDatabase::embeddingText(QString const &text) const
{
    return aiAbilityProvider->embeddingText(text);
}

QVector<ScreenShotData> EmbeddingScreenshotDatabase::getVisualScreenShotData(SearchQuery const &query) const
{
    return keepScoreWindow(searchNearest(query));
}

QVector<EmbeddingScreenshotDatabase::ScoredFrame> EmbeddingScreenshotDatabase::searchNearest(SearchQuery const &query) const
{
    QVector<ScoredFrame> hits;
    if (!connected) {
        qWarning() << NOT_CONNECTED_WARNING;
        return hits;
    }
    const QVector<float> target = embeddingText(query.keyword);

    VectorDB::SearchArguments arguments;
    arguments.SetCollectionName(collectionName);
    arguments.SetTopK(query.count != 0 ? static_cast<long>(query.count) : DEFAULT_SEARCH_TOP_K);
    arguments.AddOutputField(VIDEO_NAME_FIELD);
    arguments.AddOutputField(FRAME_INDEX_FIELD);
    arguments.AddOutputField(REAL_TIME_FIELD);
    arguments.SetGuaranteeTimestamp(0);
    arguments.AddTargetVector(VECTOR_FIELD, std::vector<float>(target.cbegin(), target.cend()));
    VectorDB::SearchResults results;
    if (!checkStatus("Failed to search:", database->Search(arguments, results, 0)))
        return hits;

    for (VectorDB::SingleResult const &result : results.Results()) {
        const size_t count = result.Ids().StrIDArray().size();
        const auto names = outputColumn<VectorDB::VarCharFieldData>(result, VIDEO_NAME_FIELD);
        const auto indexes = outputColumn<VectorDB::Int32FieldData>(result, FRAME_INDEX_FIELD);
        const auto times = outputColumn<VectorDB::Int64FieldData>(result, REAL_TIME_FIELD);
        if (result.Scores().empty() || result.Scores().size() != count || !names || names->Count() < count
            || !indexes || indexes->Count() < count || !times || times->Count() < count) {
            qDebug() << "Illegal result!";
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            ScoredFrame hit;
            hit.frame.videoName = QString::fromStdString(names->Data()[i]);
            hit.frame.frameIndexOfVideo = static_cast<uint>(indexes->Data()[i]);
            hit.frame.realTime = times->Data()[i];
            hit.score = result.Scores()[i];
            hits.append(hit);
        }
    }
    return hits;
}

bool EmbeddingScreenshotDatabase::isAboveScoreFloor(float score)
{
    return !(static_cast<double>(score) < SCORE_FLOOR);
}

QVector<ScreenShotData> EmbeddingScreenshotDatabase::keepScoreWindow(QVector<ScoredFrame> const &hits)
{
    // Every score is measured from the best one: the first.
    QVector<ScreenShotData> kept;
    if (hits.isEmpty())
        return kept;
    const float best = hits.first().score;
    const float window = static_cast<double>(best) > SCORE_PIVOT ? SCORE_WINDOW_HIGH : SCORE_WINDOW_LOW;
    for (const ScoredFrame &hit : hits) {
        const float difference = best - hit.score;
        if (difference > window || !isAboveScoreFloor(hit.score))
            continue;
        kept.append(hit.frame);
    }
    return kept;
}
