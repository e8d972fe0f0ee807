#include "aicommon.h"
#include "lumentracbackend.h"
#include "memorypolicy.h"
#include "scenegraphchoice.h"
#include "sharedtypes.h"
#include "singleinstanceapplication.h"
#include "subsystemunavailablewindow.h"
#include "terminationsignals.h"
#include "vemolog4qt.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

int main(int argc, char *argv[])
{
    applyProcessMemoryPolicy();
    initVemoLog4qt(QStringLiteral("tavex-ai-lumentrac"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    SingleInstanceApplication app(argc, argv, true);
    app.setWindowIcon(QIcon(QStringLiteral(":/image/taskbarappicon.svg")));

    if (app.isRunning()) {
        const QStringList arguments = QCoreApplication::arguments();
        const QString message = arguments.size() >= 2 ? arguments.at(1) : QCoreApplication::applicationFilePath();
        app.sendMessage(message, 5000);
        return 0;
    }

    QTranslator translator;
    const QString translation = QStringLiteral("/usr/share/tavex-ai-lumentrac/translations/")
                              + QCoreApplication::applicationName() + QLatin1Char('_') + QLocale::system().name();
    if (translator.load(translation))
        QCoreApplication::installTranslator(&translator);

    // Installed before the AI check, so a termination signal also ends the
    // dialog's loop.
    TerminationSignalForwarder terminationSignals;
    terminationSignals.install();

    if (!is_ai_subsystem_inited()) {
        SubsystemUnavailableWindow window(nullptr);
        window.exec();
        return 1;
    }

    registerSharedMetaTypes();
    // The program lives in the tray; closing the window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the controller makes the window.
    chooseSceneGraphBackend();

    LumentracBackend backend(nullptr);
    QObject::connect(&backend, &LumentracBackend::programExit, &backend, [] { QCoreApplication::quit(); },
                     Qt::DirectConnection);
    QObject::connect(&app, &SingleInstanceApplication::messageReceived, &backend,
                     &LumentracBackend::activateLumentrac);
    return app.exec();
}
