#pragma once

#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>

class QImage;
class QString;
struct _ImageEmbeddingSession;

// The one session of the desktop's embedding SDK. Images and query texts are
// embedded by the same model so that a query can be compared with stored
// frames. The session starts on a thread of its own; until it is ready both
// operations return an empty vector at once.
class EmbeddingModel
{
public:
    EmbeddingModel();
    ~EmbeddingModel();
    EmbeddingModel(const EmbeddingModel &) = delete;
    EmbeddingModel &operator=(const EmbeddingModel &) = delete;

    // Empty on every failure. Safe to call from several threads at once.
    QVector<float> getImageEmbeddingSync(const QImage &image) const;
    QVector<float> getTextEmbeddingSync(const QString &text) const;

private:
    void init();
    bool initSessionWithRetry(unsigned int times);

    _ImageEmbeddingSession *session = nullptr;
    std::thread initThread;
    std::atomic<bool> inited{false};
    // The capture (GUI thread) and search workers embed at the same time;
    // the SDK session allows one call at a time.
    mutable std::mutex sessionMutex;
};
