#pragma once

// The program's persistent user settings, in the GSettings schema
// "com.tavex.lumentrac". Getters read the service on every call; setters write
// only a changed value; every change, ours or from outside, comes back as the
// service's notification and leaves as the key's typed signal.

#include <QObject>
#include <QString>
#include <QStringList>

class QGSettings;

// Names under which the change notification reports the keys.
inline constexpr const char *ENABLED_KEY_QT = "enabled";
inline constexpr const char *SCREENSHOT_INTERVAL_KEY_QT = "screenshotInterval";
inline constexpr const char *MAX_STORAGE_SIZE_KEY_QT = "maxStorageSizeGb";
inline constexpr const char *EXCLUDE_APPS_KEY_QT = "excludeApps";
inline constexpr const char *CLOSE_WINDOW_OPTION_KEY_QT = "closeWindowOption";
inline constexpr const char *RECORDING_MEMORY_KEY_QT = "recordingMemory";

// A snapshot of all settings.
struct UserConfig {
    bool enabled = false;
    uint screenshotInterval = 0;
    uint maxStorageSize = 0;
    QStringList excludeApps;
    QString closeWindowOption;
    bool recordingMemory = false;
};

class ConfigManager : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *LUMENTRAC_SCHEMA = "com.tavex.lumentrac";
    static constexpr const char *ENABLED_KEY = "enabled";
    static constexpr const char *SCREENSHOT_INTERVAL_KEY = "screenshot-interval";
    static constexpr const char *MAX_STORAGE_SIZE_KEY = "max-storage-size-gb";
    static constexpr const char *EXCLUDE_APPS_KEY = "exclude-apps";
    static constexpr const char *CLOSE_WINDOW_OPTION_KEY = "close-window-option";
    static constexpr const char *RECORDING_MEMORY_KEY = "recording-memory";

    explicit ConfigManager(QObject *parent = nullptr);
    ~ConfigManager() override;

    void initConfig();

    bool getEnabled() const;
    uint getScreenshotInterval() const;
    // Without the schema: UINT_MAX, so that no history is ever deleted.
    uint getMaxStorageSize() const;
    QStringList getExcludeApps() const;
    QString getCloseWindowOption() const;
    bool getRecordingMemory() const;

    void setEnabled(bool enabled);
    void setScreenshotInterval(uint interval);
    void setMaxStorageSize(uint maxSize);
    void setExcludeApps(const QStringList &excludeApps);
    void setCloseWindowOption(const QString &option);
    void setRecordingMemory(bool isRecordingMemory);

    UserConfig getUserConfig() const;
    void setConfig(const UserConfig &config);

    void emitAllStatusOnStartup() const;

public Q_SLOTS:
    void onStartMemory();
    void onStopMemory();
    // Receives the settings service's notification with the key's camelCase name.
    void configChanged(const QString &key);

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void screenshotIntervalChanged(uint interval);
    void maxResultNumberChanged(uint number);
    void maxStorageSizeChanged(uint maxSize);
    void excludeAppsChanged(QStringList excludeApps);
    void closeWindowOptionChanged(QString option);
    void recordingMemoryChanged(bool isRecordingMemory);

private:
    QVariant value(const char *key) const;
    void write(const char *key, const QVariant &value);

    QGSettings *settings = nullptr;
};
