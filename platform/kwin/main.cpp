#include "kwinservice.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char **argv)
{
    // A reader that gives up closes its end; the writer threads must see
    // EPIPE, not die of SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    QGuiApplication app(argc, argv);
    Script script;
    script.scripted = app.arguments().contains(QStringLiteral("--scripted"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    ScreenshotObject screenshot(&script);
    KWinObject kwin(&script);
    ControlObject control(&script, &kwin);
    const auto exported = QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals;
    bool ok = bus.registerObject(QStringLiteral("/Screenshot"), &screenshot, exported)
           && bus.registerObject(QStringLiteral("/KWin"), &kwin, exported);
    if (ok && script.scripted)
        ok = bus.registerObject(QStringLiteral("/TestControl"), &control, exported);
    if (!ok || !bus.registerService(QStringLiteral("org.vemo.KWin"))) {
        QTextStream(stderr) << "vemo-kwin-standin: cannot own org.vemo.KWin on the session bus\n";
        return 1;
    }
    return app.exec();
}
