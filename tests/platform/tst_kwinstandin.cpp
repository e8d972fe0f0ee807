// The window-manager stand-in in real mode, on a real X server with an EWMH
// window manager: what a user without the desktop's own service records.

#include "screenshotpipe.h"
#include "standinprocess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

class TestKWinStandIn : public QObject
{
    Q_OBJECT

private:
    QProcess m_windowManager;
    QProcess m_terminal;
    std::unique_ptr<StandInProcess> m_service;

    static QDBusMessage callKWin(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.vemo.KWin"), QStringLiteral("/KWin"),
                                                           QStringLiteral("org.vemo.KWin"), method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_windowManager.start(QStringLiteral("openbox"), QStringList());
        QVERIFY(m_windowManager.waitForStarted());
        m_service = std::make_unique<StandInProcess>(QStringLiteral("vemo-kwin-standin"), QStringLiteral("org.vemo.KWin"),
                                                     QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")});
        QVERIFY(m_service->start());
    }

    void cleanupTestCase()
    {
        m_service.reset();
        for (QProcess *process : {&m_terminal, &m_windowManager}) {
            process->terminate();
            process->waitForFinished(3000);
        }
    }

    void testScreenshotIsTheWholeScreen()
    {
        const QImage image = ScreenshotPipe::requestScreenshot(0);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QGuiApplication::primaryScreen()->size());
    }

    void testActiveWindowPidIsTheFocusedProgram()
    {
        m_terminal.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("60")});
        QVERIFY(m_terminal.waitForStarted());
        const uint expected = static_cast<uint>(m_terminal.processId());
        // A busy machine may take a while to start the terminal and focus it.
        QTRY_COMPARE_WITH_TIMEOUT(QDBusReply<uint>(callKWin(QStringLiteral("getActiveWindowPid"))).value(), expected,
                                  60000);
        const QDBusMessage reply = callKWin(QStringLiteral("getActiveWindowPid"));
        QCOMPARE(reply.signature(), QStringLiteral("u"));
    }

    void testThresholdIsDeclined()
    {
        const QDBusMessage reply = callKWin(QStringLiteral("setContentChangeThreshold"), {90.0});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }
};

QTEST_MAIN(TestKWinStandIn)
#include "tst_kwinstandin.moc"
