#pragma once

#include <QObject>

class QAction;
class QQuickView;
class QSystemTrayIcon;

// The program's entry in the system tray: open the window, start or pause
// recording, open the settings, exit; the icon's tooltip and the start/pause
// entry show whether recording is on.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(QQuickView *view, bool isRecording, QObject *parent = nullptr);

public Q_SLOTS:
    void setTrayIconToStartMemory();
    void setTrayIconToPauseMemory();
    void updateTrayIcon(bool isRecording);
    void confirmStartMemory();

Q_SIGNALS:
    void trayiconRequestToStartMemory();
    void startMemory();
    void pauseMemory();
    void quitMemory();
    void openSettings();
    void uiClickStartMemoryBtn();
    void programExit();
    void activateLumentrac();
    void requestMinimizeLumentrac();

private:
    void initTrayIcon();
    void connectSignals();

    QSystemTrayIcon *m_trayIcon = nullptr;
    QQuickView *m_view;
    QAction *m_openAction = nullptr;
    QAction *m_startPauseAction = nullptr;
    QAction *m_exitAction = nullptr;
    QAction *m_settingsAction = nullptr;
    bool m_isRecording;
};
