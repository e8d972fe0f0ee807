// Work area, raising and minimising on a real X server with openbox, and the
// Wayland path through the Wayland window library stand-in.

#include "windowsettings.h"
#include "x11windowmanager.h"

#include <windowmanager_control.h>

#include <KWindowInfo>
#include <KWindowSystem>
#include <KX11Extras>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <unistd.h>

// QTest's waits never let the event loop block, so X requests made outside
// Qt's own calls are sent with QGuiApplication::sync().
namespace {

// A panel of the desktop: a dock-type window, reserving its edge of the
// screen when it has a strut.
std::unique_ptr<QWindow> createDock(const QRect &geometry, int bottomStrut)
{
    auto dock = std::make_unique<QWindow>();
    dock->setFlags(Qt::FramelessWindowHint);
    dock->setGeometry(geometry);
    dock->create();
    KWindowSystem::setType(dock->winId(), NET::Dock);
    if (bottomStrut > 0)
        KX11Extras::setExtendedStrut(dock->winId(), 0, 0, 0, 0, 0, 0, 0, 0, 0, bottomStrut, geometry.left(),
                                     geometry.right());
    dock->show();
    QGuiApplication::sync();
    return dock;
}

QRect managedGeometry(WId window)
{
    const KWindowInfo info(window, NET::WMGeometry, NET::Properties2());
    return info.valid() ? info.geometry() : QRect();
}

std::unique_ptr<QWindow> createProgramWindow(const QString &title)
{
    auto window = std::make_unique<QWindow>();
    window->setTitle(title);
    window->resize(400, 300);
    window->show();
    return window;
}

} // namespace

