#pragma once

// The embedded store behind a connected client (internal to the stand-in).
//
// One SQLite file per store directory, in WAL mode with synchronous=NORMAL:
// a process killed mid-write leaves the last committed state. One writer
// connection serves inserts, deletes and collection changes; a search leases
// a reader connection from a pool, so a scan never waits for an insert and
// every thread searching at the same time has a connection of its own.
//
// Each collection is one table whose rows keep the vector as a blob inside
// the row's page (64 KiB pages, so a 1024-float vector never spills into
// overflow pages). Readers map the file (mmap_size covers it), so a scan
// reads the vectors in place: no copy of them lands on the heap.

#include "vectordb.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace vectordbstandin {

struct CloseConnection
{
    void operator()(sqlite3 *db) const;
};
using ConnectionHandle = std::unique_ptr<sqlite3, CloseConnection>;

class VectorStore
{
public:
    // Opens (creating when absent) the store in `directory`.
    static std::shared_ptr<VectorStore> open(const std::string &directory, VectorDB::Status &status);
    ~VectorStore();
    VectorStore(const VectorStore &) = delete;
    VectorStore &operator=(const VectorStore &) = delete;

    VectorDB::Status createCollection(const VectorDB::CollectionSchema &schema, const VectorDB::IndexDesc &index);
    VectorDB::Status hasCollection(const std::string &name, bool &has);
    VectorDB::Status insert(const std::string &collection, const std::vector<VectorDB::FieldDataPtr> &fields,
                            VectorDB::DmlResults &results);
    VectorDB::Status remove(const std::string &collection, const std::string &expression,
                            VectorDB::DmlResults &results);
    VectorDB::Status search(const VectorDB::SearchArguments &arguments, VectorDB::SearchResults &results);

private:
    class ReaderLease;
    class WriteScope;

    explicit VectorStore(std::string path);

    std::string m_path;
    std::mutex m_writerMutex;
    ConnectionHandle m_writer;
    std::mutex m_readersMutex;
    std::vector<ConnectionHandle> m_idleReaders;
};

} // namespace vectordbstandin
