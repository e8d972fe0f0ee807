#include "kwinservice.h"

#include <KWindowInfo>
#include <KX11Extras>
#include <netwm_def.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <unistd.h>

namespace {

QByteArray headerAndPixels(const QImage &image)
{
    const qint32 header[3] = {image.width(), image.height(), static_cast<qint32>(image.format())};
    QByteArray bytes(reinterpret_cast<const char *>(header), sizeof header);
    bytes.append(reinterpret_cast<const char *>(image.constBits()), static_cast<int>(image.sizeInBytes()));
    return bytes;
}

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

ScreenshotObject::ScreenshotObject(Script *script, QObject *parent) : QObject(parent), m_script(script) {}

QByteArray ScreenshotObject::realScreenPayload(int screen) const
{
    if (!onX11())
        return QByteArray();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *target = (screen >= 0 && screen < screens.size()) ? screens.at(screen) : QGuiApplication::primaryScreen();
    if (!target)
        return QByteArray();
    QImage image = target->grabWindow(0).toImage();
    if (image.isNull())
        return QByteArray();
    // A copy has the default row padding that the pipe's readers assume.
    return headerAndPixels(image.convertToFormat(QImage::Format_RGB32).copy());
}

void ScreenshotObject::screenshotFullscreen(const QDBusUnixFileDescriptor &fd, bool captureCursor, int screen)
{
    Q_UNUSED(captureCursor)
    m_script->lastScreenIndex = screen;
    ++m_script->screenshotCalls;
    if (m_script->pidAfterScreenshot) {
        m_script->activePid = m_script->pidAfterScreenshot;
        m_script->pidAfterScreenshot = 0;
        m_script->pidFails = false;
    }

    // Reply first, then write: the caller closes its write end only after
    // the call has returned.
    setDelayedReply(true);
    connection().send(message().createReply());

    if (m_script->neverWrite) {
        m_heldDescriptors.append(fd);
        return;
    }
    WritePlan plan = m_script->plan;
    if (!m_script->scripted)
        plan.payload = realScreenPayload(screen);
    const int own = ::dup(fd.fileDescriptor());
    if (own < 0)
        return;
    startScreenshotWriter(own, plan);
}

KWinObject::KWinObject(Script *script, QObject *parent) : QObject(parent), m_script(script) {}

uint KWinObject::getActiveWindowPid()
{
    if (m_script->scripted) {
        if (m_script->pidFails)
            sendErrorReply(QDBusError::Failed, QStringLiteral("no active window"));
        return m_script->activePid;
    }
    if (onX11()) {
        const WId active = KX11Extras::activeWindow();
        if (active) {
            const KWindowInfo info(active, NET::WMPid);
            if (info.valid() && info.pid() > 0)
                return static_cast<uint>(info.pid());
        }
    }
    sendErrorReply(QDBusError::Failed, QStringLiteral("no active window"));
    return 0;
}

void KWinObject::setContentChangeThreshold(double threshold)
{
    Q_UNUSED(threshold)
    // Without change detection of its own the service declines, and the
    // program captures on every tick and filters repeats itself.
    if (!m_script->thresholdAccepted)
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("content change detection is not available"));
}

ControlObject::ControlObject(Script *script, KWinObject *kwin, QObject *parent)
    : QObject(parent), m_script(script), m_kwin(kwin)
{
}

bool ControlObject::setNextImage(const QByteArray &encoded, int format)
{
    QImage image = QImage::fromData(encoded);
    if (image.isNull() || format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return false;
    image = image.convertToFormat(static_cast<QImage::Format>(format)).copy();
    m_script->plan.payload = headerAndPixels(image);
    return true;
}

void ControlObject::setRawPayload(const QByteArray &bytes)
{
    m_script->plan.payload = bytes;
}

void ControlObject::setDelivery(int headerSplit, int chunkSize, int chunkDelayMs)
{
    m_script->plan.headerSplit = headerSplit;
    m_script->plan.chunkSize = chunkSize;
    m_script->plan.chunkDelayMs = chunkDelayMs;
}

void ControlObject::setStall(qlonglong afterBytes, int stallMs)
{
    m_script->plan.stallAfter = afterBytes;
    m_script->plan.stallMs = stallMs;
}

void ControlObject::setTruncateAfter(qlonglong bytes)
{
    m_script->plan.truncateAfter = bytes;
}

void ControlObject::setNeverWrite(bool neverWrite)
{
    m_script->neverWrite = neverWrite;
}

void ControlObject::setActivePid(uint pid)
{
    m_script->activePid = pid;
}

void ControlObject::setActivePidAfterScreenshot(uint pid)
{
    m_script->pidAfterScreenshot = pid;
}

void ControlObject::setPidFails(bool fails)
{
    m_script->pidFails = fails;
}

void ControlObject::setThresholdAccepted(bool accepted)
{
    m_script->thresholdAccepted = accepted;
}

void ControlObject::emitContentChanged(double rate)
{
    emit m_kwin->screenContentChanged(rate);
}

int ControlObject::lastScreenIndex() const
{
    return m_script->lastScreenIndex;
}

int ControlObject::screenshotCalls() const
{
    return m_script->screenshotCalls;
}

void ControlObject::reset()
{
    const int calls = m_script->screenshotCalls;
    *m_script = Script();
    m_script->scripted = true;
    m_script->screenshotCalls = calls;
}
