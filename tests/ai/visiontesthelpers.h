#pragma once

#include "sharedtypes.h"
#include "textrecognition_control.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QThread>
#include <QVector>

// Black text on a white strip, as a terminal or editor shows it.
inline QImage renderedText(const QStringList &lines, int pixelSize = 20)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    QImage image(40 + pixelSize * 20, 20 + lines.size() * pixelSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(20, 10 + pixelSize * (2 * i + 1), lines.at(i));
    return image;
}

inline QImage smallImage()
{
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

inline QStringList textsOf(const QVector<OCRTextData> &lines)
{
    QStringList texts;
    for (const OCRTextData &line : lines)
        texts << line.text;
    return texts;
}

// Sessions start on a thread of their own. Submits a scripted "probe" with
// `submit` until the session accepts one; false when it never does.
template<typename Submit>
bool submitProbeUntilAccepted(Submit submit)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const int accepted = visionstandin::acceptedSubmissions();
        visionstandin::appendScriptedResult(visionstandin::linesResult({"probe"}));
        submit();
        if (visionstandin::acceptedSubmissions() != accepted)
            return true;
        // A refused probe leaves its script queued.
        visionstandin::clearScriptedResults();
        QThread::msleep(5);
    }
    return false;
}
