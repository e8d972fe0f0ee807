// The title bar's window operations on the main window and the close-window
// choice it keeps.

#include "customtitlebar.h"
#include "lumentracview.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QtTest>

#include <memory>

class TestCustomTitleBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testMinimiseAndHideActOnTheView()
    {
        LumentracView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CustomTitleBar titleBar(&view, QStringLiteral("exit"));
        QVERIFY(titleBar.windowVisible());

        titleBar.minimizeTheWindow();
        QCOMPARE(view.windowState(), Qt::WindowMinimized);

        titleBar.hideTheWindow();
        QVERIFY(!view.isVisible());
        QVERIFY(!titleBar.windowVisible());
    }

    void testCloseEndsTheProgramWithoutACloseRequest()
    {
        LumentracView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CustomTitleBar titleBar(&view, QStringLiteral("exit"));
        QSignalSpy exit(&titleBar, &CustomTitleBar::programExit);
        QSignalSpy confirm(&view, &LumentracView::confirmQuit);

        titleBar.closeTheWindow();
        QCoreApplication::processEvents();
        QCOMPARE(exit.count(), 1);
        // A close request would raise the window and open the close dialog
        // once more before the program ends.
        QCOMPARE(confirm.count(), 0);
        QVERIFY(!view.isVisible());
    }

    void testCloseOfAWindowThatAcceptsClosesIt()
    {
        QQuickView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CustomTitleBar titleBar(&view, QStringLiteral("minimize"));
        QSignalSpy exit(&titleBar, &CustomTitleBar::programExit);
        titleBar.closeTheWindow();
        QCOMPARE(exit.count(), 1);
        QVERIFY(!view.isVisible());
    }

    void testStoredOptionReadsAsMinimizeOnlyWhenItSaysSo_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("minimize");
        QTest::newRow("minimize") << "minimize" << true;
        QTest::newRow("exit") << "exit" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("other case") << "Minimize" << false;
        QTest::newRow("unknown") << "tray" << false;
    }
    void testStoredOptionReadsAsMinimizeOnlyWhenItSaysSo()
    {
        QFETCH(QString, option);
        QFETCH(bool, minimize);
        QQuickView view;
        CustomTitleBar titleBar(&view, option);
        QCOMPARE(titleBar.isCloseWindowMinimize(), minimize);
    }

    void testSetOptionAnnouncesOnlyChanges_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("chooseMinimize");
        QTest::addColumn<QStringList>("announced");
        QTest::newRow("exit to minimize") << "exit" << true << QStringList{QStringLiteral("minimize")};
        QTest::newRow("minimize to exit") << "minimize" << false << QStringList{QStringLiteral("exit")};
        QTest::newRow("minimize again") << "minimize" << true << QStringList();
        QTest::newRow("exit again") << "exit" << false << QStringList();
        QTest::newRow("empty to exit") << "" << false << QStringList{QStringLiteral("exit")};
    }
    void testSetOptionAnnouncesOnlyChanges()
    {
        QFETCH(QString, stored);
        QFETCH(bool, chooseMinimize);
        QFETCH(QStringList, announced);
        QQuickView view;
        CustomTitleBar titleBar(&view, stored);
        QSignalSpy changed(&titleBar, &CustomTitleBar::closeWindowOptionChanged);

        // The second identical choice never announces anything.
        titleBar.setCloseWindowOption(chooseMinimize);
        titleBar.setCloseWindowOption(chooseMinimize);
        QStringList seen;
        for (const QList<QVariant> &arguments : qAsConst(changed))
            seen << arguments.at(0).toString();
        QCOMPARE(seen, announced);
        QCOMPARE(titleBar.isCloseWindowMinimize(), chooseMinimize);
    }

    void testQmlReachesTheOperationsThroughTheContextProperty()
    {
        QQuickView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CustomTitleBar titleBar(&view, QStringLiteral("exit"));
        QSignalSpy changed(&titleBar, &CustomTitleBar::closeWindowOptionChanged);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("CustomTitleBar"), &titleBar);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\n"
                          "QtObject { property bool visibleBefore: CustomTitleBar.windowVisible()\n"
                          "    property bool minimize: { CustomTitleBar.setCloseWindowOption(true);\n"
                          "                              return CustomTitleBar.isCloseWindowMinimize() }\n"
                          "    Component.onCompleted: CustomTitleBar.hideTheWindow() }\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(object->property("visibleBefore").toBool());
        QVERIFY(object->property("minimize").toBool());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!view.isVisible());
    }
};

QTEST_MAIN(TestCustomTitleBar)

#include "tst_customtitlebar.moc"
