// The client and the test control.

#include "vectordb.h"
#include "vectordb_control.h"
#include "vectorstore.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

using VectorDB::Status;
using VectorDB::StatusCode;

namespace vectordbstandin {
namespace {

struct Control
{
    std::mutex mutex;
    std::string defaultDirectory;
    std::map<Call, int> failures;
    std::map<Call, int> calls;
    std::optional<VectorDB::SearchResults> injectedResults;
    VectorDB::SearchArguments lastSearch;
    VectorDB::CollectionSchema lastSchema;
    VectorDB::IndexDesc lastIndex;
    std::string lastExpression;
};

// Never destroyed: the program's own process-wide objects disconnect from the
// store in their destructors at exit, which may run after a function-local
// static of this file is gone.
Control &control()
{
    static Control *instance = new Control;
    return *instance;
}

// Counts the call; true when a failure was asked for.
bool countAndCheckFailure(Call call)
{
    Control &state = control();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.calls[call];
    int &pending = state.failures[call];
    if (pending <= 0)
        return false;
    --pending;
    return true;
}

Status injectedFailure(const char *call)
{
    return Status(StatusCode::UNKNOWN_ERROR, std::string("injected failure of ") + call);
}

std::string userDataDirectory()
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return dataHome;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

class Client : public VectorDB::Database
{
public:
    Status Connect(const VectorDB::ConnectParam &param) override
    {
        if (countAndCheckFailure(Call::Connect))
            return Status(StatusCode::NOT_CONNECTED, "injected failure: the vector store cannot be reached");
        const std::string directory = param.directory.empty() ? defaultDirectory() : param.directory;
        Status status;
        std::shared_ptr<VectorStore> store = VectorStore::open(directory, status);
        if (!store)
            return status;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_store = std::move(store);
        return Status::OK();
    }

    Status Disconnect() override
    {
        const bool fail = countAndCheckFailure(Call::Disconnect);
        {
            // Calls in flight keep their store until they return.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_store.reset();
        }
        return fail ? injectedFailure("Disconnect") : Status::OK();
    }

    Status CreateCollection(const VectorDB::CollectionSchema &schema, const VectorDB::IndexDesc &index) override
    {
        {
            std::lock_guard<std::mutex> lock(control().mutex);
            control().lastSchema = schema;
            control().lastIndex = index;
        }
        if (countAndCheckFailure(Call::CreateCollection))
            return injectedFailure("CreateCollection");
        const auto store = connectedStore();
        return store ? store->createCollection(schema, index) : notConnected();
    }

    Status HasCollection(const std::string &collectionName, bool &has) override
    {
        has = false;
        if (countAndCheckFailure(Call::HasCollection))
            return injectedFailure("HasCollection");
        const auto store = connectedStore();
        return store ? store->hasCollection(collectionName, has) : notConnected();
    }

    Status Insert(const std::string &collectionName, const std::vector<VectorDB::FieldDataPtr> &fields,
                  VectorDB::DmlResults &results) override
    {
        if (countAndCheckFailure(Call::Insert))
            return injectedFailure("Insert");
        const auto store = connectedStore();
        return store ? store->insert(collectionName, fields, results) : notConnected();
    }

    Status Delete(const std::string &collectionName, const std::string &expression,
                  VectorDB::DmlResults &results) override
    {
        {
            std::lock_guard<std::mutex> lock(control().mutex);
            control().lastExpression = expression;
        }
        if (countAndCheckFailure(Call::Delete))
            return injectedFailure("Delete");
        const auto store = connectedStore();
        return store ? store->remove(collectionName, expression, results) : notConnected();
    }

    Status Search(const VectorDB::SearchArguments &arguments, VectorDB::SearchResults &results, int) override
    {
        {
            std::lock_guard<std::mutex> lock(control().mutex);
            control().lastSearch = arguments;
        }
        if (countAndCheckFailure(Call::Search))
            return injectedFailure("Search");
        const auto store = connectedStore();
        if (!store)
            return notConnected();
        const Status status = store->search(arguments, results);
        if (status.IsOk()) {
            std::lock_guard<std::mutex> lock(control().mutex);
            if (control().injectedResults) {
                results = std::move(*control().injectedResults);
                control().injectedResults.reset();
            }
        }
        return status;
    }

private:
    std::shared_ptr<VectorStore> connectedStore()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_store;
    }
    static Status notConnected() { return Status(StatusCode::NOT_CONNECTED, "not connected"); }

    std::mutex m_mutex;
    std::shared_ptr<VectorStore> m_store;
};

} // namespace

void reset()
{
    Control &state = control();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.defaultDirectory.clear();
    state.failures.clear();
    state.calls.clear();
    state.injectedResults.reset();
    state.lastSearch = VectorDB::SearchArguments();
    state.lastSchema = VectorDB::CollectionSchema();
    state.lastIndex = VectorDB::IndexDesc();
    state.lastExpression.clear();
}

void setDefaultDirectory(const std::string &directory)
{
    std::lock_guard<std::mutex> lock(control().mutex);
    control().defaultDirectory = directory;
}

std::string defaultDirectory()
{
    {
        std::lock_guard<std::mutex> lock(control().mutex);
        if (!control().defaultDirectory.empty())
            return control().defaultDirectory;
    }
    return userDataDirectory() + "/tavex-ai-lumentrac/vector-store";
}

void failNext(Call call, int count)
{
    std::lock_guard<std::mutex> lock(control().mutex);
    control().failures[call] = count;
}

int callCount(Call call)
{
    std::lock_guard<std::mutex> lock(control().mutex);
    return control().calls[call];
}

void injectSearchResults(const VectorDB::SearchResults &results)
{
    std::lock_guard<std::mutex> lock(control().mutex);
    control().injectedResults = results;
}

VectorDB::SearchArguments lastSearchArguments()
{
    std::lock_guard<std::mutex> lock(control().mutex);
    return control().lastSearch;
}

VectorDB::CollectionSchema lastCollectionSchema()
{
    std::lock_guard<std::mutex> lock(control().mutex);
    return control().lastSchema;
}

VectorDB::IndexDesc lastIndexDesc()
{
    std::lock_guard<std::mutex> lock(control().mutex);
    return control().lastIndex;
}

std::string lastDeleteExpression()
{
    std::lock_guard<std::mutex> lock(control().mutex);
    return control().lastExpression;
}

} // namespace vectordbstandin

namespace VectorDB {

std::shared_ptr<Database> Database::Create()
{
    if (vectordbstandin::countAndCheckFailure(vectordbstandin::Call::Create))
        return nullptr;
    return std::make_shared<vectordbstandin::Client>();
}

} // namespace VectorDB
