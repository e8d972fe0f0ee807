#include "embeddingmodel.h"

#include "imageembedding.h"
#include "imagehelpers.h"
#include "retrypause.h"

#include <QByteArray>
#include <QDebug>
#include <QImage>
#include <QString>

#include <memory>
#include <mutex>

namespace {

constexpr unsigned int EMBEDDING_INIT_ATTEMPTS = 5;

struct ResultDeleter
{
    void operator()(EmbeddingResult *result) const { embedding_result_destroy(&result); }
};
using ResultPtr = std::unique_ptr<EmbeddingResult, ResultDeleter>;

QVector<float> copyVector(EmbeddingResult *result)
{
    const int length = embedding_result_get_vector_length(result);
    const float *data = embedding_result_get_vector_data(result);
    if (length <= 0 || !data)
        return {};
    return QVector<float>(data, data + length);
}

// Runs one SDK embedding call (which fills in its result) under the session
// lock and copies the vector out; the result is freed on every path.
template<typename Call>
QVector<float> embedLocked(std::mutex &sessionMutex, const char *failure, Call call)
{
    EmbeddingResult *raw = nullptr;
    bool ok;
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        ok = call(&raw);
    }
    ResultPtr result(ok ? raw : nullptr);
    if (!ok) {
        qDebug() << failure;
        return {};
    }
    return copyVector(result.get());
}

} // namespace

EmbeddingModel::EmbeddingModel()
{
    initThread = std::thread(&EmbeddingModel::init, this);
}

EmbeddingModel::~EmbeddingModel()
{
    qDebug() << "删除图像session";
    if (initThread.joinable())
        initThread.join();
    image_embedding_destroy_session(&session);
}

void EmbeddingModel::init()
{
    session = image_embedding_create_session();
    if (!session) {
        qWarning() << "failed to create im_session";
        inited = false;
        return;
    }
    if (initSessionWithRetry(EMBEDDING_INIT_ATTEMPTS)) {
        inited = true;
        return;
    }
    qWarning() << "failed to initialize im_session";
    inited = false;
}

bool EmbeddingModel::initSessionWithRetry(unsigned int times)
{
    for (unsigned int i = 0; i < times; ++i) {
        if (image_embedding_init_session(session) == 0)
            return true;
        qWarning() << "failed to init embedding session, retry" << i << "times";
        pauseAfterFailedAttempt();
    }
    return false;
}

QVector<float> EmbeddingModel::getImageEmbeddingSync(const QImage &image) const
{
    if (!inited) {
        qWarning() << "Image embedding session is not initialized.";
        return {};
    }
    // Encoding runs outside the lock: only the SDK call needs the session.
    const QByteArray base64 = imageToBase64(image).toUtf8();
    return embedLocked(sessionMutex, "embeddingImageResult is nullptr", [&](EmbeddingResult **result) {
        return image_embedding_by_base64_image_data(session, base64.constData(),
                                                    static_cast<int32_t>(base64.size()), result);
    });
}

QVector<float> EmbeddingModel::getTextEmbeddingSync(const QString &text) const
{
    if (!inited) {
        qWarning() << "Image embedding session is not initialized.";
        return {};
    }
    const QByteArray utf8 = text.toUtf8();
    return embedLocked(sessionMutex, "embeddingTextResult is nullptr", [&](EmbeddingResult **result) {
        return text_embedding_by_image_model(session, utf8.constData(), result);
    });
}
