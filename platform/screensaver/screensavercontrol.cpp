#include "screensavercontrol.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

bool callControl(const QString &method)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.vemo.ScreenSaver"),
                                                             QStringLiteral("/TestControl"),
                                                             QStringLiteral("org.vemo.ScreenSaver.TestControl"), method);
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool ScreenSaverStandInControl::sendLock()
{
    return callControl(QStringLiteral("sendLock"));
}

bool ScreenSaverStandInControl::sendUnlock()
{
    return callControl(QStringLiteral("sendUnlock"));
}
