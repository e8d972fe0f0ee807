#include "aiabilityprovider.h"

#include <QImage>

AIAbilityProvider *AIAbilityProvider::getInstance()
{
    static AIAbilityProvider instance;
    return &instance;
}

AIAbilityProvider::AIAbilityProvider()
    : QObject(nullptr)
{
    aiAbilityManager.setImageOCRResultCallback([this](const QVector<OCRTextData> &lines) { onOCRResult(lines); });
    connect(this, &AIAbilityProvider::requestImageOCRData, this, &AIAbilityProvider::onRequestImageOCRData);
    connect(this, &AIAbilityProvider::requestScreenshotOCRData, this, &AIAbilityProvider::onRequestScreenshotOCRData);
    connect(this, &AIAbilityProvider::requestScreenshotOCRPngData, this,
            &AIAbilityProvider::onRequestScreenshotOCRPngData);
}

AIAbilityProvider::~AIAbilityProvider()
{
    // The OCR session goes first: a result in flight runs onOCRResult on the
    // SDK's thread and must not reach a request list or a function that is
    // already gone.
    aiAbilityManager.releaseOcrSession();
}

QVector<float> AIAbilityProvider::embeddingImage(const QImage &image) const
{
    return aiAbilityManager.getImageEmbeddingSync(image);
}

QVector<float> AIAbilityProvider::embeddingText(const QString &text) const
{
    return aiAbilityManager.getTextEmbeddingSync(text);
}

void AIAbilityProvider::onRequestImageOCRData(const QImage &image)
{
    submit(ScreenShotData(), [&] { return aiAbilityManager.getOCRTextDataAsync(image); });
}

void AIAbilityProvider::onRequestScreenshotOCRData(const QImage &image, ScreenShotData &data)
{
    submit(data, [&] { return aiAbilityManager.getOCRTextDataAsync(image); });
}

void AIAbilityProvider::onRequestScreenshotOCRPngData(const QByteArray &png, ScreenShotData &data)
{
    submit(data, [&] { return aiAbilityManager.getOCRTextDataAsync(png); });
}

void AIAbilityProvider::submit(const ScreenShotData &record, const std::function<bool()> &submission)
{
    // Queued before the submission, so a result can never arrive first.
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingRequests.append(record);
    }
    if (submission())
        return;
    // No result will come for it. Requests are queued on this thread only
    // and results take from the front, so the last entry is this one.
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (!pendingRequests.isEmpty())
        pendingRequests.removeLast();
}

void AIAbilityProvider::onOCRResult(const QVector<OCRTextData> &lines)
{
    ScreenShotData entry;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (pendingRequests.isEmpty())
            return;
        entry = pendingRequests.takeFirst();
    }
    if (entry.videoName.isEmpty()) {
        Q_EMIT imageOCRDataReady(lines);
        return;
    }
    for (const OCRTextData &line : lines)
        entry.ocrText += line.text + QStringLiteral("; ");
    Q_EMIT screenshotOCRDataReady(entry);
}
