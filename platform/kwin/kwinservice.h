#pragma once

#include "screenshotwriter.h"

#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QList>
#include <QObject>

// What the scripted mode answers; real mode leaves it empty and asks X11.
struct Script
{
    bool scripted = false;
    bool thresholdAccepted = false;
    uint activePid = 0;
    // When not 0: the focus moves to this process as the next screenshot
    // is taken, once (also from no window at all).
    uint pidAfterScreenshot = 0;
    bool pidFails = false;
    bool neverWrite = false;
    WritePlan plan;   // payload: the next image's bytes or the raw bytes set
    int lastScreenIndex = -2;
    int screenshotCalls = 0;
};

// "/Screenshot", interface "org.vemo.kwin.Screenshot".
class ScreenshotObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vemo.kwin.Screenshot")
public:
    explicit ScreenshotObject(Script *script, QObject *parent = nullptr);

public Q_SLOTS:
    Q_SCRIPTABLE void screenshotFullscreen(const QDBusUnixFileDescriptor &fd, bool captureCursor, int screen);

private:
    QByteArray realScreenPayload(int screen) const;

    Script *m_script;
    QList<QDBusUnixFileDescriptor> m_heldDescriptors;
};

// "/KWin", interface "org.vemo.KWin".
class KWinObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vemo.KWin")
public:
    explicit KWinObject(Script *script, QObject *parent = nullptr);

public Q_SLOTS:
    Q_SCRIPTABLE uint getActiveWindowPid();
    Q_SCRIPTABLE void setContentChangeThreshold(double threshold);

Q_SIGNALS:
    Q_SCRIPTABLE void screenContentChanged(double imageChangeRate);

private:
    Script *m_script;
};

// "/TestControl", interface "org.vemo.KWin.TestControl": scripted mode only.
class ControlObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vemo.KWin.TestControl")
public:
    ControlObject(Script *script, KWinObject *kwin, QObject *parent = nullptr);

public Q_SLOTS:
    // The next screenshots: an encoded image converted to the given QImage::Format.
    Q_SCRIPTABLE bool setNextImage(const QByteArray &encoded, int format);
    // Exact bytes for the pipe instead of an image (headers of any kind).
    Q_SCRIPTABLE void setRawPayload(const QByteArray &bytes);
    Q_SCRIPTABLE void setDelivery(int headerSplit, int chunkSize, int chunkDelayMs);
    Q_SCRIPTABLE void setStall(qlonglong afterBytes, int stallMs);
    Q_SCRIPTABLE void setTruncateAfter(qlonglong bytes);
    Q_SCRIPTABLE void setNeverWrite(bool neverWrite);
    Q_SCRIPTABLE void setActivePid(uint pid);
    Q_SCRIPTABLE void setActivePidAfterScreenshot(uint pid);
    Q_SCRIPTABLE void setPidFails(bool fails);
    Q_SCRIPTABLE void setThresholdAccepted(bool accepted);
    Q_SCRIPTABLE void emitContentChanged(double rate);
    Q_SCRIPTABLE int lastScreenIndex() const;
    Q_SCRIPTABLE int screenshotCalls() const;
    Q_SCRIPTABLE void reset();

private:
    Script *m_script;
    KWinObject *m_kwin;
};
