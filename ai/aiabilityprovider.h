#pragma once

#include "aiabilitymanager.h"
#include "sharedtypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVector>

#include <functional>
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
    // The same for a frame already encoded as PNG (the capture engine's
    // recovery copy), so the frame is not encoded a second time.
    void requestScreenshotOCRPngData(const QByteArray &png, ScreenShotData &data);
    void imageOCRDataReady(const QVector<OCRTextData> &ocrTextDatas);
    void imageSemanticDataReady(const QString &imageSemanticInfo);
    void screenshotOCRDataReady(ScreenShotData &data);

protected:
    // The program uses getInstance; tests build providers of their own.
    AIAbilityProvider();

private:
    void onRequestImageOCRData(const QImage &image);
    void onRequestScreenshotOCRData(const QImage &image, ScreenShotData &data);
    void onRequestScreenshotOCRPngData(const QByteArray &png, ScreenShotData &data);
    void onOCRResult(const QVector<OCRTextData> &lines);
    // Queues the record, then runs the submission; takes the record back
    // when the submission was refused.
    void submit(const ScreenShotData &record, const std::function<bool()> &submission);

    AIAbilityManager aiAbilityManager;
    // Appended on the main thread, taken from on the SDK's thread.
    QList<ScreenShotData> pendingRequests;
    // Guards pendingRequests; never held while emitting or submitting (the
    // SDK may answer inside the submission).
    std::mutex pendingMutex;
};
