#include "windowsettings.h"

#include <windowmanager.h>

#include <KWindowInfo>
#include <KX11Extras>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>

#include <unistd.h>

WindowSettings::WindowSettings(QObject *parent) : WindowSettings(QGuiApplication::platformName(), parent) {}

WindowSettings::WindowSettings(const QString &platformName, QObject *parent)
    : QObject(parent), m_isWayland(platformName.startsWith(QLatin1String("wayland")))
{
    // Panels are taken once: one that appears later is not subtracted, one
    // that goes away is skipped because its info is no longer valid.
    const QList<WId> windows = KX11Extras::windows();
    for (WId window : windows) {
        const KWindowInfo info(window, NET::WMWindowType, NET::Properties2());
        if (info.valid() && info.windowType(NET::DockMask) == NET::Dock)
            m_panelWindows.append(window);
    }

    connect(vdk::WindowManager::self(), &vdk::WindowManager::windowAdded, this, &WindowSettings::windowAdded);
    connect(KX11Extras::self(), &KX11Extras::workAreaChanged, this, &WindowSettings::screenWorkAreaChanged);
}

QRect WindowSettings::getWorkArea() const
{
    QRect area = KX11Extras::workArea(-1);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = area.intersected(screen->geometry());
    QRegion region(area);
    for (WId panel : m_panelWindows) {
        const KWindowInfo info(panel, NET::WMGeometry, NET::Properties2());
        if (info.valid())
            region -= info.geometry();
    }
    return region.boundingRect();
}

QList<WId> WindowSettings::getPanelWindows() const
{
    return m_panelWindows;
}

void WindowSettings::screenWorkAreaChanged()
{
    Q_EMIT workAreaChanged(getWorkArea());
}

void WindowSettings::raiseWindow()
{
    if (m_isWayland) {
        vdk::WindowManager::self()->activateWindow(m_waylandWindowId);
        return;
    }
    for (QWindow *window : programWindows())
        KX11Extras::forceActiveWindow(window->winId(), 0);
}

void WindowSettings::requestShowMinimized()
{
    if (m_isWayland) {
        vdk::WindowManager::self()->minimizeWindow(m_waylandWindowId);
        return;
    }
    // The id found first is kept, even if the native window is recreated.
    if (m_x11WindowId != 0) {
        KX11Extras::minimizeWindow(m_x11WindowId);
        return;
    }
    for (QWindow *window : programWindows()) {
        m_x11WindowId = window->winId();
        KX11Extras::minimizeWindow(m_x11WindowId);
    }
}

void WindowSettings::windowAdded(const QVariant &windowId)
{
    vdk::WindowManager *manager = vdk::WindowManager::self();
    const QString title = manager->getWindowTitle(windowId);
    const qint64 pid = manager->getPid(windowId);
    if (pid == qint64(::getpid()) && title == tr("Lumentrac"))
        m_waylandWindowId = windowId;
}

QList<QWindow *> WindowSettings::programWindows() const
{
    const QString title = tr("Lumentrac");
    QList<QWindow *> matches;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        if (window->title() == title)
            matches.append(window);
    }
    return matches;
}
