// The tray icon's menu, its two states and the signals its entries and clicks
// send. No tray host runs here; the icon and its menu exist all the same.

#include "trayicon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QtTest>

namespace {

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage();
}

QImage resourceImage(const QString &path)
{
    return iconImage(QIcon(path));
}

// Every signal of the tray, by name, in the order they were emitted.
class SignalLog
{
public:
    explicit SignalLog(TrayIcon *tray)
    {
        record(tray, &TrayIcon::trayiconRequestToStartMemory, "trayiconRequestToStartMemory");
        record(tray, &TrayIcon::startMemory, "startMemory");
        record(tray, &TrayIcon::pauseMemory, "pauseMemory");
        record(tray, &TrayIcon::quitMemory, "quitMemory");
        record(tray, &TrayIcon::openSettings, "openSettings");
        record(tray, &TrayIcon::programExit, "programExit");
        record(tray, &TrayIcon::activateLumentrac, "activateLumentrac");
        record(tray, &TrayIcon::requestMinimizeLumentrac, "requestMinimizeLumentrac");
    }
    QStringList names;

private:
    template<typename Signal>
    void record(TrayIcon *tray, Signal signal, const char *name)
    {
        QObject::connect(tray, signal, [this, name] { names << QString::fromLatin1(name); });
    }
};

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

private:
    static QSystemTrayIcon *systemTrayIcon(TrayIcon &tray) { return tray.findChild<QSystemTrayIcon *>(); }
    static QAction *entry(TrayIcon &tray, const char *name)
    {
        return tray.findChild<QAction *>(QStringLiteral("tavex-ai-lumentrac_QAction_") + QLatin1String(name));
    }

    // What the tray shows: tooltip, start/pause text, and whether its icon is
    // the pause icon.
    static void verifyShows(TrayIcon &tray, bool recording)
    {
        QAction *startPause = entry(tray, "pause");
        QCOMPARE(systemTrayIcon(tray)->toolTip(),
                 recording ? QStringLiteral("Lumentrac-Memorizing...") : QStringLiteral("Lumentrac"));
        QCOMPARE(startPause->text(), recording ? QStringLiteral("Pause Memory") : QStringLiteral("Start Memorizing"));
        QCOMPARE(iconImage(startPause->icon()),
                 resourceImage(recording ? QStringLiteral(":/image/pausememory.svg")
                                         : QStringLiteral(":/image/menustartmemoryicon.svg")));
    }

