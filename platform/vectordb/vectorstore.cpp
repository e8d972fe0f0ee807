#include "vectorstore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <regex>

using VectorDB::CollectionSchema;
using VectorDB::DataType;
using VectorDB::FieldDataPtr;
using VectorDB::FieldSchema;
using VectorDB::IndexDesc;
using VectorDB::Status;
using VectorDB::StatusCode;

namespace vectordbstandin {

void CloseConnection::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

namespace {

constexpr size_t MAX_NAME_LENGTH = 255;
constexpr uint32_t MAX_VARCHAR_LENGTH = 65535;
constexpr uint32_t MAX_DIMENSION = 8192;
// Writers wait this long for another writer of the same directory (a second
// client or process); readers never wait in WAL mode.
constexpr int BUSY_TIMEOUT_MS = 10000;

const char STORE_FILE[] = "/vectors.db";

struct FinalizeStatement
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Status storageError(sqlite3 *db, const std::string &what)
{
    return Status(StatusCode::STORAGE_ERROR, what + ": " + sqlite3_errmsg(db));
}

// The store holds an embedding of every screen the owner saw: its
// directory and files are the owner's alone whatever the umask. Missing
// directories are created so; a store left with wider modes by an earlier
// version is tightened when it is opened. SQLite gives the WAL and
// shared-memory files the mode of the database.
bool removeOthersAccess(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    return (info.st_mode & 077) == 0 || ::fchmod(fd, info.st_mode & 07700) == 0;
}

Status makePrivateStoreDirectory(const std::string &directory)
{
    for (size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
        const std::string prefix = directory.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return Status(StatusCode::STORAGE_ERROR, "cannot create " + prefix + ": " + std::strerror(errno));
        if (end == std::string::npos)
            break;
    }
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Status(StatusCode::STORAGE_ERROR, "cannot open " + directory + ": " + std::strerror(errno));
    removeOthersAccess(fd);
    ::close(fd);
    return Status::OK();
}

// The database is created 0600 before SQLite opens it; its WAL and
// shared-memory files, when an earlier run left them, lose the wider modes.
void makePrivateStoreFiles(const std::string &path)
{
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const int create = suffix[0] == '\0' ? O_CREAT : 0;
        const int fd = ::open((path + suffix).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | create, 0600);
        if (fd < 0)
            continue;
        removeOthersAccess(fd);
        ::close(fd);
    }
}

Status invalid(const std::string &message)
{
    return Status(StatusCode::INVALID_ARGUMENT, message);
}

// NaN or infinity would make every distance to the vector meaningless.
bool allFinite(const std::vector<float> &vector)
{
    return std::all_of(vector.begin(), vector.end(), [](float value) { return std::isfinite(value); });
}

Status execute(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return Status::OK();
    Status status(StatusCode::STORAGE_ERROR, error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return status;
}

Status prepare(sqlite3 *db, const std::string &sql, Statement &statement)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return storageError(db, "prepare failed");
    statement.reset(raw);
    return Status::OK();
}

// Rolls back unless committed, so every early return leaves no transaction.
class Transaction
{
public:
    Transaction(sqlite3 *db, const char *begin)
        : m_db(db)
    {
        m_status = execute(db, begin);
        m_open = m_status.IsOk();
    }
    ~Transaction()
    {
        if (m_open)
            execute(m_db, "ROLLBACK");
    }
    const Status &status() const { return m_status; }
    Status commit()
    {
        m_open = false;
        return execute(m_db, "COMMIT");
    }

private:
    sqlite3 *m_db;
    Status m_status;
    bool m_open = false;
};

std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return std::string(value ? value : "");
}

// The primary keys of the rows a call touched, read from a result column.
class KeyList
{
public:
    explicit KeyList(DataType keyType)
        : m_strings(keyType == DataType::VARCHAR)
    {
    }
    void add(sqlite3_stmt *statement, int column)
    {
        if (m_strings)
            m_stringIds.push_back(columnText(statement, column));
        else
            m_intIds.push_back(sqlite3_column_int64(statement, column));
    }
    VectorDB::IDArray take()
    {
        return m_strings ? VectorDB::IDArray(std::move(m_stringIds)) : VectorDB::IDArray(std::move(m_intIds));
    }

private:
    bool m_strings;
    std::vector<int64_t> m_intIds;
    std::vector<std::string> m_stringIds;
};

