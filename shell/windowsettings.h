#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QVariant>
#include <QWindow>

// Where the main window may be, and how to bring it forward or minimise it:
// on X11 through KWindowSystem, on Wayland through the desktop's Wayland
// window library.
class WindowSettings : public QObject
{
    Q_OBJECT

public:
    explicit WindowSettings(QObject *parent = nullptr);
    // platformName decides the display system; the other constructor passes
    // QGuiApplication::platformName().
    WindowSettings(const QString &platformName, QObject *parent);

    // The primary screen's work area less every dock window that existed at
    // construction, whether or not that dock reserves space.
    QRect getWorkArea() const;
    QList<WId> getPanelWindows() const;
    void screenWorkAreaChanged();

public Q_SLOTS:
    void raiseWindow();
    void requestShowMinimized();

Q_SIGNALS:
    void workAreaChanged(QRect workArea);

private:
    void windowAdded(const QVariant &windowId);
    // The program's windows go by their translated title, the same text the
    // controller gives the main window.
    QList<QWindow *> programWindows() const;

    bool m_isWayland;
    QVariant m_waylandWindowId;
    QList<WId> m_panelWindows;
    WId m_x11WindowId = 0;
};
