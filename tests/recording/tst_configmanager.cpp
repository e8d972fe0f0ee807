#include "configmanager.h"

#include <QGSettings/qgsettings.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>
#include <vector>

// Runs with the memory backend of GSettings: a second settings object in
// this process stands for another program changing the settings.

namespace {

const char *const schema = ConfigManager::LUMENTRAC_SCHEMA;
const char *const childVariable = "LUMENTRAC_CONFIGMANAGER_WITHOUT_SCHEMA";

const std::vector<const char *> &allSignals()
{
    static const std::vector<const char *> signalList{
        SIGNAL(enabledChanged(bool)),          SIGNAL(screenshotIntervalChanged(uint)),
        SIGNAL(maxResultNumberChanged(uint)),  SIGNAL(maxStorageSizeChanged(uint)),
        SIGNAL(excludeAppsChanged(QStringList)), SIGNAL(closeWindowOptionChanged(QString)),
        SIGNAL(recordingMemoryChanged(bool))};
    return signalList;
}

// One spy per signal of the manager.
class SignalSpies
{
public:
    explicit SignalSpies(ConfigManager *manager)
    {
        for (const char *signal : allSignals())
            m_spies.push_back(std::make_unique<QSignalSpy>(manager, signal));
    }
    int total() const
    {
        int count = 0;
        for (const auto &spy : m_spies)
            count += spy->count();
        return count;
    }
    QSignalSpy &of(const QByteArray &signal)
    {
        for (size_t i = 0; i < allSignals().size(); ++i) {
            if (signal == allSignals()[i])
                return *m_spies[i];
        }
        qFatal("unknown signal %s", signal.constData());
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

void callSetter(ConfigManager &manager, const QString &key, const QVariant &value)
{
    if (key == QLatin1String(ConfigManager::ENABLED_KEY))
        manager.setEnabled(value.toBool());
    else if (key == QLatin1String(ConfigManager::SCREENSHOT_INTERVAL_KEY))
        manager.setScreenshotInterval(value.toUInt());
    else if (key == QLatin1String(ConfigManager::MAX_STORAGE_SIZE_KEY))
        manager.setMaxStorageSize(value.toUInt());
    else if (key == QLatin1String(ConfigManager::EXCLUDE_APPS_KEY))
        manager.setExcludeApps(value.toStringList());
    else if (key == QLatin1String(ConfigManager::CLOSE_WINDOW_OPTION_KEY))
        manager.setCloseWindowOption(value.toString());
    else if (key == QLatin1String(ConfigManager::RECORDING_MEMORY_KEY))
        manager.setRecordingMemory(value.toBool());
    else
        qFatal("unknown key");
}

QVariant callGetter(const ConfigManager &manager, const QString &key)
{
    if (key == QLatin1String(ConfigManager::ENABLED_KEY))
        return manager.getEnabled();
    if (key == QLatin1String(ConfigManager::SCREENSHOT_INTERVAL_KEY))
        return manager.getScreenshotInterval();
    if (key == QLatin1String(ConfigManager::MAX_STORAGE_SIZE_KEY))
        return manager.getMaxStorageSize();
    if (key == QLatin1String(ConfigManager::EXCLUDE_APPS_KEY))
        return manager.getExcludeApps();
    if (key == QLatin1String(ConfigManager::CLOSE_WINDOW_OPTION_KEY))
        return manager.getCloseWindowOption();
    return manager.getRecordingMemory();
}

// Rows of key, value the key does not hold by default, its change signal.
void addKeyRows()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("enabled") << "enabled" << QVariant(true) << QByteArray(SIGNAL(enabledChanged(bool)));
    QTest::newRow("screenshot-interval") << "screenshot-interval" << QVariant(30u)
                                         << QByteArray(SIGNAL(screenshotIntervalChanged(uint)));
    QTest::newRow("max-storage-size-gb") << "max-storage-size-gb" << QVariant(15u)
                                         << QByteArray(SIGNAL(maxStorageSizeChanged(uint)));
    QTest::newRow("exclude-apps") << "exclude-apps" << QVariant(QStringList{QStringLiteral("a.desktop"), QStringLiteral("b.desktop")})
                                  << QByteArray(SIGNAL(excludeAppsChanged(QStringList)));
    QTest::newRow("close-window-option") << "close-window-option" << QVariant(QStringLiteral("exit"))
                                         << QByteArray(SIGNAL(closeWindowOptionChanged(QString)));
    QTest::newRow("recording-memory") << "recording-memory" << QVariant(true)
                                      << QByteArray(SIGNAL(recordingMemoryChanged(bool)));
}

// Lets notifications still in flight arrive.
void settle()
{
    QTest::qWait(150);
}

} // namespace

class TestConfigManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void testDefaultsOfTheSchema();
    void testSchemaRestrictsValues();
    void testOutsideChangeEmitsOneTypedSignal_data();
    void testOutsideChangeEmitsOneTypedSignal();
    void testSetterWritesOnlyChangedValues_data();
    void testSetterWritesOnlyChangedValues();
    void testExcludeAppsInAnotherOrderIsWritten();
    void testOutOfRangeIntervalIsRefused();
    void testUnknownChangeNamesAreIgnored();
    void testStartupAnnouncementOrder();
    void testMissingSchemaFallsBackToSafeValues();
};

