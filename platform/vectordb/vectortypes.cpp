// The SDK's value classes: schemas, arguments and results.

#include "vectordb.h"

namespace VectorDB {

Status::Status(StatusCode code, std::string message)
    : m_code(code)
    , m_message(std::move(message))
{
}

FieldSchema::FieldSchema(std::string name, DataType dataType, std::string description, bool isPrimaryKey, bool autoId)
    : m_name(std::move(name))
    , m_dataType(dataType)
    , m_description(std::move(description))
    , m_primaryKey(isPrimaryKey)
    , m_autoId(autoId)
{
}

FieldSchema &FieldSchema::WithMaxLength(uint32_t length)
{
    m_maxLength = length;
    return *this;
}

FieldSchema &FieldSchema::WithDimension(uint32_t dimension)
{
    m_dimension = dimension;
    return *this;
}

CollectionSchema::CollectionSchema(std::string name, std::string description, bool enableDynamicField, int shardsNum)
    : m_name(std::move(name))
    , m_description(std::move(description))
    , m_enableDynamicField(enableDynamicField)
    , m_shardsNum(shardsNum)
{
}

bool CollectionSchema::AddField(const FieldSchema &field)
{
    for (const FieldSchema &existing : m_fields) {
        if (existing.Name() == field.Name())
            return false;
    }
    m_fields.push_back(field);
    return true;
}

IndexDesc::IndexDesc(std::string fieldName, std::string indexName, long indexId, IndexType indexType,
                     MetricType metricType)
    : m_fieldName(std::move(fieldName))
    , m_indexName(std::move(indexName))
    , m_indexId(indexId)
    , m_indexType(indexType)
    , m_metricType(metricType)
{
}

Status SearchArguments::SetCollectionName(std::string name)
{
    if (name.empty())
        return Status(StatusCode::INVALID_ARGUMENT, "empty collection name");
    m_collectionName = std::move(name);
    return Status::OK();
}

Status SearchArguments::SetTopK(long topK)
{
    if (topK < 1 || topK > MAX_TOP_K)
        return Status(StatusCode::INVALID_ARGUMENT, "top K out of range: " + std::to_string(topK));
    m_topK = topK;
    return Status::OK();
}

Status SearchArguments::AddOutputField(std::string fieldName)
{
    for (const std::string &existing : m_outputFields) {
        if (existing == fieldName)
            return Status(StatusCode::INVALID_ARGUMENT, "output field given twice: " + fieldName);
    }
    m_outputFields.push_back(std::move(fieldName));
    return Status::OK();
}

Status SearchArguments::SetGuaranteeTimestamp(unsigned long timestamp)
{
    m_guaranteeTimestamp = timestamp;
    return Status::OK();
}

Status SearchArguments::AddTargetVector(std::string fieldName, std::vector<float> vector)
{
    if (!m_targetField.empty() && m_targetField != fieldName)
        return Status(StatusCode::INVALID_ARGUMENT, "all target vectors must be on one field");
    m_targetField = std::move(fieldName);
    m_targets.push_back(std::move(vector));
    return Status::OK();
}

SingleResult::SingleResult(IDArray ids, std::vector<float> scores, std::vector<FieldDataPtr> outputFields)
    : m_ids(std::move(ids))
    , m_scores(std::move(scores))
    , m_outputFields(std::move(outputFields))
{
}

FieldDataPtr SingleResult::OutputField(const std::string &name) const
{
    for (const FieldDataPtr &field : m_outputFields) {
        if (field && field->Name() == name)
            return field;
    }
    return nullptr;
}

} // namespace VectorDB
