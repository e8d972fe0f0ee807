#pragma once

// Region OCR starts its recognition session on a thread of its own; tests
// wait for it through the reader, with scripted probes of the vision stand-in.

#include "videoreader.h"
#include "visiontesthelpers.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

// Submits scripted probes until the reader's recognition session answers.
inline bool waitUntilOcrReady(VideoReader &reader)
{
    QSignalSpy ready(&reader, &VideoReader::screenshotOCRTextDataReady);
    OCRTask probe;
    probe.image = smallImage();
    probe.taskID = QStringLiteral("probe");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const int accepted = visionstandin::acceptedSubmissions();
        visionstandin::appendScriptedResult(visionstandin::linesResult({"probe"}));
        reader.requestOcrResult(probe);
        if (!ready.isEmpty() && !ready.takeLast().at(0).value<QVector<OCRTextData>>().isEmpty())
            return true;
        if (visionstandin::acceptedSubmissions() != accepted)
            return false;
        visionstandin::reset();
        visionstandin::setLanguages("eng");
        QThread::msleep(50);
    }
    return false;
}
