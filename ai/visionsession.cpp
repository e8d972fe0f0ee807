#include "visionsession.h"

#include "fastpng.h"
#include "retrypause.h"
#include "textrecognition.h"

#include <QDebug>
#include <QImage>

_TextRecognitionModelConfig *configureVisionSession(_TextRecognitionSession *session)
{
    TextRecognitionModelConfig *config = text_recognition_model_config_create();
    text_recognition_model_config_set_name(config, "vision");
    text_recognition_model_config_set_deploy_type(config, 0);
    text_recognition_set_model_config(session, config);
    return config;
}

bool initVisionSessionWithRetry(_TextRecognitionSession *session, unsigned int times, int &lastInitResult)
{
    for (unsigned int i = 0; i < times; ++i) {
        lastInitResult = text_recognition_init_session(session);
        if (lastInitResult == 0)
            return true;
        qWarning() << "failed to init text recognition session, retry" << i << "times" << lastInitResult;
        pauseAfterFailedAttempt();
    }
    return false;
}

void releaseVisionSession(_TextRecognitionModelConfig *&modelConfig, _TextRecognitionSession *&session)
{
    text_recognition_model_config_destroy(&modelConfig);
    modelConfig = nullptr;
    text_recognition_destroy_session(&session);
    session = nullptr;
}

bool encodeVisionImage(const QImage &image, QByteArray *png)
{
    // The SDK decodes the bytes and lets them go: a fast PNG costs a
    // fraction of a small one, for the same pixels.
    *png = encodeFastPng(image);
    if (png->isEmpty()) {
        qDebug() << "image save error";
        return false;
    }
    return true;
}

bool submitVisionImage(_TextRecognitionSession *session, const QByteArray &png)
{
    const int code = text_recognition_recognize_text_from_image_data_async(
        session, reinterpret_cast<const unsigned char *>(png.constData()), static_cast<int32_t>(png.size()));
    if (code != TEXT_RECOGNITION_ACCEPTED) {
        qWarning() << "Warning: text recognition refused the image" << code;
        return false;
    }
    return true;
}

QVector<OCRTextData> textLinesOfResult(_TextRecognitionResult *result)
{
    QVector<OCRTextData> lines;
    int lineCount = 0;
    TextLine **handles = text_recognition_result_get_text_lines(result, &lineCount);
    if (!handles) {
        qWarning() << "No text detected in image.";
        return lines;
    }
    for (int i = 0; i < lineCount; ++i) {
        const char *value = text_line_get_value(handles[i]);
        int pointCount = 0;
        const int32_t *points = text_line_get_corner_points(handles[i], &pointCount);
        if (!points) {
            qWarning() << "text_line_get_corner_points failed";
            continue;
        }
        OCRTextData line;
        line.text = value ? QString::fromUtf8(value) : QString();
        for (int p = 0; p < pointCount; ++p)
            line.cornerPoints << QPointF(static_cast<float>(points[2 * p]), static_cast<float>(points[2 * p + 1]));
        lines.append(line);
    }
    return lines;
}