bool isValidName(const std::string &name)
{
    static const std::regex pattern("[A-Za-z_][A-Za-z0-9_]*");
    return !name.empty() && name.size() <= MAX_NAME_LENGTH && std::regex_match(name, pattern);
}

bool isInteger(DataType type)
{
    return type == DataType::INT32 || type == DataType::INT64;
}

std::string columnName(size_t field)
{
    return "f" + std::to_string(field);
}

// A collection as stored: its schema and where its rows live.
struct Collection
{
    std::string table;
    CollectionSchema schema;
    size_t primaryField = 0;
    size_t vectorField = 0;

    const FieldSchema &field(size_t i) const { return schema.Fields()[i]; }
    // Index into the fields, or -1.
    int fieldIndex(const std::string &name) const
    {
        const auto &fields = schema.Fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].Name() == name)
                return static_cast<int>(i);
        }
        return -1;
    }
};

Status loadCollection(sqlite3 *db, const std::string &name, Collection &collection)
{
    Statement statement;
    Status status = prepare(db, "SELECT id, description, dynamic_field, shards FROM collections WHERE name = ?",
                            statement);
    if (!status.IsOk())
        return status;
    sqlite3_bind_text(statement.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int found = sqlite3_step(statement.get());
    if (found == SQLITE_DONE)
        return Status(StatusCode::COLLECTION_NOT_FOUND, "collection not found: " + name);
    if (found != SQLITE_ROW)
        return storageError(db, "reading collection failed");
    const sqlite3_int64 id = sqlite3_column_int64(statement.get(), 0);
    collection.schema = CollectionSchema(name, columnText(statement.get(), 1),
                                         sqlite3_column_int(statement.get(), 2) != 0,
                                         sqlite3_column_int(statement.get(), 3));
    collection.table = "rows_" + std::to_string(id);

    status = prepare(db,
                     "SELECT name, type, description, primary_key, auto_id, max_length, dimension FROM fields "
                     "WHERE collection_id = ? ORDER BY position",
                     statement);
    if (!status.IsOk())
        return status;
    sqlite3_bind_int64(statement.get(), 1, id);
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        sqlite3_stmt *row = statement.get();
        FieldSchema field(columnText(row, 0), static_cast<DataType>(sqlite3_column_int(row, 1)), columnText(row, 2),
                          sqlite3_column_int(row, 3) != 0, sqlite3_column_int(row, 4) != 0);
        field.WithMaxLength(static_cast<uint32_t>(sqlite3_column_int64(row, 5)));
        field.WithDimension(static_cast<uint32_t>(sqlite3_column_int64(row, 6)));
        if (field.IsPrimaryKey())
            collection.primaryField = collection.schema.Fields().size();
        if (field.FieldDataType() == DataType::FLOAT_VECTOR)
            collection.vectorField = collection.schema.Fields().size();
        collection.schema.AddField(field);
    }
    if (step != SQLITE_DONE)
        return storageError(db, "reading fields failed");
    return Status::OK();
}