class TestWindowSettings : public QObject
{
    Q_OBJECT

private:
    X11WindowManager m_windowManager;
    const QRect m_screen{0, 0, 1280, 800};
    std::unique_ptr<QWindow> m_reservingDock;
    std::unique_ptr<QWindow> m_plainDock;


private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), m_screen);
        QVERIFY(m_windowManager.start());
    }

    // Each test starts with a dock at the bottom that reserves 40 pixels and
    // one at the top that reserves nothing, both made before the test's
    // WindowSettings.
    void init()
    {
        vdk::standin::reset();
        m_reservingDock = createDock(QRect(0, 760, 1280, 40), 40);
        m_plainDock = createDock(QRect(0, 0, 1280, 30), 0);
        QTRY_COMPARE(managedGeometry(m_reservingDock->winId()), QRect(0, 760, 1280, 40));
        QTRY_COMPARE(managedGeometry(m_plainDock->winId()), QRect(0, 0, 1280, 30));
        QTRY_VERIFY(KX11Extras::windows().contains(m_reservingDock->winId()));
        QTRY_VERIFY(KX11Extras::windows().contains(m_plainDock->winId()));
        QTRY_COMPARE(KX11Extras::workArea(-1), QRect(0, 0, 1280, 760));
    }

    void cleanup()
    {
        m_reservingDock.reset();
        m_plainDock.reset();
        QTRY_COMPARE(KX11Extras::workArea(-1), m_screen);
    }

    void testWorkAreaExcludesEveryDockPresentAtStart()
    {
        WindowSettings settings;
        const QList<WId> panels = settings.getPanelWindows();
        QCOMPARE(panels.size(), 2);
        QVERIFY(panels.contains(m_reservingDock->winId()));
        QVERIFY(panels.contains(m_plainDock->winId()));
        QCOMPARE(settings.getWorkArea(), QRect(0, 30, 1280, 730));
    }

    void testPanelsAreTakenOnceAtConstruction()
    {
        WindowSettings settings;
        auto lateDock = createDock(QRect(0, 30, 50, 730), 0);
        QTRY_VERIFY(KX11Extras::windows().contains(lateDock->winId()));
        QCOMPARE(settings.getWorkArea(), QRect(0, 30, 1280, 730));

        // A panel that went away is skipped.
        const WId gone = m_plainDock->winId();
        m_plainDock.reset();
        QTRY_VERIFY(!KX11Extras::windows().contains(gone));
        QTRY_COMPARE(settings.getWorkArea(), QRect(0, 0, 1280, 760));
        QCOMPARE(settings.getPanelWindows().size(), 2);
    }

    void testWorkAreaChangeIsReportedOncePerNotification()
    {
        WindowSettings settings;
        QSignalSpy reported(&settings, &WindowSettings::workAreaChanged);
        QSignalSpy notified(KX11Extras::self(), &KX11Extras::workAreaChanged);

        KX11Extras::setExtendedStrut(m_reservingDock->winId(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 1279);
        QGuiApplication::sync();
        QTRY_COMPARE(KX11Extras::workArea(-1), QRect(0, 0, 1280, 700));
        QTRY_VERIFY(reported.count() >= 1);
        QTest::qWait(200);
        QCOMPARE(reported.count(), notified.count());
        QCOMPARE(reported.last().at(0).toRect(), QRect(0, 30, 1280, 670));
    }

    void testRaiseActivatesTheWindowTitledLumentrac_data()
    {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("behind another window") << false;
        QTest::newRow("minimised") << true;
    }
    void testRaiseActivatesTheWindowTitledLumentrac()
    {
        QFETCH(bool, minimized);
        WindowSettings settings;
        auto program = createProgramWindow(QStringLiteral("Lumentrac"));
        QVERIFY(QTest::qWaitForWindowExposed(program.get()));
        auto other = createProgramWindow(QStringLiteral("Other"));
        other->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(other.get()));
        if (minimized) {
            program->showMinimized();
            QTRY_VERIFY(!program->isExposed());
        }

        settings.raiseWindow();
        QGuiApplication::sync();
        QTRY_COMPARE(KX11Extras::activeWindow(), program->winId());
        QTRY_VERIFY(program->isExposed());
        QVERIFY(!(program->windowStates() & Qt::WindowMinimized));
    }

    void testMinimiseKeepsTheWindowFoundFirst()
    {
        WindowSettings settings;
        auto program = createProgramWindow(QStringLiteral("Lumentrac"));
        QVERIFY(QTest::qWaitForWindowExposed(program.get()));

        settings.requestShowMinimized();
        QGuiApplication::sync();
        QTRY_VERIFY(!program->isExposed());
        QTRY_VERIFY(program->windowStates() & Qt::WindowMinimized);

        // Found by its title the first time; the second time the stored id
        // serves, though the title no longer matches.
        program->setTitle(QStringLiteral("Renamed"));
        program->showNormal();
        program->requestActivate();
        QTRY_VERIFY(program->isExposed());
        settings.requestShowMinimized();
        QGuiApplication::sync();
        QTRY_VERIFY(!program->isExposed());
    }

    void testMinimiseWithoutMatchingWindowDoesNothing()
    {
        WindowSettings settings;
        auto other = createProgramWindow(QStringLiteral("Other"));
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        settings.requestShowMinimized();
        QGuiApplication::sync();
        QTest::qWait(300);
        QVERIFY(other->isExposed());
    }

    void testWaylandPathFollowsThePlatformName_data()
    {
        QTest::addColumn<QString>("platformName");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("wayland") << QStringLiteral("wayland") << true;
        QTest::newRow("wayland-egl") << QStringLiteral("wayland-egl") << true;
        QTest::newRow("capitalised") << QStringLiteral("Wayland") << false;
        QTest::newRow("xcb") << QStringLiteral("xcb") << false;
    }
    void testWaylandPathFollowsThePlatformName()
    {
        QFETCH(QString, platformName);
        QFETCH(bool, wayland);
        WindowSettings settings(platformName, nullptr);
        const QVariant id = vdk::standin::addWindow(QStringLiteral("Lumentrac"), ::getpid());
        settings.raiseWindow();
        settings.requestShowMinimized();
        QCOMPARE(vdk::standin::activatedWindows(), wayland ? QVariantList{id} : QVariantList());
        QCOMPARE(vdk::standin::minimizedWindows(), wayland ? QVariantList{id} : QVariantList());
    }

    void testWaylandRecordsOnlyTheProgramsOwnWindow_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("own window") << QStringLiteral("Lumentrac") << qint64(::getpid()) << true;
        QTest::newRow("title in other case") << QStringLiteral("lumentrac") << qint64(::getpid()) << false;
        QTest::newRow("other title") << QStringLiteral("Lumentrac Settings") << qint64(::getpid()) << false;
        QTest::newRow("other process") << QStringLiteral("Lumentrac") << qint64(::getpid()) + 1 << false;
    }
    void testWaylandRecordsOnlyTheProgramsOwnWindow()
    {
        QFETCH(QString, title);
        QFETCH(qint64, pid);
        QFETCH(bool, recorded);
        WindowSettings settings(QStringLiteral("wayland"), nullptr);
        const QVariant id = vdk::standin::addWindow(title, pid);
        settings.raiseWindow();
        settings.requestShowMinimized();
        // Without a recorded window the calls go out with an invalid id.
        const QVariant expected = recorded ? id : QVariant();
        QCOMPARE(vdk::standin::activatedWindows(), QVariantList{expected});
        QCOMPARE(vdk::standin::minimizedWindows(), QVariantList{expected});
    }

    void testWaylandLaterOwnWindowReplacesTheRecordedOne()
    {
        WindowSettings settings(QStringLiteral("wayland"), nullptr);
        vdk::standin::addWindow(QStringLiteral("Lumentrac"), ::getpid());
        const QVariant later = vdk::standin::addWindow(QStringLiteral("Lumentrac"), ::getpid());
        vdk::standin::addWindow(QStringLiteral("Other"), ::getpid());
        settings.raiseWindow();
        QCOMPARE(vdk::standin::activatedWindows(), QVariantList{later});
    }
};

QTEST_MAIN(TestWindowSettings)

#include "tst_windowsettings.moc"
