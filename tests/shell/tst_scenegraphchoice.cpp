// Which renderer Qt Quick is asked for: its software one only on X11 where
// OpenGL would be drawn on the CPU anyway, never against the user's choice.
#include "scenegraphchoice.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

class tst_SceneGraphChoice : public QObject
{
    Q_OBJECT

private slots:
    void testChoice_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QByteArray>("quickBackend");
        QTest::addColumn<QByteArray>("quickDevice");
        QTest::addColumn<QByteArray>("alwaysSoftware");
        QTest::addColumn<bool>("directRendering");
        QTest::addColumn<bool>("software");

        const auto row = [](const char *name, const char *platform, const char *backend, const char *device,
                            const char *alwaysSoftware, bool directRendering, bool software) {
            QTest::newRow(name) << QString::fromLatin1(platform) << QByteArray(backend) << QByteArray(device)
                                << QByteArray(alwaysSoftware) << directRendering << software;
        };
        row("X11 without a rendering device", "xcb", "", "", "", false, true);
        row("X11 with a rendering device", "xcb", "", "", "", true, false);
        row("the user chose OpenGL", "xcb", "opengl", "", "", false, false);
        row("the user chose by the older name", "xcb", "", "opengl", "", false, false);
        row("Mesa told to draw in software", "xcb", "", "", "1", true, true);
        row("Mesa told so in words", "xcb", "", "", " True ", true, true);
        row("Mesa told not to", "xcb", "", "", "0", true, false);
        row("Mesa's switch with a value it ignores", "xcb", "", "", "maybe", true, false);
        row("Wayland", "wayland", "", "", "1", false, false);
        row("offscreen", "offscreen", "", "", "", false, false);
    }

    void testChoice()
    {
        QFETCH(QString, platform);
        QFETCH(QByteArray, quickBackend);
        QFETCH(QByteArray, quickDevice);
        QFETCH(QByteArray, alwaysSoftware);
        QFETCH(bool, directRendering);
        QFETCH(bool, software);
        SceneGraphFacts facts;
        facts.platformName = platform;
        facts.quickBackend = quickBackend;
        facts.quickDevice = quickDevice;
        facts.alwaysSoftwareGl = alwaysSoftware;
        facts.directRendering = directRendering;
        QCOMPARE(drawsSceneGraphInSoftware(facts), software);
    }

    void testAServerThatCannotBeAskedChangesNothing()
    {
        QVERIFY(xServerOffersDirectRendering(QByteArrayLiteral(":4093")));
    }

    // Run on Xvfb, which offers OpenGL no device: a window made after the
    // choice draws with the software renderer.
    void testXvfbGetsTheSoftwareRenderer()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QMLSCENE_DEVICE");
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
        QVERIFY(!xServerOffersDirectRendering());
        QVERIFY(chooseSceneGraphBackend());
        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.rendererInterface());
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }
};

QTEST_MAIN(tst_SceneGraphChoice)
#include "tst_scenegraphchoice.moc"
