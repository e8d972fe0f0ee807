#include "userguidecontrol.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <unistd.h>

QString UserGuideStandInControl::busName()
{
    return QStringLiteral("com.tavexUserGuide.hotel_") + QString::number(getuid());
}

namespace {

QVariant askControl(const QString &method)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(UserGuideStandInControl::busName(),
                                                             QStringLiteral("/TestControl"),
                                                             QStringLiteral("com.tavex.lumentrac.StandIn.UserGuide"), method);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().first();
}

} // namespace

QStringList UserGuideStandInControl::requests()
{
    return askControl(QStringLiteral("requests")).toStringList();
}

int UserGuideStandInControl::repliesExpected()
{
    return askControl(QStringLiteral("repliesExpected")).toInt();
}