Status validateSchema(const CollectionSchema &schema, const IndexDesc &index)
{
    if (!isValidName(schema.Name()))
        return invalid("invalid collection name: " + schema.Name());
    if (schema.ShardsNum() < 0 || schema.ShardsNum() > 16)
        return invalid("invalid shard number");
    int primaryKeys = 0;
    int vectors = 0;
    for (const FieldSchema &field : schema.Fields()) {
        if (!isValidName(field.Name()))
            return invalid("invalid field name: " + field.Name());
        if (field.AutoID())
            return Status(StatusCode::NOT_SUPPORTED, "automatic ids are not supported");
        switch (field.FieldDataType()) {
        case DataType::INT32:
        case DataType::INT64:
            break;
        case DataType::VARCHAR:
            if (field.MaxLength() < 1 || field.MaxLength() > MAX_VARCHAR_LENGTH)
                return invalid("invalid maximum length of field " + field.Name());
            break;
        case DataType::FLOAT_VECTOR:
            if (field.Dimension() < 1 || field.Dimension() > MAX_DIMENSION)
                return invalid("invalid dimension of field " + field.Name());
            ++vectors;
            break;
        default:
            return Status(StatusCode::NOT_SUPPORTED, "unsupported type of field " + field.Name());
        }
        if (field.IsPrimaryKey()) {
            if (field.FieldDataType() != DataType::INT64 && field.FieldDataType() != DataType::VARCHAR)
                return invalid("primary key must be INT64 or VARCHAR");
            ++primaryKeys;
        }
    }
    if (primaryKeys != 1)
        return invalid("a collection needs exactly one primary key");
    if (vectors != 1)
        return invalid("a collection needs exactly one vector field");
    const auto &fields = schema.Fields();
    const auto indexed = std::find_if(fields.begin(), fields.end(),
                                      [&](const FieldSchema &field) { return field.Name() == index.FieldName(); });
    if (indexed == fields.end() || indexed->FieldDataType() != DataType::FLOAT_VECTOR)
        return invalid("the index must be on the vector field");
    if (index.GetIndexType() != VectorDB::IndexType::FLAT || index.GetMetricType() != VectorDB::MetricType::COSINE)
        return Status(StatusCode::NOT_SUPPORTED, "only FLAT indexes with COSINE metric are supported");
    return Status::OK();
}

template<typename Data>
const Data *columnOf(const VectorDB::Field *field)
{
    return dynamic_cast<const Data *>(field);
}

// Lines the given columns up with the schema's fields and checks every value.
Status validateRows(const Collection &collection, const std::vector<FieldDataPtr> &fields,
                    std::vector<const VectorDB::Field *> &ordered, size_t &rows)
{
    const size_t fieldCount = collection.schema.Fields().size();
    ordered.assign(fieldCount, nullptr);
    for (const FieldDataPtr &column : fields) {
        if (!column)
            return invalid("null column");
        const int index = collection.fieldIndex(column->Name());
        if (index < 0)
            return invalid("unknown field: " + column->Name());
        if (ordered[index])
            return invalid("field given twice: " + column->Name());
        if (column->Type() != collection.field(index).FieldDataType())
            return invalid("wrong type for field " + column->Name());
        ordered[index] = column.get();
    }
    rows = 0;
    for (size_t i = 0; i < fieldCount; ++i) {
        const FieldSchema &schema = collection.field(i);
        if (!ordered[i])
            return invalid("missing field: " + schema.Name());
        if (i == 0)
            rows = ordered[i]->Count();
        else if (ordered[i]->Count() != rows)
            return invalid("columns differ in row count");
    }
    if (rows == 0)
        return invalid("no rows");
    for (size_t i = 0; i < fieldCount; ++i) {
        const FieldSchema &schema = collection.field(i);
        const VectorDB::Field *holder = ordered[i];
        switch (schema.FieldDataType()) {
        case DataType::INT32:
            if (!columnOf<VectorDB::Int32FieldData>(holder))
                return invalid("malformed column " + schema.Name());
            break;
        case DataType::INT64:
            if (!columnOf<VectorDB::Int64FieldData>(holder))
                return invalid("malformed column " + schema.Name());
            break;
        case DataType::VARCHAR: {
            const auto *column = columnOf<VectorDB::VarCharFieldData>(holder);
            if (!column)
                return invalid("malformed column " + schema.Name());
            for (const std::string &value : column->Data()) {
                if (value.size() > schema.MaxLength())
                    return invalid("value longer than " + std::to_string(schema.MaxLength()) + " bytes in field "
                                   + schema.Name());
            }
            break;
        }
        case DataType::FLOAT_VECTOR: {
            const auto *column = columnOf<VectorDB::FloatVecFieldData>(holder);
            if (!column)
                return invalid("malformed column " + schema.Name());
            for (const std::vector<float> &vector : column->Data()) {
                if (vector.size() != schema.Dimension())
                    return invalid("vector of " + std::to_string(vector.size()) + " floats, field " + schema.Name()
                                   + " has dimension " + std::to_string(schema.Dimension()));
                if (!allFinite(vector))
                    return invalid("non-finite value in a vector");
            }
            break;
        }
        default:
            return invalid("unsupported field type");
        }
    }
    return Status::OK();
}

