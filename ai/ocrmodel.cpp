#include "ocrmodel.h"

#include "textrecognition.h"
#include "visionsession.h"

#include <QByteArray>
#include <QDebug>
#include <QImage>

void ocrModelTrampoline(_TextRecognitionResult *result, void *userData)
{
    auto *model = static_cast<OcrModel *>(userData);
    if (!result) {
        qDebug() << "OCR的SDK传入的result为空";
        model->deliver({});
        return;
    }
    model->callback(result, userData);
}

OcrModel::OcrModel()
{
    initThread = std::thread(&OcrModel::init, this);
}

OcrModel::~OcrModel()
{
    releaseSession();
}

void OcrModel::releaseSession()
{
    if (initThread.joinable())
        initThread.join();
    inited = false;
    releaseVisionSession(modelConfig, session);
}

void OcrModel::init()
{
    session = text_recognition_create_session();
    if (!session) {
        qDebug() << "text_recognition_create_session failed";
        inited = false;
        return;
    }
    modelConfig = configureVisionSession(session);
    if (!initSessionWithRetry(OCR_INIT_ATTEMPTS)) {
        qWarning() << "Warning: Text_recognition_init_session failed";
        inited = false;
        return;
    }
    // Results must have their receiver before requests are accepted, or the
    // first answers would be lost and every later text would land on the
    // frame before its own. The trampoline tolerates a missing function.
    registerTrampoline();
    inited = true;
}

bool OcrModel::initSessionWithRetry(unsigned int times)
{
    return initVisionSessionWithRetry(session, times, lastInitResult);
}

void OcrModel::registerTrampoline()
{
    text_recognition_result_set_callback(session, &ocrModelTrampoline, this);
}

void OcrModel::setImageOCRResultCallback(ResultCallback callback)
{
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        imageOCRResultCallback = std::move(callback);
    }
    // Registering again is harmless: it is the same trampoline and user data.
    if (inited)
        registerTrampoline();
    else
        qWarning() << "Warning: text recognition session is not initialized";
}

bool OcrModel::requestOCRTextDataAsync(const QImage &image)
{
    if (!inited) {
        qWarning() << "Warning: vision session is not initialized";
        return false;
    }
    QByteArray png;
    if (!encodeVisionImage(image, &png))
        return false;
    return requestOCRTextDataAsync(png);
}

bool OcrModel::requestOCRTextDataAsync(const QByteArray &png)
{
    if (!inited) {
        qWarning() << "Warning: vision session is not initialized";
        return false;
    }
    return submitVisionImage(session, png);
}

OcrModel::ResultCallback OcrModel::storedCallback()
{
    ResultCallback function;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        function = imageOCRResultCallback;
    }
    if (!function)
        qWarning() << "ocr result callback is nullptr";
    return function;
}

void OcrModel::callback(_TextRecognitionResult *result, void *)
{
    // The copy runs outside the lock, so the function may install another.
    if (const ResultCallback function = storedCallback())
        function(textLinesOfResult(result));
}

void OcrModel::deliver(const QVector<OCRTextData> &lines)
{
    if (const ResultCallback function = storedCallback())
        function(lines);
}