void TestConfigManager::init()
{
    QGSettings settings(schema);
    for (const QString &key : settings.keys())
        settings.reset(key);
    settle();
}

void TestConfigManager::testDefaultsOfTheSchema()
{
    const ConfigManager manager;
    QCOMPARE(manager.getEnabled(), false);
    QCOMPARE(manager.getScreenshotInterval(), 5u);
    QCOMPARE(manager.getMaxStorageSize(), 10u);
    QCOMPARE(manager.getExcludeApps(), QStringList());
    QCOMPARE(manager.getCloseWindowOption(), QStringLiteral("minimize"));
    QCOMPARE(manager.getRecordingMemory(), false);
}

void TestConfigManager::testSchemaRestrictsValues()
{
    const auto gsettings = [](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), arguments);
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    QVERIFY(gsettings({QStringLiteral("list-schemas"), QStringLiteral("--print-paths")})
                .split(QLatin1Char('\n'))
                .contains(QStringLiteral("com.tavex.lumentrac /com/tavex/lumentrac/")));
    QCOMPARE(gsettings({QStringLiteral("range"), QString::fromLatin1(schema), QStringLiteral("screenshot-interval")}),
             QStringLiteral("range u 1 3600"));
    QCOMPARE(gsettings({QStringLiteral("range"), QString::fromLatin1(schema), QStringLiteral("max-storage-size-gb")}),
             QStringLiteral("range u 5 15"));
    QCOMPARE(gsettings({QStringLiteral("range"), QString::fromLatin1(schema), QStringLiteral("close-window-option")}),
             QStringLiteral("enum\n'minimize'\n'exit'"));
}

void TestConfigManager::testOutsideChangeEmitsOneTypedSignal_data()
{
    addKeyRows();
}

void TestConfigManager::testOutsideChangeEmitsOneTypedSignal()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, signal);

    ConfigManager manager;
    SignalSpies spies(&manager);
    QGSettings outside(schema);
    QVERIFY(outside.trySet(key, value));

    QTRY_COMPARE(spies.of(signal).count(), 1);
    settle();
    QCOMPARE(spies.total(), 1);
    QCOMPARE(spies.of(signal).first().first(), value);
    QCOMPARE(callGetter(manager, key), value);
}

void TestConfigManager::testSetterWritesOnlyChangedValues_data()
{
    addKeyRows();
}

void TestConfigManager::testSetterWritesOnlyChangedValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, signal);

    ConfigManager manager;
    SignalSpies spies(&manager);
    QGSettings observer(schema);
    QSignalSpy written(&observer, &QGSettings::changed);

    callSetter(manager, key, callGetter(manager, key));
    settle();
    QCOMPARE(written.count(), 0);
    QCOMPARE(spies.total(), 0);

    callSetter(manager, key, value);
    // The signal comes from the service's notification, not from the setter.
    QCOMPARE(spies.total(), 0);
    QTRY_COMPARE(spies.of(signal).count(), 1);
    settle();
    QCOMPARE(spies.total(), 1);
    QCOMPARE(spies.of(signal).first().first(), value);
    QCOMPARE(observer.get(key), value);
}

void TestConfigManager::testExcludeAppsInAnotherOrderIsWritten()
{
    ConfigManager manager;
    const QStringList first{QStringLiteral("a.desktop"), QStringLiteral("b.desktop")};
    const QStringList reordered{QStringLiteral("b.desktop"), QStringLiteral("a.desktop")};
    manager.setExcludeApps(first);
    QTRY_COMPARE(manager.getExcludeApps(), first);
    settle();

    QSignalSpy spy(&manager, &ConfigManager::excludeAppsChanged);
    manager.setExcludeApps(reordered);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toStringList(), reordered);
}