double normOf(const float *values, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(values[i]) * values[i];
    return std::sqrt(sum);
}

typedef float Float8 __attribute__((vector_size(32)));

// The vector return of load8 is always inlined and never crosses a call,
// so GCC's note that it would change the ABI without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight floats from any address (the stored bytes need not be aligned for
// floats).
__attribute__((always_inline)) inline Float8 load8(const void *address)
{
    Float8 value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

// Four independent running sums of eight lanes keep the vector units busy
// (AVX2 and FMA on processors that have them).
__attribute__((target_clones("arch=x86-64-v3", "default")))
float dotProduct(const float *query, const unsigned char *stored, size_t count)
{
    Float8 s0 = {}, s1 = {}, s2 = {}, s3 = {};
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        s0 += load8(query + i) * load8(stored + 4 * i);
        s1 += load8(query + i + 8) * load8(stored + 4 * (i + 8));
        s2 += load8(query + i + 16) * load8(stored + 4 * (i + 16));
        s3 += load8(query + i + 24) * load8(stored + 4 * (i + 24));
    }
    const Float8 sums = (s0 + s1) + (s2 + s3);
    float total = 0;
    for (int lane = 0; lane < 8; ++lane)
        total += sums[lane];
    for (; i < count; ++i) {
        float value;
        std::memcpy(&value, stored + i * sizeof(float), sizeof value);
        total += query[i] * value;
    }
    return total;
}

#pragma GCC diagnostic pop

double preciseDotProduct(const float *query, const unsigned char *stored, size_t count)
{
    double total = 0;
    for (size_t i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, stored + i * sizeof(float), sizeof value);
        total += double(query[i]) * value;
    }
    return total;
}

float cosine(const std::vector<float> &query, double queryNorm, const unsigned char *stored, double storedNorm)
{
    if (queryNorm == 0 || storedNorm == 0)
        return 0;
    float dot = dotProduct(query.data(), stored, query.size());
    // Large finite values can overflow single precision on the way.
    if (!std::isfinite(dot))
        return float(preciseDotProduct(query.data(), stored, query.size()) / (queryNorm * storedNorm));
    return float(double(dot) / (queryNorm * storedNorm));
}

struct Hit
{
    float score;
    sqlite3_int64 sequence;
};

// Better: higher score; on equal scores the earlier insert.
bool better(const Hit &a, const Hit &b)
{
    return a.score > b.score || (a.score == b.score && a.sequence < b.sequence);
}

bool parseInteger(const std::string &text, int64_t &value)
{
    errno = 0;
    char *end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || end == text.c_str() || *end != '\0')
        return false;
    value = parsed;
    return true;
}

} // namespace

class VectorStore::ReaderLease
{
public:
    ReaderLease(VectorStore &store, Status &status)
        : m_store(store)
    {
        {
            std::lock_guard<std::mutex> lock(store.m_readersMutex);
            if (!store.m_idleReaders.empty()) {
                m_db = std::move(store.m_idleReaders.back());
                store.m_idleReaders.pop_back();
                return;
            }
        }
        sqlite3 *raw = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        const int opened = sqlite3_open_v2(store.m_path.c_str(), &raw, flags, nullptr);
        m_db.reset(raw);
        if (opened != SQLITE_OK) {
            status = storageError(raw, "opening a reader failed");
            m_db.reset();
            return;
        }
        sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
        // SQLite caps the request at its compile-time maximum (2 GiB here).
        status = execute(raw, "PRAGMA mmap_size = 1099511627776; PRAGMA query_only = 1;");
        if (!status.IsOk())
            m_db.reset();
    }
    ~ReaderLease()
    {
        if (!m_db)
            return;
        std::lock_guard<std::mutex> lock(m_store.m_readersMutex);
        m_store.m_idleReaders.push_back(std::move(m_db));
    }
    sqlite3 *get() const { return m_db.get(); }

private:
    VectorStore &m_store;
    ConnectionHandle m_db;
};

