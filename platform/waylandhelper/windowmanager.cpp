#include "windowmanager.h"
#include "windowmanager_control.h"

#include <QHash>

namespace {

struct KnownWindow
{
    QString title;
    qint64 pid = 0;
};

struct StandInState
{
    QHash<quint64, KnownWindow> windows;
    quint64 nextId = 1;
    QVariantList activated;
    QVariantList minimized;
};

StandInState &state()
{
    static StandInState instance;
    return instance;
}

// Ids are the stand-in's own numbers; anything else names no window.
const KnownWindow *findWindow(const QVariant &windowId)
{
    if (!windowId.isValid() || windowId.userType() != QMetaType::ULongLong)
        return nullptr;
    const auto it = state().windows.constFind(windowId.toULongLong());
    return it == state().windows.constEnd() ? nullptr : &it.value();
}

} // namespace

namespace vdk {

WindowManager::WindowManager(QObject *parent) : QObject(parent) {}

WindowManager *WindowManager::self()
{
    static WindowManager *instance = new WindowManager;
    return instance;
}

QString WindowManager::getWindowTitle(const QVariant &windowId) const
{
    const KnownWindow *window = findWindow(windowId);
    return window ? window->title : QString();
}

qint64 WindowManager::getPid(const QVariant &windowId) const
{
    const KnownWindow *window = findWindow(windowId);
    return window ? window->pid : 0;
}

void WindowManager::activateWindow(const QVariant &windowId)
{
    state().activated.append(windowId);
}

void WindowManager::minimizeWindow(const QVariant &windowId)
{
    state().minimized.append(windowId);
}

namespace standin {

QVariant addWindow(const QString &title, qint64 pid)
{
    const quint64 id = state().nextId++;
    state().windows.insert(id, KnownWindow{title, pid});
    const QVariant windowId = QVariant::fromValue(id);
    Q_EMIT WindowManager::self()->windowAdded(windowId);
    return windowId;
}

QVariantList activatedWindows()
{
    return state().activated;
}

QVariantList minimizedWindows()
{
    return state().minimized;
}

void reset()
{
    state() = StandInState();
}

} // namespace standin
} // namespace vdk
