#pragma once

#include "livecount.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

class MultiModel;

// Runs image-summary requests on the thread it lives on; each summary goes
// to the result callback.
class ImageSemanticModule : public QObject
{
    Q_OBJECT
public:
    explicit ImageSemanticModule(QObject *parent = nullptr);
    ~ImageSemanticModule() override;

    // Callable from any thread; the next summary goes to the new callback.
    void setResultCallback(std::function<void(const QString &)> callback);

Q_SIGNALS:
    void requestImageSemanticDataAsync(QImage image);

public Q_SLOTS:
    void imageSemanticSlot(const QImage &image);

private:
    MultiModel *multiModel;
    std::function<void(const QString &)> resultCallback;
    // The callback is replaced from the owner's thread while requests run here.
    std::mutex callbackMutex;
    LiveCount<ImageSemanticModule> m_liveCount;
};
