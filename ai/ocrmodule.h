#pragma once

#include "sharedtypes.h"

#include <QList>
#include <QObject>
#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>

struct _TextRecognitionSession;
struct _TextRecognitionModelConfig;
struct _TextRecognitionResult;

// Text recognition of a region that the user selected, on a vision session
// of its own. A request blocks its caller in a nested event loop (the UI
// keeps painting and handling input) until its result arrives or its task
// id is cancelled.
class OcrModule : public QObject
{
    Q_OBJECT
public:
    explicit OcrModule(QObject *parent = nullptr);
    ~OcrModule() override;

    // GUI thread. Empty when nothing was recognised, the session or the
    // encoding failed, or the request was cancelled.
    QVector<OCRTextData> getOCRTextDataSync(const OCRTask &task);
    void cancelRecognizeTextInImage(const QString &taskID);

Q_SIGNALS:
    void ocrResultReady(QVector<OCRTextData> &ocrTextDatas, const QString &taskID);
    void ocrTaskCancelled(const QString &taskID);

private:
    void init();
    bool initSessionWithRetry(unsigned int times);
    void onResult(_TextRecognitionResult *result);
    void removeRefusedTask(const QString &taskID);

    friend void ocrModuleResultFunction(_TextRecognitionResult *result, void *userData);

    int lastInitResult = -1;
    QList<OCRTask> tasks;
    std::thread initThread;
    std::atomic<bool> inited{false};
    _TextRecognitionModelConfig *modelConfig = nullptr;
    _TextRecognitionSession *session = nullptr;
    // Guards tasks; never held while emitting or calling the SDK, which may
    // answer inside the submission.
    std::mutex tasksMutex;
};