// The writer's lock and an immediate transaction on the writer connection,
// with the collection loaded.
class VectorStore::WriteScope
{
public:
    WriteScope(VectorStore &store, const std::string &collectionName)
        : m_lock(store.m_writerMutex)
        , m_db(store.m_writer.get())
        , m_transaction(m_db, "BEGIN IMMEDIATE")
    {
        m_status = m_transaction.status();
        if (m_status.IsOk())
            m_status = loadCollection(m_db, collectionName, m_collection);
    }
    const Status &status() const { return m_status; }
    sqlite3 *db() const { return m_db; }
    const Collection &collection() const { return m_collection; }
    Status commit() { return m_transaction.commit(); }
    // Ends a row change: finalizes its statement (a statement still open
    // would keep the transaction from committing), commits and reports the
    // keys of the changed rows.
    Status finish(Statement &statement, KeyList &keys, VectorDB::DmlResults &results)
    {
        statement.reset();
        const Status status = commit();
        if (status.IsOk())
            results.SetIdArray(keys.take());
        return status;
    }

private:
    std::lock_guard<std::mutex> m_lock;
    sqlite3 *m_db;
    Transaction m_transaction;
    Status m_status;
    Collection m_collection;
};

VectorStore::VectorStore(std::string path)
    : m_path(std::move(path))
{
}

VectorStore::~VectorStore() = default;

