#pragma once

#include "sharedtypes.h"

#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class QImage;
struct _TextRecognitionSession;
struct _TextRecognitionModelConfig;
struct _TextRecognitionResult;

// The vision-SDK session that reads the text of captured frames. A request
// hands PNG bytes to the SDK and returns at once; each accepted request ends
// in exactly one call of the installed function, in submission order, on
// the SDK's thread.
class OcrModel
{
public:
    using ResultCallback = std::function<void(const QVector<OCRTextData> &)>;

    OcrModel();
    ~OcrModel();
    OcrModel(const OcrModel &) = delete;
    OcrModel &operator=(const OcrModel &) = delete;

    void setImageOCRResultCallback(ResultCallback callback);
    // True when the SDK accepted the image: then exactly one delivery
    // follows for it; false when nothing was submitted.
    bool requestOCRTextDataAsync(const QImage &image);
    // The same for an image already encoded as PNG.
    bool requestOCRTextDataAsync(const QByteArray &png);
    // Converts one SDK result and delivers it; called only by the trampoline.
    void callback(_TextRecognitionResult *result, void *userData);
    // Ends recognition for good: waits for the start thread and destroys the
    // session, after which no delivery runs or follows. The owner calls it
    // before the state that the installed function touches goes away.
    void releaseSession();

private:
    void init();
    bool initSessionWithRetry(unsigned int times);
    void registerTrampoline();
    ResultCallback storedCallback();
    void deliver(const QVector<OCRTextData> &lines);

    friend void ocrModelTrampoline(_TextRecognitionResult *result, void *userData);

    ResultCallback imageOCRResultCallback;
    int lastInitResult = 0;
    std::thread initThread;
    std::atomic<bool> inited{false};
    _TextRecognitionModelConfig *modelConfig = nullptr;
    _TextRecognitionSession *session = nullptr;
    // Guards imageOCRResultCallback. Never held across an SDK call or a
    // delivery: the SDK may answer inside a call.
    std::mutex callbackMutex;
};