private Q_SLOTS:
    void testMenuHoldsTheEntriesInOrder()
    {
        QQuickView view;
        TrayIcon tray(&view, false);
        QSystemTrayIcon *icon = systemTrayIcon(tray);
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QCOMPARE(iconImage(icon->icon()), resourceImage(QStringLiteral(":/image/lumentractrayicon.svg")));
        QMenu *menu = icon->contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu->accessibleName(), QStringLiteral("tavex-ai-lumentrac_QMenu_trayIcon"));

        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 5);
        const QStringList names{QStringLiteral("open"), QStringLiteral("pause"), QStringLiteral("settings"), QString(),
                                QStringLiteral("exit")};
        const QStringList texts{QStringLiteral("Open Lumentrac"), QStringLiteral("Start Memorizing"),
                                QStringLiteral("Settings"), QString(), QStringLiteral("Exit")};
        const QStringList icons{QStringLiteral(":/image/lumentractrayicon.svg"),
                                QStringLiteral(":/image/menustartmemoryicon.svg"), QStringLiteral(":/image/settings.svg"),
                                QString(), QStringLiteral(":/image/exit.svg")};
        for (int i = 0; i < actions.size(); ++i) {
            if (names.at(i).isEmpty()) {
                QVERIFY(actions.at(i)->isSeparator());
                continue;
            }
            QVERIFY(!resourceImage(icons.at(i)).isNull());
            QCOMPARE(actions.at(i)->objectName(), QStringLiteral("tavex-ai-lumentrac_QAction_") + names.at(i));
            QCOMPARE(actions.at(i)->text(), texts.at(i));
            QCOMPARE(iconImage(actions.at(i)->icon()), resourceImage(icons.at(i)));
        }
    }

    void testStartAndPauseIconsDiffer()
    {
        const QImage start = resourceImage(QStringLiteral(":/image/menustartmemoryicon.svg"));
        QVERIFY(!start.isNull());
        QVERIFY(start != resourceImage(QStringLiteral(":/image/pausememory.svg")));
    }

    void testStartShowsTheGivenRecordingState_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("idle") << false;
        QTest::newRow("recording") << true;
    }
    void testStartShowsTheGivenRecordingState()
    {
        QFETCH(bool, recording);
        QQuickView view;
        TrayIcon tray(&view, recording);
        verifyShows(tray, recording);
    }

    void testStartPauseEntryAsksToStartOrPausesAtOnce()
    {
        QQuickView view;
        TrayIcon tray(&view, false);
        SignalLog log(&tray);

        // Idle: the controller decides, the tray stays as it is.
        entry(tray, "pause")->trigger();
        QCOMPARE(log.names, QStringList{QStringLiteral("trayiconRequestToStartMemory")});
        verifyShows(tray, false);

        tray.confirmStartMemory();
        QCOMPARE(log.names.last(), QStringLiteral("startMemory"));
        verifyShows(tray, true);

        log.names.clear();
        entry(tray, "pause")->trigger();
        QCOMPARE(log.names, QStringList{QStringLiteral("pauseMemory")});
        verifyShows(tray, false);
    }

    void testTransitionsKeepShownStateAndFlagTogether_data()
    {
        QTest::addColumn<bool>("initiallyRecording");
        QTest::addColumn<QString>("transition");
        QTest::addColumn<bool>("recording");
        QTest::newRow("setting on") << false << "update on" << true;
        QTest::newRow("setting off") << true << "update off" << false;
        QTest::newRow("start refused") << false << "update off" << false;
        QTest::newRow("QML start button") << false << "ui start" << true;
        QTest::newRow("tray start accepted") << false << "confirm" << true;
    }
    void testTransitionsKeepShownStateAndFlagTogether()
    {
        QFETCH(bool, initiallyRecording);
        QFETCH(QString, transition);
        QFETCH(bool, recording);
        QQuickView view;
        TrayIcon tray(&view, initiallyRecording);
        if (transition == QLatin1String("update on"))
            tray.updateTrayIcon(true);
        else if (transition == QLatin1String("update off"))
            tray.updateTrayIcon(false);
        else if (transition == QLatin1String("ui start"))
            Q_EMIT tray.uiClickStartMemoryBtn();
        else
            tray.confirmStartMemory();
        verifyShows(tray, recording);

        // The entry acts on the state it shows.
        SignalLog log(&tray);
        entry(tray, "pause")->trigger();
        QCOMPARE(log.names, QStringList{recording ? QStringLiteral("pauseMemory")
                                                  : QStringLiteral("trayiconRequestToStartMemory")});
    }

    void testClickOnTheIconShowsOrMinimisesTheWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QStringList>("signalNames");
        const QStringList activate{QStringLiteral("activateLumentrac")};
        const QStringList minimize{QStringLiteral("requestMinimizeLumentrac")};
        QTest::newRow("hidden") << "hidden" << int(QSystemTrayIcon::Trigger) << activate;
        QTest::newRow("minimised") << "minimized" << int(QSystemTrayIcon::Trigger) << activate;
        QTest::newRow("shown") << "shown" << int(QSystemTrayIcon::Trigger) << minimize;
        QTest::newRow("double click") << "shown" << int(QSystemTrayIcon::DoubleClick) << QStringList();
        QTest::newRow("middle click") << "hidden" << int(QSystemTrayIcon::MiddleClick) << QStringList();
        QTest::newRow("context menu") << "shown" << int(QSystemTrayIcon::Context) << QStringList();
    }
    void testClickOnTheIconShowsOrMinimisesTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(int, reason);
        QFETCH(QStringList, signalNames);
        QQuickView view;
        if (window == QLatin1String("shown"))
            view.show();
        else if (window == QLatin1String("minimized"))
            view.showMinimized();
        TrayIcon tray(&view, false);
        SignalLog log(&tray);
        Q_EMIT systemTrayIcon(tray)->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(log.names, signalNames);
    }

    void testEntriesRaiseTheWindowBeforeTheirPage_data()
    {
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<QStringList>("signalNames");
        QTest::newRow("open") << "open" << QStringList{QStringLiteral("activateLumentrac")};
        QTest::newRow("settings") << "settings"
                                  << QStringList{QStringLiteral("activateLumentrac"), QStringLiteral("openSettings")};
        QTest::newRow("exit") << "exit" << QStringList{QStringLiteral("activateLumentrac"), QStringLiteral("quitMemory")};
    }
    void testEntriesRaiseTheWindowBeforeTheirPage()
    {
        QFETCH(QString, entryName);
        QFETCH(QStringList, signalNames);
        QQuickView view;
        TrayIcon tray(&view, true);
        SignalLog log(&tray);
        entry(tray, entryName.toLatin1().constData())->trigger();
        QCOMPARE(log.names, signalNames);
        verifyShows(tray, true);
    }

    void testEntriesFollowTheInstalledTranslation()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(LUMENTRAC_TRANSLATIONS_BUILD_DIR "/tavex-ai-lumentrac_zh_CN.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QQuickView view;
        TrayIcon tray(&view, true);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(entry(tray, "open")->text(), QStringLiteral("打开 Lumentrac"));
        QCOMPARE(entry(tray, "pause")->text(), QStringLiteral("暂停记忆"));
        QCOMPARE(entry(tray, "settings")->text(), QStringLiteral("设置"));
        QCOMPARE(entry(tray, "exit")->text(), QStringLiteral("退出"));
        QCOMPARE(systemTrayIcon(tray)->toolTip(), QStringLiteral("Lumentrac-正在记忆..."));
    }
};

QTEST_MAIN(TestTrayIcon)

#include "tst_trayicon.moc"
