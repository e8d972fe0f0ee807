#pragma once

#include "livecount.h"

#include <QObject>
#include <QString>

#include <string>

class QImage;

// Asks the multimodal-model service for a short summary of an image: a JSON
// POST to "/minicpm_inference", one connection per request. The service's
// address comes from the environment: LUMENTRAC_MULTIMODAL_HOST (default
// "127.0.0.1") and LUMENTRAC_MULTIMODAL_PORT (default "57693").
class MultiModel : public QObject
{
    Q_OBJECT
public:
    explicit MultiModel(QObject *parent = nullptr);
    ~MultiModel() override;

    // A null string when the image is null or the answer is not JSON.
    QString getImageSemanticInfo(const QImage &image);
    // The answer body as UTF-8 text, empty or partial when the transfer
    // fails, times out or is interrupted (QThread::requestInterruption of the
    // calling thread); empty when the body grows past a few megabytes.
    QString postRequest(const QString &url, const std::string &body);
    QString imageToBase64(const QImage &image);

private:
    QString host;
    QString port;
    QString userQuery;
    QString sceneName;
    int textLength;
    LiveCount<MultiModel> m_liveCount;
};
