#pragma once

// Openbox on the test's private Xvfb display, so that windows are managed as
// on a desktop: work area from the docks' struts, activation, iconifying,
// Alt+F4.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QWindow>
#include <QtTest>

#include <memory>

class X11WindowManager
{
public:
    ~X11WindowManager()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // True once the window manager manages a newly mapped window: announcing
    // itself on the root window comes before it handles map requests.
    bool start()
    {
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted())
            return false;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QWindow probe;
            probe.resize(50, 50);
            probe.show();
            QGuiApplication::sync();
            for (int i = 0; i < 20; ++i) {
                if (isManaged(probe.winId()))
                    return true;
                QTest::qWait(50);
            }
        }
        return false;
    }

    // True once the window manager itself names `window` the active one:
    // its key bindings (Alt+F4) act on that window, which may lag behind the
    // X focus that Qt reports.
    static bool isActive(WId window)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        xprop.waitForFinished();
        const QByteArray answer = xprop.readAllStandardOutput().trimmed();
        bool ok = false;
        const qulonglong active = answer.mid(answer.lastIndexOf(' ') + 1).toULongLong(&ok, 16);
        return ok && active == window;
    }

private:
    static bool isManaged(WId window)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
        xprop.waitForFinished();
        return xprop.readAllStandardOutput().contains("window state: Normal");
    }

    QProcess m_process;
};
