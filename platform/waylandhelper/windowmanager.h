#pragma once

// Stand-in for the desktop's Wayland window library. Without the desktop's
// Wayland helper no window of the session is known: windowAdded is never
// emitted on its own, titles read empty, process ids 0, and activating or
// minimising does nothing.

#include <QObject>
#include <QString>
#include <QVariant>

namespace vdk {

class WindowManager : public QObject
{
    Q_OBJECT

public:
    // The one object of the process; lives until the process ends.
    static WindowManager *self();

    QString getWindowTitle(const QVariant &windowId) const;
    // The id of the process that owns the window, 0 for an unknown window.
    qint64 getPid(const QVariant &windowId) const;
    void activateWindow(const QVariant &windowId);
    void minimizeWindow(const QVariant &windowId);

Q_SIGNALS:
    void windowAdded(const QVariant &windowId);

private:
    explicit WindowManager(QObject *parent = nullptr);
};

} // namespace vdk
