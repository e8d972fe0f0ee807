#include "screensaverservice.h"

#include <QDBusConnection>
#include <QDBusMessage>

ScreenSaverService::ScreenSaverService(QObject *parent) : QObject(parent) {}

bool ScreenSaverService::followFreedesktopScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Desktops publish the interface on either path.
    const bool a = bus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                               QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                               SLOT(onActiveChanged(bool)));
    const bool b = bus.connect(QString(), QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                               QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
    return a && b;
}

void ScreenSaverService::sendLock()
{
    send(QStringLiteral("lock"));
}

void ScreenSaverService::sendUnlock()
{
    send(QStringLiteral("unlock"));
}

void ScreenSaverService::onActiveChanged(bool active)
{
    send(active ? QStringLiteral("lock") : QStringLiteral("unlock"));
}

void ScreenSaverService::send(const QString &name)
{
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("org.vemo.ScreenSaver"), name));
}
