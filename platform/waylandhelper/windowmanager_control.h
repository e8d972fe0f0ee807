#pragma once

// Test control of the Wayland window library stand-in; production code never
// includes this header. Everything runs on the main thread.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace vdk {
namespace standin {

// Makes a window known to the stand-in as the helper of a Wayland session
// would, and emits WindowManager::windowAdded with its new id.
QVariant addWindow(const QString &title, qint64 pid);

// The ids handed to activateWindow / minimizeWindow, in call order, invalid
// and unknown ids included.
QVariantList activatedWindows();
QVariantList minimizedWindows();

// Forgets every window and every recorded call.
void reset();

} // namespace standin
} // namespace vdk
