#include "userguidecontrol.h"
#include "userguideservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    UserGuideService service;
    UserGuideControl control(&service);
    const bool ok = bus.registerObject(QStringLiteral("/"), &service, QDBusConnection::ExportScriptableSlots)
                    && bus.registerObject(QStringLiteral("/TestControl"), &control,
                                          QDBusConnection::ExportScriptableSlots)
                    && bus.registerService(UserGuideStandInControl::busName());
    if (!ok) {
        QTextStream(stderr) << "vemo-userguide-standin: cannot own " << UserGuideStandInControl::busName() << "\n";
        return 1;
    }
    return app.exec();
}
