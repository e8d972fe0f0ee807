#include "kwincontrol.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

struct Control
{
    template<typename... Args>
    QDBusMessage call(const QString &method, Args... args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.vemo.KWin"),
                                                              QStringLiteral("/TestControl"),
                                                              QStringLiteral("org.vemo.KWin.TestControl"), method);
        message.setArguments({QVariant::fromValue(args)...});
        return QDBusConnection::sessionBus().call(message);
    }
};

Control control()
{
    return Control();
}

} // namespace

bool KWinStandInControl::setNextImage(const QImage &image, QImage::Format format)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QDBusReply<bool> reply = control().call(QStringLiteral("setNextImage"), png, static_cast<int>(format));
    return reply.isValid() && reply.value();
}

void KWinStandInControl::setRawPayload(const QByteArray &bytes)
{
    control().call(QStringLiteral("setRawPayload"), bytes);
}

QByteArray KWinStandInControl::header(qint32 width, qint32 height, qint32 format)
{
    const qint32 fields[3] = {width, height, format};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof fields);
}

void KWinStandInControl::setDelivery(int headerSplit, int chunkSize, int chunkDelayMs)
{
    control().call(QStringLiteral("setDelivery"), headerSplit, chunkSize, chunkDelayMs);
}

void KWinStandInControl::setStall(qint64 afterBytes, int stallMs)
{
    control().call(QStringLiteral("setStall"), static_cast<qlonglong>(afterBytes), stallMs);
}

void KWinStandInControl::setTruncateAfter(qint64 bytes)
{
    control().call(QStringLiteral("setTruncateAfter"), static_cast<qlonglong>(bytes));
}

void KWinStandInControl::setNeverWrite(bool neverWrite)
{
    control().call(QStringLiteral("setNeverWrite"), neverWrite);
}

void KWinStandInControl::setActivePid(uint pid)
{
    control().call(QStringLiteral("setActivePid"), pid);
}

void KWinStandInControl::setPidFails(bool fails)
{
    control().call(QStringLiteral("setPidFails"), fails);
}

void KWinStandInControl::setThresholdAccepted(bool accepted)
{
    control().call(QStringLiteral("setThresholdAccepted"), accepted);
}

void KWinStandInControl::emitContentChanged(double rate)
{
    control().call(QStringLiteral("emitContentChanged"), rate);
}

int KWinStandInControl::lastScreenIndex()
{
    QDBusReply<int> reply = control().call(QStringLiteral("lastScreenIndex"));
    return reply.isValid() ? reply.value() : -100;
}

int KWinStandInControl::screenshotCalls()
{
    QDBusReply<int> reply = control().call(QStringLiteral("screenshotCalls"));
    return reply.isValid() ? reply.value() : -1;
}

void KWinStandInControl::reset()
{
    control().call(QStringLiteral("reset"));
}
