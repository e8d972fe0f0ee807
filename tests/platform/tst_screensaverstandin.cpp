#include "screensavercontrol.h"
#include "standinprocess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

// Receives the stand-in's signals the way the capture engine subscribes to them.
class LockListener : public QObject
{
    Q_OBJECT
public:
    bool subscribe()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.connect(QStringLiteral("org.vemo.ScreenSaver"), QStringLiteral("/"), QStringLiteral("org.vemo.ScreenSaver"),
                           QStringLiteral("lock"), this, SIGNAL(locked()))
            && bus.connect(QStringLiteral("org.vemo.ScreenSaver"), QStringLiteral("/"), QStringLiteral("org.vemo.ScreenSaver"),
                           QStringLiteral("unlock"), this, SIGNAL(unlocked()));
    }
Q_SIGNALS:
    void locked();
    void unlocked();
};

class TestScreenSaverStandIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testScriptedLockAndUnlock()
    {
        StandInProcess service(ScreenSaverStandInControl::executable(), ScreenSaverStandInControl::busName(),
                               {QStringLiteral("--scripted")});
        QVERIFY(service.start());
        LockListener listener;
        QVERIFY(listener.subscribe());
        QSignalSpy locked(&listener, &LockListener::locked);
        QSignalSpy unlocked(&listener, &LockListener::unlocked);

        ScreenSaverStandInControl control;
        QVERIFY(control.sendLock());
        QTRY_COMPARE(locked.count(), 1);
        QVERIFY(control.sendUnlock());
        QTRY_COMPARE(unlocked.count(), 1);
        QCOMPARE(locked.count(), 1);
    }

    void testFollowsFreedesktopScreenSaver_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("/org/freedesktop/ScreenSaver") << "/org/freedesktop/ScreenSaver";
        QTest::newRow("/ScreenSaver") << "/ScreenSaver";
    }

    void testFollowsFreedesktopScreenSaver()
    {
        QFETCH(QString, path);
        StandInProcess service(ScreenSaverStandInControl::executable(), ScreenSaverStandInControl::busName());
        QVERIFY(service.start());
        LockListener listener;
        QVERIFY(listener.subscribe());
        QSignalSpy locked(&listener, &LockListener::locked);
        QSignalSpy unlocked(&listener, &LockListener::unlocked);

        QDBusMessage active = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.ScreenSaver"),
                                                         QStringLiteral("ActiveChanged"));
        active << true;
        QVERIFY(QDBusConnection::sessionBus().send(active));
        QTRY_COMPARE(locked.count(), 1);

        QDBusMessage inactive = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.ScreenSaver"),
                                                           QStringLiteral("ActiveChanged"));
        inactive << false;
        QVERIFY(QDBusConnection::sessionBus().send(inactive));
        QTRY_COMPARE(unlocked.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestScreenSaverStandIn)
#include "tst_screensaverstandin.moc"
