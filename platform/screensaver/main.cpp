#include "screensaverservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool scripted = app.arguments().contains(QStringLiteral("--scripted"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenSaverService service;
    bool ok = true;
    if (scripted)
        ok = bus.registerObject(QStringLiteral("/TestControl"), &service, QDBusConnection::ExportScriptableSlots);
    else
        ok = service.followFreedesktopScreenSaver();
    if (!ok || !bus.registerService(QStringLiteral("org.vemo.ScreenSaver"))) {
        QTextStream(stderr) << "vemo-screensaver-standin: cannot own org.vemo.ScreenSaver on the session bus\n";
        return 1;
    }
    return app.exec();
}
