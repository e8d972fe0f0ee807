#pragma once

#include "aiabilitymanager.h"
#include "sharedtypes.h"

#include <QList>
#include <QObject>
#include <QVector>

#include <mutex>

// The one door of the AI analysis for the rest of the program: asynchronous
// OCR of captured frames (each record comes back completed with its text)
// and synchronous image and text embeddings.
class AIAbilityProvider : public QObject
{
    Q_OBJECT
public:
    static AIAbilityProvider *getInstance();
    ~AIAbilityProvider() override;

    // On the caller's thread; empty on every failure.
    QVector<float> embeddingImage(const QImage &image) const;
    QVector<float> embeddingText(const QString &text) const;

Q_SIGNALS:
    void requestImageOCRData(const QImage &image);
    void requestImageSemanticData(const QImage &image);
    void requestScreenshotOCRData(const QImage &image, ScreenShotData &data);
    void imageOCRDataReady(const QVector<OCRTextData> &ocrTextDatas);
    void imageSemanticDataReady(const QString &imageSemanticInfo);
    void screenshotOCRDataReady(ScreenShotData &data);

protected:
    // The program uses getInstance; tests build providers of their own.
    AIAbilityProvider();

private:
    void onRequestImageOCRData(const QImage &image);
    void onRequestScreenshotOCRData(const QImage &image, ScreenShotData &data);
    void onOCRResult(const QVector<OCRTextData> &lines);
    void submit(const QImage &image, const ScreenShotData &record);

    AIAbilityManager aiAbilityManager;
    // Appended on the main thread, taken from on the SDK's thread.
    QList<ScreenShotData> pendingRequests;
    // Guards pendingRequests; never held while emitting or submitting (the
    // SDK may answer inside the submission).
    std::mutex pendingMutex;
};
