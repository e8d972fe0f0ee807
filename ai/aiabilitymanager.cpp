#include "aiabilitymanager.h"

#include "imagesemanticmodule.h"

#include <QImage>

AIAbilityManager::AIAbilityManager(QObject *parent)
    : QObject(parent)
{
    imageSemanticModule = new ImageSemanticModule;
    // finished is emitted on the module's own thread as that thread ends, so
    // the module is deleted right there. A deleteLater would not do: the
    // provider is a static that goes after the application object, and
    // without one no deferred deletion is ever delivered.
    ImageSemanticModule *module = imageSemanticModule;
    connect(
        &imageSemanticThread, &QThread::finished, module, [module] { delete module; }, Qt::DirectConnection);
    imageSemanticModule->moveToThread(&imageSemanticThread);
    imageSemanticThread.start(QThread::InheritPriority);
}

AIAbilityManager::~AIAbilityManager()
{
    // A summary request may be waiting on the network: the interruption makes
    // the transfer give up, so the wait below ends.
    imageSemanticThread.requestInterruption();
    imageSemanticThread.quit();
    imageSemanticThread.wait();
    imageSemanticModule = nullptr;
}

void AIAbilityManager::setImageOCRResultCallback(std::function<void(const QVector<OCRTextData> &)> callback)
{
    ocrModel.setImageOCRResultCallback(std::move(callback));
}

bool AIAbilityManager::getOCRTextDataAsync(const QImage &image)
{
    return ocrModel.requestOCRTextDataAsync(image);
}

bool AIAbilityManager::getOCRTextDataAsync(const QByteArray &png)
{
    return ocrModel.requestOCRTextDataAsync(png);
}

QVector<float> AIAbilityManager::getImageEmbeddingSync(const QImage &image) const
{
    return embeddingModel.getImageEmbeddingSync(image);
}

QVector<float> AIAbilityManager::getTextEmbeddingSync(const QString &text) const
{
    return embeddingModel.getTextEmbeddingSync(text);
}

void AIAbilityManager::getImageSemanticInfoAsync(const QImage &image)
{
    if (imageSemanticModule)
        Q_EMIT imageSemanticModule->requestImageSemanticDataAsync(image);
}

void AIAbilityManager::setImageSemanticResultCallback(std::function<void(const QString &)> callback)
{
    if (imageSemanticModule)
        imageSemanticModule->setResultCallback(std::move(callback));
}

void AIAbilityManager::releaseOcrSession()
{
    ocrModel.releaseSession();
}
