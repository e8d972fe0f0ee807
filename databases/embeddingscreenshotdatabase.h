#pragma once

#include "sharedtypes.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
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
//
// A deletion that cannot reach the service (not connected yet, never
// connected, or refused) is kept in a queue file when the store has one,
// and carried out as soon as a connection is made, in this run or a later
// one, before anything else is stored or searched: otherwise its vectors
// would outlive their frames.
class EmbeddingScreenshotDatabase
{
public:
    // pendingDeletionsPath: the queue file; empty keeps no queue.
    explicit EmbeddingScreenshotDatabase(const QString &pendingDeletionsPath = QString());
    ~EmbeddingScreenshotDatabase();
    EmbeddingScreenshotDatabase(const EmbeddingScreenshotDatabase &) = delete;
    EmbeddingScreenshotDatabase &operator=(const EmbeddingScreenshotDatabase &) = delete;

    bool saveScreenShotEmbedding(QVector<float> embedding, ScreenShotData frame);
    // Deletes every vector with start <= realTime <= end. True when done,
    // or, while unconnected, when it is queued to be done.
    bool deleteVectorDatabase(long const &start, long const &end);
    // The frames whose images are nearest to the keyword's text, best first,
    // carrying only videoName, frameIndexOfVideo and realTime.
    QVector<ScreenShotData> getVisualScreenShotData(SearchQuery const &query) const;

    struct ScoredFrame
    {
        ScreenShotData frame;
        float score = 0;
    };
    // Every hit of the search, unfiltered, in the service's order (best
    // first); empty when not connected or on failure.
    QVector<ScoredFrame> searchNearest(SearchQuery const &query) const;
    // Whether a hit of this score can pass the score window at all.
    static bool isAboveScoreFloor(float score);
    // The hits within the score window below the first (best) one.
    static QVector<ScreenShotData> keepScoreWindow(QVector<ScoredFrame> const &hits);
    QVector<float> embeddingText(QString const &text) const;

    // Whether the start thread has connected and found or made the collection.
    bool isConnected() const { return connected.load(); }

private:
    void init();
    bool connectEmbeddingDatabaseWithRetry(unsigned int attempts);
    bool hasCollection(std::string const &name);
    bool deleteFromService(long start, long end);
    // Both under pendingMutex.
    bool queueDeletion(long start, long end);
    void carryOutQueuedDeletions();

    std::thread connectThread;
    std::atomic<bool> connected{false};
    AIAbilityProvider *aiAbilityProvider;
    std::string collectionName;
    std::shared_ptr<VectorDB::Database> database;
    QString pendingDeletionsPath;
    // Orders queueing against the replay and the switch to connected, so no
    // queued deletion is missed.
    std::mutex pendingMutex;
};
