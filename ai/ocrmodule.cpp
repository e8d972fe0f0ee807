#include "ocrmodule.h"

#include "textrecognition.h"
#include "visionsession.h"

#include <QByteArray>
#include <QDebug>
#include <QEventLoop>
#include <QMetaType>

#include <memory>

void ocrModuleResultFunction(_TextRecognitionResult *result, void *userData)
{
    static_cast<OcrModule *>(userData)->onResult(result);
}

OcrModule::OcrModule(QObject *parent)
    : QObject(parent)
{
    // The name under which ocrResultReady's first argument crosses threads.
    qRegisterMetaType<QVector<OCRTextData>>("QVector<OCRTextData>&");
    initThread = std::thread(&OcrModule::init, this);
}

OcrModule::~OcrModule()
{
    if (initThread.joinable())
        initThread.join();
    inited = false;
    releaseVisionSession(modelConfig, session);
}

void OcrModule::init()
{
    session = text_recognition_create_session();
    if (!session) {
        qWarning() << "failed to create text recognition session";
        inited = false;
        return;
    }
    modelConfig = configureVisionSession(session);
    if (!initSessionWithRetry(OCR_INIT_ATTEMPTS)) {
        qWarning() << "Warning: failed to init text recognition session";
        inited = false;
        return;
    }
    text_recognition_result_set_callback(session, &ocrModuleResultFunction, this);
    inited = true;
}

bool OcrModule::initSessionWithRetry(unsigned int times)
{
    return initVisionSessionWithRetry(session, times, lastInitResult);
}

QVector<OCRTextData> OcrModule::getOCRTextDataSync(const OCRTask &task)
{
    if (!inited) {
        qWarning() << "Warning: text recognition session is not initialized";
        return {};
    }
    QByteArray png;
    if (!encodeVisionImage(task.image, &png))
        return {};

    {
        // Queued before the submission, so its result always finds it.
        std::lock_guard<std::mutex> lock(tasksMutex);
        tasks.append(task);
    }

    // Connected before the submission: the SDK may answer inside it, or
    // before the loop runs, and that answer must end this wait. The handlers
    // share the wait's state instead of this frame: a result queued to them
    // before the disconnection is still delivered, possibly to an outer wait
    // after this call has returned.
    struct Wait
    {
        QString taskID;
        QVector<OCRTextData> result;
        bool ended = false;
        QEventLoop *loop = nullptr;
    };
    const auto wait = std::make_shared<Wait>();
    wait->taskID = task.taskID;
    QEventLoop loop;
    wait->loop = &loop;
    const QMetaObject::Connection resultConnection = connect(
        this, &OcrModule::ocrResultReady, this, [wait](QVector<OCRTextData> &lines, const QString &id) {
            if (wait->ended || id != wait->taskID)
                return;
            wait->result = lines;
            wait->ended = true;
            wait->loop->quit();
        });
    const QMetaObject::Connection cancelConnection = connect(
        this, &OcrModule::ocrTaskCancelled, this, [wait](const QString &id) {
            if (wait->ended || id != wait->taskID)
                return;
            wait->ended = true;
            wait->loop->quit();
        });

    if (!submitVisionImage(session, png))
        removeRefusedTask(task.taskID);
    else if (!wait->ended)
        loop.exec();

    disconnect(resultConnection);
    disconnect(cancelConnection);
    // Late deliveries find the wait over and leave the loop alone.
    wait->ended = true;
    wait->loop = nullptr;
    return wait->result;
}

void OcrModule::removeRefusedTask(const QString &taskID)
{
    // Tasks are appended on this thread only, so the newest entry with this
    // id is the one that was just refused.
    std::lock_guard<std::mutex> lock(tasksMutex);
    for (int i = tasks.size() - 1; i >= 0; --i) {
        if (tasks.at(i).taskID == taskID) {
            tasks.removeAt(i);
            return;
        }
    }
}

void OcrModule::onResult(_TextRecognitionResult *result)
{
    OCRTask task;
    {
        std::lock_guard<std::mutex> lock(tasksMutex);
        if (tasks.isEmpty())
            return;
        task = tasks.takeFirst();
    }
    if (task.cancelled)
        return;
    QVector<OCRTextData> lines;
    if (!result)
        qDebug() << "OCR的SDK传入的result为空";
    else
        lines = textLinesOfResult(result);
    Q_EMIT ocrResultReady(lines, task.taskID);
}

void OcrModule::cancelRecognizeTextInImage(const QString &taskID)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(tasksMutex);
        for (OCRTask &task : tasks) {
            if (task.taskID == taskID) {
                task.cancelled = true;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        qWarning() << "No task to cancel";
        return;
    }
    Q_EMIT ocrTaskCancelled(taskID);
}
