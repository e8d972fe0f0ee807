#pragma once

#include <QObject>

// Sends the desktop screen saver's "lock" and "unlock" signals on "/".
class ScreenSaverService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vemo.ScreenSaver.TestControl")
public:
    explicit ScreenSaverService(QObject *parent = nullptr);

    // Follows org.freedesktop.ScreenSaver's ActiveChanged(bool) from any sender.
    bool followFreedesktopScreenSaver();

public Q_SLOTS:
    Q_SCRIPTABLE void sendLock();
    Q_SCRIPTABLE void sendUnlock();

private Q_SLOTS:
    void onActiveChanged(bool active);

private:
    void send(const QString &name);
};
