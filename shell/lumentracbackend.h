#pragma once

#include "configmanager.h"
#include "datahandler.h"
#include "lumentracview.h"
#include "screenhistorytracker.h"
#include "videopreviewitem.h"
#include "windowsettings.h"

#include <QObject>

class CustomTitleBar;
class TrayIcon;
class VideoImageProvider;
class VideoInfo;
class VideoReader;

// Owns the long-lived components, builds the objects the QML talks to, wires
// them, shows the window, and lets capturing start only after the clock has
// been checked against the stored history.
class LumentracBackend : public QObject
{
    Q_OBJECT

public:
    explicit LumentracBackend(QObject *parent = nullptr);
    ~LumentracBackend() override;

public Q_SLOTS:
    void activateLumentrac();

Q_SIGNALS:
    void programExit();
    void backInTimeDetected();

private:
    void initView();
    void initLumentracParameters();
    void showLumentrac();
    bool isBackInTime();
    void checkTimeAndReMemory();

    // Construction order is the order of the members: the view and its QML
    // engine must go before the history objects they read.
    WindowSettings m_windowSettings;
    ConfigManager m_configManager;
    ScreenHistoryTracker m_screenHistoryTracker;
    DataHandler m_dataHandler;
    LumentracView m_view;
    VideoReader *m_videoReader = nullptr;
    VideoImageProvider *m_videoImageProvider = nullptr;
    VideoPreviewItem m_videoPreviewItem;
    VideoInfo *m_videoInfo = nullptr;
    TrayIcon *m_trayIcon = nullptr;
    CustomTitleBar *m_customTitleBar = nullptr;
};
