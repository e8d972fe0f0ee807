// The program as a user starts it: one instance, the hand-over of a second
// start, the AI-unavailable exit, and the orderly end on termination signals.

#include "processoutput.h"
#include "standinprocess.h"
#include "x11windowmanager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString programPath = QStringLiteral(LUMENTRAC_PROGRAM);


// The program's settings where a separate process can set them: the keyfile
// backend reads this file of the test's home.
void writeSettingsKeyfile(const QByteArray &values)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                      + QStringLiteral("/glib-2.0/settings");
    QVERIFY(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/keyfile"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[com/tavex/lumentrac]\n" + values);
}

QStringList filesUnder(const QString &root, const QString &pattern)
{
    QStringList found;
    QDirIterator it(root, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// Frames ffprobe decodes from a segment; -1 when it cannot read it.
int decodedFrames(const QString &segment)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                            QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                            QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                                            QStringLiteral("-of"), QStringLiteral("csv=p=0"), segment});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const int frames = probe.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? frames : -1;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    X11WindowManager m_windowManager;
    std::unique_ptr<StandInProcess> m_kwin;
    std::unique_ptr<StandInProcess> m_screenSaver;

    void startProgram(QProcess &program, const QStringList &arguments = {},
                      const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QML2_IMPORT_PATH"), QStringLiteral(LUMENTRAC_QML_IMPORT_DIR));
        environment.insert(extra);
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

    void testTerminationAtAnyMomentOfTheRunEndsCleanly_data()
    {
        // The AI objects come up with the capture engine, their models load
        // on threads of their own for a while, and the program may be told
        // to end at any moment of that.
        QTest::addColumn<QByteArray>("moment");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("at its first words") << QByteArray() << 0;
        QTest::newRow("while the models load") << QByteArray("setRecordingMemory to") << 0;
        QTest::newRow("once started") << QByteArray("setScreenshotInterval to") << 0;
        QTest::newRow("after a short run") << QByteArray("setScreenshotInterval to") << 3000;
    }

    void testTerminationAtAnyMomentOfTheRunEndsCleanly()
    {
        QFETCH(QByteArray, moment);
        QFETCH(int, afterMs);
        for (int round = 0; round < 3; ++round) {
            QProcess program;
            startProgram(program);
            QByteArray output;
            if (moment.isEmpty()) {
                program.setReadChannel(QProcess::StandardError);
                QVERIFY(program.waitForReadyRead(60000));
            } else {
                QVERIFY2(waitForOutput(program, moment, 60000, &output), output.constData());
            }
            if (afterMs > 0)
                waitForOutput(program, "a line no program writes", afterMs, &output);
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
            QVERIFY(program.waitForFinished(60000));
            output += program.readAllStandardError();
            QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                     output.right(3000).constData());
            for (const char *fault : {"free(", "LEAK", "terminate called", "double free", "corrupted"})
                QVERIFY2(!output.contains(fault), output.right(3000).constData());
        }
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
    void testTerminationEncodesEveryCapturedFrame()
    {
        // Recording on, one second between captures.
        writeSettingsKeyfile("recording-memory=true\nscreenshot-interval=uint32 1\n");
        QProcessEnvironment keyfile;
        keyfile.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        QProcess program;
        startProgram(program, {}, keyfile);
        QByteArray output;
        QVERIFY2(waitForOutput(program, "setScreenshotInterval to 1", 60000, &output), output.constData());

        // The user works in a terminal whose text keeps changing, so
        // captures differ and are kept; the program never captures itself.
        QProcess terminal;
        terminal.start(QStringLiteral("xterm"),
                       {QStringLiteral("-geometry"), QStringLiteral("100x24+60+60"), QStringLiteral("-e"),
                        QStringLiteral("bash"), QStringLiteral("-c"),
                        QStringLiteral("i=0; while true; do i=$((i+1)); clear; for n in $(seq 1 20); do "
                                       "echo \"frame $i line $n $RANDOM $RANDOM $RANDOM\"; done; sleep 1; done")});
        QVERIFY(terminal.waitForStarted());

        const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                           + QStringLiteral("/tavex-ai-lumentrac/screenshots");
        QStringList recovery;
        QDeadlineTimer deadline(90000);
        while (recovery.size() < 3 && !deadline.hasExpired()) {
            program.waitForReadyRead(200);
            output += program.readAllStandardError();
            recovery = filesUnder(root, QStringLiteral("*.png"));
        }
        QVERIFY2(recovery.size() >= 3, output.right(4000).constData());

        // Frames of the open segment, by segment: the highest index seen.
        QMap<QString, int> framesSeen;
        for (const QString &file : recovery) {
            const int cut = file.lastIndexOf(QLatin1Char('_'));
            const int index = file.mid(cut + 1, 3).toInt();
            framesSeen[file.left(cut)] = qMax(framesSeen.value(file.left(cut)), index);
        }

        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(60000));
        terminal.kill();
        terminal.waitForFinished(5000);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // Every frame handed over is in a written segment; no recovery copy
        // or half-written segment is left.
        for (auto it = framesSeen.cbegin(); it != framesSeen.cend(); ++it) {
            QVERIFY2(QFileInfo::exists(it.key()), qPrintable(it.key()));
            QVERIFY2(decodedFrames(it.key()) >= it.value(), qPrintable(it.key()));
        }
        QCOMPARE(filesUnder(root, QStringLiteral("*.png")), QStringList());
        QCOMPARE(filesUnder(root, QStringLiteral("*.part.mp4")), QStringList());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
