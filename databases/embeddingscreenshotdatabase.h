#pragma once

#include "sharedtypes.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class AIAbilityProvider;

namespace VectorDB {
class Database;
}

// The vector store: one image embedding per captured frame in the
// collection "screenshots" of the desktop's vector database, and the
// semantic search over it.
//
// Threads: the connection is made once, on connectThread; until it is made
// (and for the whole run when it fails) saving and searching do nothing and
// deleting returns false. Saving and deleting run on the main thread,
// searching on search workers; the SDK client is safe for that.
class EmbeddingScreenshotDatabase
{
public:
    EmbeddingScreenshotDatabase();
    ~EmbeddingScreenshotDatabase();
    EmbeddingScreenshotDatabase(const EmbeddingScreenshotDatabase &) = delete;
    EmbeddingScreenshotDatabase &operator=(const EmbeddingScreenshotDatabase &) = delete;

    bool saveScreenShotEmbedding(QVector<float> embedding, ScreenShotData frame);
    // Deletes every vector with start <= realTime <= end.
    bool deleteVectorDatabase(long const &start, long const &end);
    // The frames whose images are nearest to the keyword's text, best first,
    // carrying only videoName, frameIndexOfVideo and realTime.
    QVector<ScreenShotData> getVisualScreenShotData(SearchQuery const &query) const;
    QVector<float> embeddingText(QString const &text) const;

    // Whether the start thread has connected and found or made the collection.
    bool isConnected() const { return connected.load(); }

private:
    void init();
    bool connectEmbeddingDatabaseWithRetry(unsigned int attempts);
    bool hasCollection(std::string const &name);

    std::thread connectThread;
    std::atomic<bool> connected{false};
    AIAbilityProvider *aiAbilityProvider;
    std::string collectionName;
    std::shared_ptr<VectorDB::Database> database;
};
