// The main window keeps itself open on close requests and turns F1 into one
// request for the user guide, on a real X server with a window manager.

#include "lumentracview.h"
#include "x11windowmanager.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

// A window manager on a busy machine may take seconds to map a window and
// give it the focus.
constexpr int kWindowWaitMs = 30000;

class TestLumentracView : public QObject
{
    Q_OBJECT

private:
    X11WindowManager m_windowManager;
    QTemporaryDir m_dir;
    QUrl m_keyCounter;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_windowManager.start());
        QVERIFY(m_dir.isValid());
        // Counts the key presses that reach the QML, as the pages' own key
        // handling would see them.
        QFile qml(m_dir.filePath(QStringLiteral("keycounter.qml")));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick 2.15\n"
                  "Item { width: 320; height: 200; focus: true\n"
                  "    property int presses: 0\n"
                  "    Keys.onPressed: presses++ }\n");
        qml.close();
        m_keyCounter = QUrl::fromLocalFile(qml.fileName());
    }

    void testCloseRequestKeepsTheWindowOpenAndAsksToConfirm()
    {
        LumentracView view;
        QSignalSpy confirm(&view, &LumentracView::confirmQuit);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kWindowWaitMs));
        QVERIFY(!view.close());
        QCOMPARE(confirm.count(), 1);
        QVERIFY(view.isVisible());
    }

    void testAltF4OfTheWindowManagerKeepsTheWindowOpen()
    {
        LumentracView view;
        QSignalSpy confirm(&view, &LumentracView::confirmQuit);
        view.resize(400, 300);
        view.show();
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view, kWindowWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(X11WindowManager::isActive(view.winId()), kWindowWaitMs);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(confirm.count(), 1, kWindowWaitMs);
        QTest::qWait(200);
        QVERIFY(view.isVisible());
        QVERIFY(view.isExposed());
    }

    void testF1RequestsTheGuideOnceWhileHeld_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("guideRequests");
        QTest::addColumn<int>("pressesInQml");
        QTest::newRow("F1") << int(Qt::Key_F1) << false << 1 << 1;
        QTest::newRow("F1 repeated") << int(Qt::Key_F1) << true << 0 << 0;
        QTest::newRow("other key") << int(Qt::Key_A) << false << 0 << 1;
        QTest::newRow("other key repeated") << int(Qt::Key_A) << true << 0 << 1;
    }
    void testF1RequestsTheGuideOnceWhileHeld()
    {
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(int, guideRequests);
        QFETCH(int, pressesInQml);
        LumentracView view;
        view.setSource(m_keyCounter);
        QVERIFY(view.rootObject());
        QSignalSpy guide(&view, &LumentracView::keyF1Pressed);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, kWindowWaitMs));
        // Keys reach the document's focused item only once the window is
        // active, which a busy window manager may take a while to make it.
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view, kWindowWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(view.rootObject()->hasActiveFocus(), kWindowWaitMs);

        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&view, &press);
        QCOMPARE(guide.count(), guideRequests);
        QCOMPARE(view.rootObject()->property("presses").toInt(), pressesInQml);
    }
};

QTEST_MAIN(TestLumentracView)

#include "tst_lumentracview.moc"
