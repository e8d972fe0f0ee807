#pragma once

// Test control of the screen-saver stand-in started with --scripted.

#include <QString>

class ScreenSaverStandInControl
{
public:
    static QString executable() { return QStringLiteral("vemo-screensaver-standin"); }
    static QString busName() { return QStringLiteral("org.vemo.ScreenSaver"); }

    bool sendLock();
    bool sendUnlock();
};
