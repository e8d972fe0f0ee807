#include "imagesemanticmodule.h"

#include "multimodel.h"

#include <QDebug>
#include <QElapsedTimer>

ImageSemanticModule::ImageSemanticModule(QObject *parent)
    : QObject(parent)
    , multiModel(new MultiModel)
{
    connect(this, &ImageSemanticModule::requestImageSemanticDataAsync, this, &ImageSemanticModule::imageSemanticSlot);
}

ImageSemanticModule::~ImageSemanticModule()
{
    delete multiModel;
}

void ImageSemanticModule::setResultCallback(std::function<void(const QString &)> callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    resultCallback = std::move(callback);
}

void ImageSemanticModule::imageSemanticSlot(const QImage &image)
{
    if (image.isNull())
        return;
    QElapsedTimer timer;
    timer.start();
    const QString result = multiModel->getImageSemanticInfo(image);
    qDebug() << "Multimodel Elapsed time: " << timer.elapsed() << "ms";

    std::function<void(const QString &)> callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = resultCallback;
    }
    if (callback)
        callback(result);
}
