// Qt Quick Test of the window's QML: every tst_*.qml under qml/ loads the
// document from the program's resources ("qrc:/qml/main.qml") against the
// stand-in context objects, with the style module's import path.
#include "qmlstandins.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT
public:
public Q_SLOTS:
    // Each test file gets an engine of its own, which owns its provider.
    void qmlEngineAvailable(QQmlEngine *engine) { m_standIns.install(engine); }

private:
    QmlStandIns m_standIns;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qmlinterface, Setup)

#include "tst_qmlinterface.moc"
