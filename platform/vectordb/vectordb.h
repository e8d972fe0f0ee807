#pragma once

// Stand-in for the desktop's vector-database SDK (libqoai-vector-db-sdk).
//
// The real SDK is a client of a vector database service. This one is an
// embedded, persistent store with the same calls: one directory holding a
// SQLite file in WAL mode, so rows outlive the process and a killed writer
// never corrupts the store. Searches are exact: the top K rows by cosine
// similarity, best first, ties in insertion order. Every call is safe from
// any thread; a search never blocks an insert.
//
// The store lies in the user's data directory + "/tavex-ai-lumentrac/
// vector-store" unless ConnectParam names another directory (or tests move
// the default through the control header).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VectorDB {

enum class DataType : int {
    NONE = 0,
    BOOL = 1,
    INT8 = 2,
    INT16 = 3,
    INT32 = 4,
    INT64 = 5,
    FLOAT = 10,
    DOUBLE = 11,
    VARCHAR = 21,
    FLOAT_VECTOR = 101,
};

// FLAT is an exact scan, the only index this store builds.
enum class IndexType : int {
    INVALID = 0,
    FLAT = 1,
};

// COSINE scores lie in [-1, 1], higher meaning more similar; the only metric
// this store computes.
enum class MetricType : int {
    INVALID = 0,
    L2 = 1,
    IP = 2,
    COSINE = 3,
};

enum class StatusCode : int {
    OK = 0,
    UNKNOWN_ERROR = 1,
    NOT_CONNECTED = 2,
    INVALID_ARGUMENT = 3,
    COLLECTION_NOT_FOUND = 4,
    COLLECTION_EXISTS = 5,
    STORAGE_ERROR = 6,
    NOT_SUPPORTED = 7,
};

class Status
{
public:
    Status() = default;
    Status(StatusCode code, std::string message);
    static Status OK() { return Status(); }

    bool IsOk() const { return m_code == StatusCode::OK; }
    int Code() const { return static_cast<int>(m_code); }
    const std::string &Message() const { return m_message; }

private:
    StatusCode m_code = StatusCode::OK;
    std::string m_message;
};

// Where the store lives. An empty directory means the default location.
struct ConnectParam
{
    ConnectParam() = default;
    explicit ConnectParam(std::string storeDirectory)
        : directory(std::move(storeDirectory))
    {
    }
    std::string directory;
};

class FieldSchema
{
public:
    FieldSchema() = default;
    FieldSchema(std::string name, DataType dataType, std::string description = {}, bool isPrimaryKey = false,
                bool autoId = false);

    // Strings: the most UTF-8 bytes a value may have.
    FieldSchema &WithMaxLength(uint32_t length);
    // Float vectors: the number of floats of every value.
    FieldSchema &WithDimension(uint32_t dimension);

    const std::string &Name() const { return m_name; }
    DataType FieldDataType() const { return m_dataType; }
    const std::string &Description() const { return m_description; }
    bool IsPrimaryKey() const { return m_primaryKey; }
    bool AutoID() const { return m_autoId; }
    uint32_t MaxLength() const { return m_maxLength; }
    uint32_t Dimension() const { return m_dimension; }

private:
    std::string m_name;
    DataType m_dataType = DataType::NONE;
    std::string m_description;
    bool m_primaryKey = false;
    bool m_autoId = false;
    uint32_t m_maxLength = 0;
    uint32_t m_dimension = 0;
};

class CollectionSchema
{
public:
    CollectionSchema() = default;
    // shardsNum 0 lets the store choose; it keeps every collection in one file.
    CollectionSchema(std::string name, std::string description = {}, bool enableDynamicField = true,
                     int shardsNum = 0);

    // False when the schema already has a field of that name.
    bool AddField(const FieldSchema &field);

    const std::string &Name() const { return m_name; }
    const std::string &Description() const { return m_description; }
    bool EnableDynamicField() const { return m_enableDynamicField; }
    int ShardsNum() const { return m_shardsNum; }
    const std::vector<FieldSchema> &Fields() const { return m_fields; }

private:
    std::string m_name;
    std::string m_description;
    bool m_enableDynamicField = true;
    int m_shardsNum = 0;
    std::vector<FieldSchema> m_fields;
};

class IndexDesc
{
public:
    IndexDesc() = default;
    IndexDesc(std::string fieldName, std::string indexName, long indexId, IndexType indexType, MetricType metricType);

    const std::string &FieldName() const { return m_fieldName; }
    const std::string &IndexName() const { return m_indexName; }
    long IndexId() const { return m_indexId; }
    IndexType GetIndexType() const { return m_indexType; }
    MetricType GetMetricType() const { return m_metricType; }

private:
    std::string m_fieldName;
    std::string m_indexName;
    long m_indexId = 0;
    IndexType m_indexType = IndexType::INVALID;
    MetricType m_metricType = MetricType::INVALID;
};

// One column of rows: a field name and one value per row.
class Field
{
public:
    virtual ~Field() = default;
    const std::string &Name() const { return m_name; }
    DataType Type() const { return m_type; }
    virtual size_t Count() const = 0;

protected:
    Field(std::string name, DataType type)
        : m_name(std::move(name))
        , m_type(type)
    {
    }

private:
    std::string m_name;
    DataType m_type;
};