void TestConfigManager::testOutOfRangeIntervalIsRefused()
{
    ConfigManager manager;
    SignalSpies spies(&manager);
    manager.setScreenshotInterval(0);
    manager.setMaxStorageSize(16);
    manager.setCloseWindowOption(QStringLiteral("hide"));
    settle();
    QCOMPARE(spies.total(), 0);
    QCOMPARE(manager.getScreenshotInterval(), 5u);
    QCOMPARE(manager.getMaxStorageSize(), 10u);
    QCOMPARE(manager.getCloseWindowOption(), QStringLiteral("minimize"));
}

void TestConfigManager::testUnknownChangeNamesAreIgnored()
{
    ConfigManager manager;
    SignalSpies spies(&manager);
    manager.configChanged(QStringLiteral("unknownKey"));
    manager.configChanged(QStringLiteral("screenshot-interval"));
    manager.configChanged(QStringLiteral("RecordingMemory"));
    QCOMPARE(spies.total(), 0);
    manager.configChanged(QStringLiteral("screenshotInterval"));
    QCOMPARE(spies.of(SIGNAL(screenshotIntervalChanged(uint))).count(), 1);
}

void TestConfigManager::testStartupAnnouncementOrder()
{
    QGSettings outside(schema);
    QVERIFY(outside.trySet(QStringLiteral("screenshot-interval"), 7u));
    settle();

    ConfigManager manager;
    QStringList order;
    connect(&manager, &ConfigManager::recordingMemoryChanged, this, [&](bool on) { order << QStringLiteral("recording %1").arg(on); });
    connect(&manager, &ConfigManager::screenshotIntervalChanged, this, [&](uint s) { order << QStringLiteral("interval %1").arg(s); });
    connect(&manager, &ConfigManager::maxStorageSizeChanged, this, [&](uint gb) { order << QStringLiteral("storage %1").arg(gb); });
    connect(&manager, &ConfigManager::excludeAppsChanged, this, [&](const QStringList &apps) { order << QStringLiteral("exclude %1").arg(apps.size()); });
    manager.emitAllStatusOnStartup();
    QCOMPARE(order, QStringList({QStringLiteral("recording 0"), QStringLiteral("interval 7"), QStringLiteral("storage 10"),
                                 QStringLiteral("exclude 0")}));
}

// The schema cannot be removed from this process once GIO has read it, so
// the check runs in a child process whose schema directories are empty.
void TestConfigManager::testMissingSchemaFallsBackToSafeValues()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), empty.path());
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), empty.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), empty.path());
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

// The child's test: no schema anywhere.
class TestConfigManagerWithoutSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testEverythingWorksWithoutSettings();
};

void TestConfigManagerWithoutSchema::testEverythingWorksWithoutSettings()
{
    QTest::ignoreMessage(QtDebugMsg, "Lumentrac Schema not installed");
    ConfigManager manager;
    SignalSpies spies(&manager);

    manager.setEnabled(true);
    manager.setScreenshotInterval(30);
    manager.setMaxStorageSize(5);
    manager.setExcludeApps({QStringLiteral("a.desktop")});
    manager.setCloseWindowOption(QStringLiteral("exit"));
    manager.setRecordingMemory(true);
    manager.onStartMemory();
    manager.setConfig(UserConfig());
    manager.emitAllStatusOnStartup();
    settle();

    QCOMPARE(spies.total(), 0);
    QCOMPARE(manager.getEnabled(), false);
    QCOMPARE(manager.getScreenshotInterval(), 5u);
    QCOMPARE(manager.getMaxStorageSize(), uint(UINT_MAX));
    QCOMPARE(manager.getExcludeApps(), QStringList());
    QCOMPARE(manager.getCloseWindowOption(), QStringLiteral("minimize"));
    QCOMPARE(manager.getRecordingMemory(), false);
    QCOMPARE(manager.getUserConfig().maxStorageSize, uint(UINT_MAX));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childVariable)) {
        TestConfigManagerWithoutSchema test;
        return QTest::qExec(&test, argc, argv);
    }
    TestConfigManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configmanager.moc"
