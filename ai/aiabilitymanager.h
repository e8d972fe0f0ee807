#pragma once

#include "embeddingmodel.h"
#include "ocrmodel.h"
#include "sharedtypes.h"

#include <QObject>
#include <QThread>
#include <QVector>

#include <functional>

class ImageSemanticModule;

// Owns the AI back ends: the embedding session, the frame OCR session and
// the image-summary module on a thread of its own.
class AIAbilityManager : public QObject
{
    Q_OBJECT
public:
    explicit AIAbilityManager(QObject *parent = nullptr);
    ~AIAbilityManager() override;

    void setImageOCRResultCallback(std::function<void(const QVector<OCRTextData> &)> callback);
    // True when the image was handed to the vision SDK.
    bool getOCRTextDataAsync(const QImage &image);
    bool getOCRTextDataAsync(const QByteArray &png);
    QVector<float> getImageEmbeddingSync(const QImage &image) const;
    QVector<float> getTextEmbeddingSync(const QString &text) const;
    void getImageSemanticInfoAsync(const QImage &image);
    void setImageSemanticResultCallback(std::function<void(const QString &)> callback);
    // Destroys the frame OCR session; no OCR result runs or follows after it.
    void releaseOcrSession();

private:
    ImageSemanticModule *imageSemanticModule = nullptr;
    QThread imageSemanticThread;
    EmbeddingModel embeddingModel;
    OcrModel ocrModel;
};