using FieldDataPtr = std::shared_ptr<Field>;

template<typename T, DataType ColumnType>
class FieldData : public Field
{
public:
    using ValueType = T;

    explicit FieldData(std::string name, std::vector<T> data = {})
        : Field(std::move(name), ColumnType)
        , m_data(std::move(data))
    {
    }
    size_t Count() const override { return m_data.size(); }
    const std::vector<T> &Data() const { return m_data; }
    void Add(T value) { m_data.push_back(std::move(value)); }

private:
    std::vector<T> m_data;
};

using Int32FieldData = FieldData<int32_t, DataType::INT32>;
using Int64FieldData = FieldData<int64_t, DataType::INT64>;
using VarCharFieldData = FieldData<std::string, DataType::VARCHAR>;
using FloatVecFieldData = FieldData<std::vector<float>, DataType::FLOAT_VECTOR>;

// Primary keys of rows: integers or strings, whichever the collection uses.
class IDArray
{
public:
    IDArray() = default;
    explicit IDArray(std::vector<int64_t> ids)
        : m_intIds(std::move(ids))
    {
    }
    explicit IDArray(std::vector<std::string> ids)
        : m_strIds(std::move(ids))
        , m_isString(true)
    {
    }
    bool IsIntegerID() const { return !m_isString; }
    const std::vector<int64_t> &IntIDArray() const { return m_intIds; }
    const std::vector<std::string> &StrIDArray() const { return m_strIds; }

private:
    std::vector<int64_t> m_intIds;
    std::vector<std::string> m_strIds;
    bool m_isString = false;
};

// What an insert or delete touched.
class DmlResults
{
public:
    const IDArray &IdArray() const { return m_ids; }
    uint64_t Timestamp() const { return m_timestamp; }
    void SetIdArray(IDArray ids) { m_ids = std::move(ids); }
    void SetTimestamp(uint64_t timestamp) { m_timestamp = timestamp; }

private:
    IDArray m_ids;
    uint64_t m_timestamp = 0;
};

class SearchArguments
{
public:
    Status SetCollectionName(std::string name);
    // 1 to MAX_TOP_K.
    Status SetTopK(long topK);
    Status AddOutputField(std::string fieldName);
    // Accepted for compatibility: every insert is visible to the next search.
    Status SetGuaranteeTimestamp(unsigned long timestamp);
    // One target per call; each target gets its own result set.
    Status AddTargetVector(std::string fieldName, std::vector<float> vector);

    const std::string &CollectionName() const { return m_collectionName; }
    long TopK() const { return m_topK; }
    const std::vector<std::string> &OutputFields() const { return m_outputFields; }
    unsigned long GuaranteeTimestamp() const { return m_guaranteeTimestamp; }
    const std::string &TargetField() const { return m_targetField; }
    const std::vector<std::vector<float>> &TargetVectors() const { return m_targets; }

    static constexpr long MAX_TOP_K = 16384;

private:
    std::string m_collectionName;
    long m_topK = 10;
    std::vector<std::string> m_outputFields;
    unsigned long m_guaranteeTimestamp = 0;
    std::string m_targetField;
    std::vector<std::vector<float>> m_targets;
};

// The hits for one target vector, best first.
class SingleResult
{
public:
    SingleResult() = default;
    SingleResult(IDArray ids, std::vector<float> scores, std::vector<FieldDataPtr> outputFields);

    const IDArray &Ids() const { return m_ids; }
    const std::vector<float> &Scores() const { return m_scores; }
    // Null when the field was not asked for.
    FieldDataPtr OutputField(const std::string &name) const;
    const std::vector<FieldDataPtr> &OutputFields() const { return m_outputFields; }

private:
    IDArray m_ids;
    std::vector<float> m_scores;
    std::vector<FieldDataPtr> m_outputFields;
};

class SearchResults
{
public:
    SearchResults() = default;
    explicit SearchResults(std::vector<SingleResult> results)
        : m_results(std::move(results))
    {
    }
    std::vector<SingleResult> &Results() { return m_results; }
    const std::vector<SingleResult> &Results() const { return m_results; }

private:
    std::vector<SingleResult> m_results;
};

class Database
{
public:
    // Null when no client can be made.
    static std::shared_ptr<Database> Create();
    virtual ~Database() = default;

    virtual Status Connect(const ConnectParam &param) = 0;
    virtual Status Disconnect() = 0;
    virtual Status CreateCollection(const CollectionSchema &schema, const IndexDesc &index) = 0;
    virtual Status HasCollection(const std::string &collectionName, bool &has) = 0;
    // Every column of the collection once, with the same number of rows.
    virtual Status Insert(const std::string &collectionName, const std::vector<FieldDataPtr> &fields,
                          DmlResults &results) = 0;
    // expression: "<a> <= <field> && <field> <= <b>" on an integer field,
    // both ends inclusive.
    virtual Status Delete(const std::string &collectionName, const std::string &expression, DmlResults &results) = 0;
    // timeoutMs 0: no time limit.
    virtual Status Search(const SearchArguments &arguments, SearchResults &results, int timeoutMs) = 0;
};

} // namespace VectorDB
