// Qt Quick Test of the window's QML: every tst_*.qml under qml/ loads the
// document from the program's resources ("qrc:/qml/main.qml") against the
// stand-in context objects, with the style module's import path.
#include "messagerecorder.h"
#include "qmlstandins.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The warnings and errors logged while a test watches ("Warnings" in the
// QML), for tests that prove a flow logs none. A test starts watching from
// its own function: Qt Test puts its handler in place only when the first
// test runs, and the recorder passes every message on to it.
class WarningWatch : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void start()
    {
        m_recorder.reset();
        m_recorder = std::make_unique<MessageRecorder>();
    }
    Q_INVOKABLE void stop() { m_recorder.reset(); }
    Q_INVOKABLE QStringList logged() const { return m_recorder ? m_recorder->warnings() : QStringList(); }

private:
    std::unique_ptr<MessageRecorder> m_recorder;
};

class Setup : public QObject
{
    Q_OBJECT
public:
public Q_SLOTS:
    // Each test file gets an engine of its own, which owns its provider.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_standIns.install(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("Warnings"), &m_warnings);
    }

private:
    QmlStandIns m_standIns;
    WarningWatch m_warnings;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qmlinterface, Setup)

#include "tst_qmlinterface.moc"