std::shared_ptr<VectorStore> VectorStore::open(const std::string &directory, Status &status)
{
    status = makePrivateStoreDirectory(directory);
    if (!status.IsOk())
        return nullptr;
    std::shared_ptr<VectorStore> store(new VectorStore(directory + STORE_FILE));
    makePrivateStoreFiles(store->m_path);
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(store->m_path.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    store->m_writer.reset(raw);
    if (opened != SQLITE_OK) {
        status = storageError(raw, "cannot open " + store->m_path);
        return nullptr;
    }
    sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
    // The page size only takes effect on a new file, before WAL is enabled.
    status = execute(raw,
                     "PRAGMA page_size = 65536;"
                     "PRAGMA journal_mode = WAL;"
                     "PRAGMA synchronous = NORMAL;"
                     // Pages still in the WAL are read by copy, not mapped:
                     // keep it short (64 pages, 4 MiB).
                     "PRAGMA wal_autocheckpoint = 64;"
                     "CREATE TABLE IF NOT EXISTS collections (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "name TEXT NOT NULL UNIQUE, description TEXT, dynamic_field INTEGER, shards INTEGER, "
                     "index_field TEXT, index_name TEXT, index_id INTEGER, index_type INTEGER, metric_type INTEGER);"
                     "CREATE TABLE IF NOT EXISTS fields (collection_id INTEGER NOT NULL, position INTEGER NOT NULL, "
                     "name TEXT NOT NULL, type INTEGER NOT NULL, description TEXT, primary_key INTEGER, "
                     "auto_id INTEGER, max_length INTEGER, dimension INTEGER, "
                     "PRIMARY KEY (collection_id, position));");
    if (!status.IsOk())
        return nullptr;
    return store;
}

Status VectorStore::hasCollection(const std::string &name, bool &has)
{
    has = false;
    Status status;
    ReaderLease reader(*this, status);
    if (!reader.get())
        return status;
    Collection collection;
    status = loadCollection(reader.get(), name, collection);
    if (status.Code() == int(StatusCode::COLLECTION_NOT_FOUND))
        return Status::OK();
    has = status.IsOk();
    return status;
}

Status VectorStore::createCollection(const CollectionSchema &schema, const IndexDesc &index)
{
    Status status = validateSchema(schema, index);
    if (!status.IsOk())
        return status;

    WriteScope scope(*this, schema.Name());
    if (scope.status().IsOk())
        return Status(StatusCode::COLLECTION_EXISTS, "collection exists: " + schema.Name());
    if (scope.status().Code() != int(StatusCode::COLLECTION_NOT_FOUND))
        return scope.status();
    sqlite3 *db = scope.db();

    Statement statement;
    status = prepare(db,
                     "INSERT INTO collections (name, description, dynamic_field, shards, index_field, index_name, "
                     "index_id, index_type, metric_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     statement);
    if (!status.IsOk())
        return status;
    sqlite3_stmt *insert = statement.get();
    sqlite3_bind_text(insert, 1, schema.Name().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, schema.Description().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, schema.EnableDynamicField() ? 1 : 0);
    sqlite3_bind_int(insert, 4, schema.ShardsNum());
    sqlite3_bind_text(insert, 5, index.FieldName().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 6, index.IndexName().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 7, index.IndexId());
    sqlite3_bind_int(insert, 8, int(index.GetIndexType()));
    sqlite3_bind_int(insert, 9, int(index.GetMetricType()));
    if (sqlite3_step(insert) != SQLITE_DONE)
        return storageError(db, "storing the collection failed");
    const sqlite3_int64 collectionId = sqlite3_last_insert_rowid(db);
    const std::string table = "rows_" + std::to_string(collectionId);

    status = prepare(db,
                     "INSERT INTO fields (collection_id, position, name, type, description, primary_key, auto_id, "
                     "max_length, dimension) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     statement);
    if (!status.IsOk())
        return status;
    // Columns are named by position, never by the caller's names.
    std::string create = "CREATE TABLE " + table + " (seq INTEGER PRIMARY KEY AUTOINCREMENT, norm REAL";
    std::vector<std::string> indexes;
    const auto &fields = schema.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldSchema &field = fields[i];
        sqlite3_stmt *row = statement.get();
        sqlite3_reset(row);
        sqlite3_bind_int64(row, 1, collectionId);
        sqlite3_bind_int64(row, 2, sqlite3_int64(i));
        sqlite3_bind_text(row, 3, field.Name().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(row, 4, int(field.FieldDataType()));
        sqlite3_bind_text(row, 5, field.Description().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(row, 6, field.IsPrimaryKey() ? 1 : 0);
        sqlite3_bind_int(row, 7, field.AutoID() ? 1 : 0);
        sqlite3_bind_int64(row, 8, field.MaxLength());
        sqlite3_bind_int64(row, 9, field.Dimension());
        if (sqlite3_step(row) != SQLITE_DONE)
            return storageError(db, "storing a field failed");
        const char *type = field.FieldDataType() == DataType::VARCHAR        ? "TEXT"
                           : field.FieldDataType() == DataType::FLOAT_VECTOR ? "BLOB"
                                                                             : "INTEGER";
        create += ", " + columnName(i) + " " + type;
        // Range deletions select on integer fields.
        if (isInteger(field.FieldDataType()) && !field.IsPrimaryKey())
            indexes.push_back("CREATE INDEX " + table + "_" + columnName(i) + " ON " + table + " (" + columnName(i)
                              + ")");
    }
    create += ")";
    status = execute(db, create.c_str());
    for (size_t i = 0; status.IsOk() && i < indexes.size(); ++i)
        status = execute(db, indexes[i].c_str());
    if (!status.IsOk())
        return status;
    return scope.commit();
}

Status VectorStore::insert(const std::string &collectionName, const std::vector<FieldDataPtr> &fields,
                           VectorDB::DmlResults &results)
{
    WriteScope scope(*this, collectionName);
    if (!scope.status().IsOk())
        return scope.status();
    sqlite3 *db = scope.db();
    const Collection &collection = scope.collection();
    std::vector<const VectorDB::Field *> columns;
    size_t rows = 0;
    Status status = validateRows(collection, fields, columns, rows);
    if (!status.IsOk())
        return status;

    std::string sql = "INSERT INTO " + collection.table + " (norm";
    std::string values = "?";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += ", " + columnName(i);
        values += ", ?";
    }
    sql += ") VALUES (" + values + ") RETURNING " + columnName(collection.primaryField);
    Statement statement;
    status = prepare(db, sql, statement);
    if (!status.IsOk())
        return status;

    sqlite3_stmt *insert = statement.get();
    KeyList keys(collection.field(collection.primaryField).FieldDataType());
    for (size_t row = 0; row < rows; ++row) {
        sqlite3_reset(insert);
        for (size_t i = 0; i < columns.size(); ++i) {
            const int parameter = int(i) + 2;
            switch (collection.field(i).FieldDataType()) {
            case DataType::INT32:
                sqlite3_bind_int(insert, parameter, columnOf<VectorDB::Int32FieldData>(columns[i])->Data()[row]);
                break;
            case DataType::INT64:
                sqlite3_bind_int64(insert, parameter, columnOf<VectorDB::Int64FieldData>(columns[i])->Data()[row]);
                break;
            case DataType::VARCHAR: {
                const std::string &value = columnOf<VectorDB::VarCharFieldData>(columns[i])->Data()[row];
                sqlite3_bind_text(insert, parameter, value.data(), int(value.size()), SQLITE_STATIC);
                break;
            }
            case DataType::FLOAT_VECTOR: {
                const std::vector<float> &vector = columnOf<VectorDB::FloatVecFieldData>(columns[i])->Data()[row];
                sqlite3_bind_blob(insert, parameter, vector.data(), int(vector.size() * sizeof(float)),
                                  SQLITE_STATIC);
                sqlite3_bind_double(insert, 1, normOf(vector.data(), vector.size()));
                break;
            }
            default:
                break;
            }
        }
        if (sqlite3_step(insert) != SQLITE_ROW)
            return storageError(db, "insert failed");
        keys.add(insert, 0);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return storageError(db, "insert failed");
    }
    return scope.finish(statement, keys, results);
}

Status VectorStore::remove(const std::string &collectionName, const std::string &expression,
                           VectorDB::DmlResults &results)
{
    // The one filter form this store evaluates: a closed range on an
    // integer field, "a <= field && field <= b".
    static const std::regex rangeForm(
        R"(^\s*(-?[0-9]+)\s*<=\s*([A-Za-z_][A-Za-z0-9_]*)\s*&&\s*([A-Za-z_][A-Za-z0-9_]*)\s*<=\s*(-?[0-9]+)\s*$)");
    std::smatch match;
    int64_t low = 0;
    int64_t high = 0;
    if (!std::regex_match(expression, match, rangeForm) || match[2] != match[3] || !parseInteger(match[1], low)
        || !parseInteger(match[4], high))
        return Status(StatusCode::INVALID_ARGUMENT, "unsupported expression: " + expression);

    WriteScope scope(*this, collectionName);
    if (!scope.status().IsOk())
        return scope.status();
    sqlite3 *db = scope.db();
    const Collection &collection = scope.collection();
    const int field = collection.fieldIndex(match[2]);
    if (field < 0 || !isInteger(collection.field(field).FieldDataType()))
        return Status(StatusCode::INVALID_ARGUMENT, "not an integer field: " + std::string(match[2]));

    Statement statement;
    Status status = prepare(db,
                            "DELETE FROM " + collection.table + " WHERE " + columnName(field) + " >= ? AND "
                                + columnName(field) + " <= ? RETURNING " + columnName(collection.primaryField),
                            statement);
    if (!status.IsOk())
        return status;
    sqlite3_bind_int64(statement.get(), 1, low);
    sqlite3_bind_int64(statement.get(), 2, high);
    KeyList keys(collection.field(collection.primaryField).FieldDataType());
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        keys.add(statement.get(), 0);
    if (step != SQLITE_DONE)
        return storageError(db, "delete failed");
    return scope.finish(statement, keys, results);
}

Status VectorStore::search(const VectorDB::SearchArguments &arguments, VectorDB::SearchResults &results)
{
    Status status;
    ReaderLease reader(*this, status);
    sqlite3 *db = reader.get();
    if (!db)
        return status;
    // One snapshot for the scan and the row reads: a delete running at the
    // same time removes a hit either before the scan or after the reads.
    Transaction transaction(db, "BEGIN");
    if (!transaction.status().IsOk())
        return transaction.status();
    Collection collection;
    status = loadCollection(db, arguments.CollectionName(), collection);
    if (!status.IsOk())
        return status;

    const FieldSchema &vectorField = collection.field(collection.vectorField);
    if (arguments.TopK() < 1 || arguments.TopK() > VectorDB::SearchArguments::MAX_TOP_K)
        return invalid("top K out of range");
    if (arguments.TargetVectors().empty())
        return invalid("no target vector");
    if (arguments.TargetField() != vectorField.Name())
        return invalid("not the vector field: " + arguments.TargetField());
    for (const std::vector<float> &target : arguments.TargetVectors()) {
        if (target.size() != vectorField.Dimension())
            return invalid("target of " + std::to_string(target.size()) + " floats, dimension is "
                           + std::to_string(vectorField.Dimension()));
        if (!allFinite(target))
            return invalid("non-finite value in the target vector");
    }
    std::vector<int> outputs;
    for (const std::string &name : arguments.OutputFields()) {
        const int field = collection.fieldIndex(name);
        if (field < 0 || field == int(collection.vectorField))
            return invalid("cannot output field: " + name);
        outputs.push_back(field);
    }

    Statement scan;
    status = prepare(db, "SELECT seq, norm, " + columnName(collection.vectorField) + " FROM " + collection.table,
                     scan);
    if (!status.IsOk())
        return status;
    std::string select = "SELECT " + columnName(collection.primaryField);
    for (int field : outputs)
        select += ", " + columnName(field);
    Statement lookup;
    status = prepare(db, select + " FROM " + collection.table + " WHERE seq = ?", lookup);
    if (!status.IsOk())
        return status;

    const size_t dimension = vectorField.Dimension();
    const size_t topK = size_t(arguments.TopK());
    std::vector<VectorDB::SingleResult> sets;
    for (const std::vector<float> &target : arguments.TargetVectors()) {
        const double targetNorm = normOf(target.data(), target.size());
        // A heap whose top is the worst hit kept so far.
        std::vector<Hit> hits;
        hits.reserve(topK);
        sqlite3_reset(scan.get());
        int step;
        while ((step = sqlite3_step(scan.get())) == SQLITE_ROW) {
            if (size_t(sqlite3_column_bytes(scan.get(), 2)) != dimension * sizeof(float))
                continue;
            const auto *stored = static_cast<const unsigned char *>(sqlite3_column_blob(scan.get(), 2));
            const Hit hit{cosine(target, targetNorm, stored, sqlite3_column_double(scan.get(), 1)),
                          sqlite3_column_int64(scan.get(), 0)};
            if (hits.size() < topK) {
                hits.push_back(hit);
                std::push_heap(hits.begin(), hits.end(), better);
            } else if (better(hit, hits.front())) {
                std::pop_heap(hits.begin(), hits.end(), better);
                hits.back() = hit;
                std::push_heap(hits.begin(), hits.end(), better);
            }
        }
        if (step != SQLITE_DONE)
            return storageError(db, "scan failed");
        std::sort(hits.begin(), hits.end(), better);

        KeyList keys(collection.field(collection.primaryField).FieldDataType());
        std::vector<float> scores;
        std::vector<FieldDataPtr> columns;
        for (int field : outputs) {
            const std::string &name = collection.field(field).Name();
            switch (collection.field(field).FieldDataType()) {
            case DataType::INT32:
                columns.push_back(std::make_shared<VectorDB::Int32FieldData>(name));
                break;
            case DataType::INT64:
                columns.push_back(std::make_shared<VectorDB::Int64FieldData>(name));
                break;
            default:
                columns.push_back(std::make_shared<VectorDB::VarCharFieldData>(name));
                break;
            }
        }
        for (const Hit &hit : hits) {
            sqlite3_reset(lookup.get());
            sqlite3_bind_int64(lookup.get(), 1, hit.sequence);
            if (sqlite3_step(lookup.get()) != SQLITE_ROW)
                return storageError(db, "reading a hit failed");
            keys.add(lookup.get(), 0);
            scores.push_back(hit.score);
            for (size_t i = 0; i < outputs.size(); ++i) {
                VectorDB::Field *column = columns[i].get();
                const int value = int(i) + 1;
                if (auto *ints = dynamic_cast<VectorDB::Int32FieldData *>(column))
                    ints->Add(sqlite3_column_int(lookup.get(), value));
                else if (auto *longs = dynamic_cast<VectorDB::Int64FieldData *>(column))
                    longs->Add(sqlite3_column_int64(lookup.get(), value));
                else
                    static_cast<VectorDB::VarCharFieldData *>(column)->Add(columnText(lookup.get(), value));
            }
        }
        sets.emplace_back(keys.take(), std::move(scores), std::move(columns));
    }
    scan.reset();
    lookup.reset();
    transaction.commit();
    results = VectorDB::SearchResults(std::move(sets));
    return Status::OK();
}

} // namespace vectordbstandin
