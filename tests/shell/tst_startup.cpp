// The program as a user starts it: one instance, the hand-over of a second
// start, the AI-unavailable exit, and the orderly end on termination signals.

#include "standinprocess.h"
#include "x11windowmanager.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString programPath = QStringLiteral(LUMENTRAC_PROGRAM);

// The program's log lines go to standard error; a test waits for one.
bool waitForOutput(QProcess &process, const QByteArray &text, int timeoutMs, QByteArray *seen)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (seen->contains(text))
            return true;
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(100);
        *seen += process.readAllStandardError();
    }
    *seen += process.readAllStandardError();
    return seen->contains(text);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    X11WindowManager m_windowManager;
    std::unique_ptr<StandInProcess> m_kwin;
    std::unique_ptr<StandInProcess> m_screenSaver;

    void startProgram(QProcess &program, const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QML2_IMPORT_PATH"), QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
        program.setProcessEnvironment(environment);
        program.start(programPath, arguments);
        QVERIFY(program.waitForStarted());
    }

    static void stopProgram(QProcess &program)
    {
        if (program.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        if (!program.waitForFinished(30000))
            program.kill();
        program.waitForFinished(5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_windowManager.start());
        m_kwin = std::make_unique<StandInProcess>(QStringLiteral("vemo-kwin-standin"), QStringLiteral("org.vemo.KWin"),
                                                  QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")});
        QVERIFY(m_kwin->start());
        m_screenSaver = std::make_unique<StandInProcess>(QStringLiteral("vemo-screensaver-standin"),
                                                         QStringLiteral("org.vemo.ScreenSaver"));
        QVERIFY(m_screenSaver->start());
    }

    void testTerminationSignalEndsTheRunWithCodeZero_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void testTerminationSignalEndsTheRunWithCodeZero()
    {
        QFETCH(int, signalNumber);
        QProcess program;
        startProgram(program);
        QByteArray output;
        // The controller hands the interval to the tracker last of all.
        QVERIFY2(waitForOutput(program, "setScreenshotInterval to", 60000, &output), output.constData());
        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(30000));
        output += program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(output.contains(QStringLiteral("Interrupt signal ( %1 ) received.").arg(signalNumber).toUtf8()));
    }

    void testSecondStartHandsOverAndExitsZero_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList();
        QTest::newRow("one argument") << QStringList{QStringLiteral("--anything")};
    }

    void testSecondStartHandsOverAndExitsZero()
    {
        QFETCH(QStringList, arguments);
        QProcess first;
        startProgram(first);
        QByteArray output;
        QVERIFY2(waitForOutput(first, "setScreenshotInterval to", 60000, &output), output.constData());

        QProcess second;
        startProgram(second, arguments);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second start built nothing: no capture engine came up in it.
        QVERIFY(!second.readAllStandardError().contains("setScreenshotInterval"));
        QVERIFY(first.state() == QProcess::Running);
        stopProgram(first);
        QCOMPARE(first.exitCode(), 0);
    }

    void testMissingAiSubsystemShowsOnlyTheDialogAndExitsOne()
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMENTRAC_STANDIN_AI_UNAVAILABLE"), QStringLiteral("1"));
        program.setProcessEnvironment(environment);
        program.start(programPath, QStringList());
        QVERIFY(program.waitForStarted());
        // The dialog is modal and the signal forwarding is in place before
        // it, so a termination signal ends its loop.
        QTest::qWait(3000);
        QVERIFY(program.state() == QProcess::Running);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        const QByteArray output = program.readAllStandardError();
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(!output.contains("setScreenshotInterval"));
        QVERIFY(!output.contains("ScreenHistoryTracker"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
