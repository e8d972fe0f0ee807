#include "configmanager.h"
#include "settingsschema.h"

#include <QGSettings/qgsettings.h>

#include <QDebug>
#include <QVariant>

#include <climits>

namespace {

// What the getters answer when the schema is not installed: the program
// keeps running, records nothing until it is switched on (which it cannot
// be) and never deletes history for the storage limit.
constexpr bool fallbackEnabled = false;
constexpr uint fallbackScreenshotInterval = 5;
constexpr uint fallbackMaxStorageSize = UINT_MAX;
const QString fallbackCloseWindowOption = QStringLiteral("minimize");
constexpr bool fallbackRecordingMemory = false;

} // namespace

ConfigManager::ConfigManager(QObject *parent)
    : QObject(parent)
{
    initConfig();
    emitAllStatusOnStartup();
}

ConfigManager::~ConfigManager()
{
    delete settings;
}

void ConfigManager::initConfig()
{
    if (!isSettingsSchemaInstalled(LUMENTRAC_SCHEMA)) {
        qDebug() << "Lumentrac Schema not installed";
        return;
    }
    settings = new QGSettings(LUMENTRAC_SCHEMA);
    connect(settings, &QGSettings::changed, this, &ConfigManager::configChanged);
}

QVariant ConfigManager::value(const char *key) const
{
    return settings ? settings->get(QString::fromLatin1(key)) : QVariant();
}

void ConfigManager::write(const char *key, const QVariant &value)
{
    if (settings)
        settings->trySet(QString::fromLatin1(key), value);
}

bool ConfigManager::getEnabled() const
{
    return settings ? value(ENABLED_KEY).toBool() : fallbackEnabled;
}

uint ConfigManager::getScreenshotInterval() const
{
    return settings ? value(SCREENSHOT_INTERVAL_KEY).toUInt() : fallbackScreenshotInterval;
}

uint ConfigManager::getMaxStorageSize() const
{
    return settings ? value(MAX_STORAGE_SIZE_KEY).toUInt() : fallbackMaxStorageSize;
}

QStringList ConfigManager::getExcludeApps() const
{
    return settings ? value(EXCLUDE_APPS_KEY).toStringList() : QStringList();
}

QString ConfigManager::getCloseWindowOption() const
{
    return settings ? value(CLOSE_WINDOW_OPTION_KEY).toString() : fallbackCloseWindowOption;
}

bool ConfigManager::getRecordingMemory() const
{
    return settings ? value(RECORDING_MEMORY_KEY).toBool() : fallbackRecordingMemory;
}

// Each setter writes only a changed value; the signal follows from the
// service's notification, so writing the stored value again announces nothing.
void ConfigManager::setEnabled(bool enabled)
{
    if (getEnabled() != enabled)
        write(ENABLED_KEY, enabled);
}

void ConfigManager::setScreenshotInterval(uint interval)
{
    if (getScreenshotInterval() != interval)
        write(SCREENSHOT_INTERVAL_KEY, interval);
}

void ConfigManager::setMaxStorageSize(uint maxSize)
{
    if (getMaxStorageSize() != maxSize)
        write(MAX_STORAGE_SIZE_KEY, maxSize);
}

void ConfigManager::setExcludeApps(const QStringList &excludeApps)
{
    if (getExcludeApps() != excludeApps)
        write(EXCLUDE_APPS_KEY, excludeApps);
}

void ConfigManager::setCloseWindowOption(const QString &option)
{
    if (getCloseWindowOption() != option)
        write(CLOSE_WINDOW_OPTION_KEY, option);
}

void ConfigManager::setRecordingMemory(bool isRecordingMemory)
{
    if (getRecordingMemory() != isRecordingMemory)
        write(RECORDING_MEMORY_KEY, isRecordingMemory);
}

UserConfig ConfigManager::getUserConfig() const
{
    UserConfig config;
    config.enabled = getEnabled();
    config.screenshotInterval = getScreenshotInterval();
    config.maxStorageSize = getMaxStorageSize();
    config.excludeApps = getExcludeApps();
    config.closeWindowOption = getCloseWindowOption();
    config.recordingMemory = getRecordingMemory();
    return config;
}

void ConfigManager::setConfig(const UserConfig &config)
{
    setEnabled(config.enabled);
    setScreenshotInterval(config.screenshotInterval);
    setMaxStorageSize(config.maxStorageSize);
    setExcludeApps(config.excludeApps);
    setCloseWindowOption(config.closeWindowOption);
    setRecordingMemory(config.recordingMemory);
}

void ConfigManager::emitAllStatusOnStartup() const
{
    if (!settings)
        return;
    // Signals are not const members; announcing the state changes nothing.
    auto *self = const_cast<ConfigManager *>(this);
    Q_EMIT self->recordingMemoryChanged(getRecordingMemory());
    Q_EMIT self->screenshotIntervalChanged(getScreenshotInterval());
    Q_EMIT self->maxStorageSizeChanged(getMaxStorageSize());
    Q_EMIT self->excludeAppsChanged(getExcludeApps());
}

void ConfigManager::onStartMemory()
{
    qDebug() << "config start lumentrac";
    setEnabled(true);
}

void ConfigManager::onStopMemory()
{
    qDebug() << "config stop lumentrac";
    setEnabled(false);
}

void ConfigManager::configChanged(const QString &key)
{
    if (key == QLatin1String(ENABLED_KEY_QT))
        Q_EMIT enabledChanged(getEnabled());
    else if (key == QLatin1String(SCREENSHOT_INTERVAL_KEY_QT))
        Q_EMIT screenshotIntervalChanged(getScreenshotInterval());
    else if (key == QLatin1String(MAX_STORAGE_SIZE_KEY_QT))
        Q_EMIT maxStorageSizeChanged(getMaxStorageSize());
    else if (key == QLatin1String(EXCLUDE_APPS_KEY_QT))
        Q_EMIT excludeAppsChanged(getExcludeApps());
    else if (key == QLatin1String(CLOSE_WINDOW_OPTION_KEY_QT))
        Q_EMIT closeWindowOptionChanged(getCloseWindowOption());
    else if (key == QLatin1String(RECORDING_MEMORY_KEY_QT))
        Q_EMIT recordingMemoryChanged(getRecordingMemory());
}
