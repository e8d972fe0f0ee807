#pragma once

// Test control of the window-manager stand-in started with --scripted.

#include <QByteArray>
#include <QImage>
#include <QString>

class KWinStandInControl
{
public:
    static QString executable() { return QStringLiteral("vemo-kwin-standin"); }
    static QString busName() { return QStringLiteral("org.vemo.KWin"); }

    // The image the next screenshots deliver, converted to the format.
    bool setNextImage(const QImage &image, QImage::Format format);
    void setRawPayload(const QByteArray &bytes);
    static QByteArray header(qint32 width, qint32 height, qint32 format);
    void setDelivery(int headerSplit, int chunkSize, int chunkDelayMs);
    void setStall(qint64 afterBytes, int stallMs);
    void setTruncateAfter(qint64 bytes);
    void setNeverWrite(bool neverWrite);
    void setActivePid(uint pid);
    // The focus moves to pid while the next screenshot is taken.
    void setActivePidAfterScreenshot(uint pid);
    void setPidFails(bool fails);
    void setThresholdAccepted(bool accepted);
    void emitContentChanged(double rate);
    int lastScreenIndex();
    int screenshotCalls();
    void reset();
};
