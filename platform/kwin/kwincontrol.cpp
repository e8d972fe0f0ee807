#include "kwincontrol.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

template<typename... Args>
QDBusMessage callControl(const QString &method, Args... args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.vemo.KWin"), QStringLiteral("/TestControl"),
                                                          QStringLiteral("org.vemo.KWin.TestControl"), method);
    message.setArguments({QVariant::fromValue(args)...});
    return QDBusConnection::sessionBus().call(message);
}

} // namespace

bool KWinStandInControl::setNextImage(const QImage &image, QImage::Format format)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QDBusReply<bool> reply = callControl(QStringLiteral("setNextImage"), png, static_cast<int>(format));
    return reply.isValid() && reply.value();
}

void KWinStandInControl::setRawPayload(const QByteArray &bytes)
{
    callControl(QStringLiteral("setRawPayload"), bytes);
}

QByteArray KWinStandInControl::header(qint32 width, qint32 height, qint32 format)
{
    const qint32 fields[3] = {width, height, format};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof fields);
}

void KWinStandInControl::setDelivery(int headerSplit, int chunkSize, int chunkDelayMs)
{
    callControl(QStringLiteral("setDelivery"), headerSplit, chunkSize, chunkDelayMs);
}

void KWinStandInControl::setStall(qint64 afterBytes, int stallMs)
{
    callControl(QStringLiteral("setStall"), static_cast<qlonglong>(afterBytes), stallMs);
}

void KWinStandInControl::setTruncateAfter(qint64 bytes)
{
    callControl(QStringLiteral("setTruncateAfter"), static_cast<qlonglong>(bytes));
}

void KWinStandInControl::setNeverWrite(bool neverWrite)
{
    callControl(QStringLiteral("setNeverWrite"), neverWrite);
}

void KWinStandInControl::setActivePid(uint pid)
{
    callControl(QStringLiteral("setActivePid"), pid);
}

void KWinStandInControl::setActivePidAfterScreenshot(uint pid)
{
    callControl(QStringLiteral("setActivePidAfterScreenshot"), pid);
}

void KWinStandInControl::setPidFails(bool fails)
{
    callControl(QStringLiteral("setPidFails"), fails);
}

void KWinStandInControl::setThresholdAccepted(bool accepted)
{
    callControl(QStringLiteral("setThresholdAccepted"), accepted);
}

void KWinStandInControl::emitContentChanged(double rate)
{
    callControl(QStringLiteral("emitContentChanged"), rate);
}

int KWinStandInControl::lastScreenIndex()
{
    QDBusReply<int> reply = callControl(QStringLiteral("lastScreenIndex"));
    return reply.isValid() ? reply.value() : -100;
}

int KWinStandInControl::screenshotCalls()
{
    QDBusReply<int> reply = callControl(QStringLiteral("screenshotCalls"));
    return reply.isValid() ? reply.value() : -1;
}

void KWinStandInControl::reset()
{
    callControl(QStringLiteral("reset"));
}
