// The single-instance guard between real processes: this executable started
// again in its guard-instance mode plays each start of the program.

#include "singleinstanceapplication.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char instanceMode[] = "--guard-instance";

// One start of the program: prints "primary" when it holds the guard and then
// "message:<text>" for every message received, until its standard input
// closes; a later start prints "sent 1" or "sent 0" and exits with 0.
int runGuardInstance(int argc, char **argv)
{
    SingleInstanceApplication app(argc, argv, true);
    const QStringList arguments = app.arguments();
    if (app.isRunning()) {
        const QString message = arguments.size() > 2 ? arguments.at(2) : QCoreApplication::applicationFilePath();
        const int timeout = arguments.size() > 3 ? arguments.at(3).toInt() : 5000;
        std::printf("sent %d\n", app.sendMessage(message, timeout) ? 1 : 0);
        return 0;
    }
    QObject::connect(&app, &SingleInstanceApplication::messageReceived, [](const QString &message) {
        std::printf("message:%s\n", message.toUtf8().constData());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::printf("primary\n");
    std::fflush(stdout);
    return app.exec();
}

class GuardInstance
{
public:
    explicit GuardInstance(const QStringList &arguments = {}, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromLatin1(instanceMode)} + arguments);
    }
    ~GuardInstance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }

    QStringList lines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForLine(const QString &line, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!lines().contains(line)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return lines().contains(line);
            m_process.waitForReadyRead(50);
        }
        return true;
    }
    bool finishedWithZero(int timeoutMs = 10000)
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

class TestSingleInstanceApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testLaterStartHandsItsMessageToTheFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("argument") << QStringList{QStringLiteral("/home/user/some file.png")} << QStringLiteral("/home/user/some file.png");
        QTest::newRow("non-ascii") << QStringList{QStringLiteral("记忆 ü")} << QStringLiteral("记忆 ü");
        QTest::newRow("empty") << QStringList{QString()} << QString();
        QTest::newRow("program path") << QStringList() << QCoreApplication::applicationFilePath();
    }
    void testLaterStartHandsItsMessageToTheFirst()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        GuardInstance first;
        QVERIFY(first.waitForLine(QStringLiteral("primary")));

        GuardInstance second(arguments);
        QVERIFY(second.finishedWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("sent 1")});
        QVERIFY(first.waitForLine(QStringLiteral("message:") + expected));
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    void testLaterStartGivesUpWhenTheFirstDoesNotAnswer()
    {
        GuardInstance first;
        QVERIFY(first.waitForLine(QStringLiteral("primary")));
        ::kill(pid_t(first.process().processId()), SIGSTOP);

        GuardInstance second({QStringLiteral("hello"), QStringLiteral("500")});
        const bool finished = second.finishedWithZero();
        ::kill(pid_t(first.process().processId()), SIGCONT);
        QVERIFY(finished);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("sent 0")});
    }

    void testSimultaneousStartsLeaveExactlyOneRunning()
    {
        for (int round = 0; round < 5; ++round) {
            std::vector<std::unique_ptr<GuardInstance>> starts;
            for (int i = 0; i < 4; ++i)
                starts.push_back(std::make_unique<GuardInstance>(QStringList{QStringLiteral("start%1").arg(i)}));

            GuardInstance *running = nullptr;
            int handedOver = 0;
            for (auto &start : starts) {
                QTRY_VERIFY(start->process().state() == QProcess::NotRunning
                            || start->lines().contains(QStringLiteral("primary")));
                if (start->finishedWithZero(0)) {
                    QCOMPARE(start->lines(), QStringList{QStringLiteral("sent 1")});
                    ++handedOver;
                } else {
                    QCOMPARE(start->process().state(), QProcess::Running);
                    QVERIFY2(!running, "two instances run at once");
                    running = start.get();
                }
            }
            QVERIFY(running);
            QCOMPARE(handedOver, 3);
            for (int i = 0; i < 4; ++i) {
                if (starts[i].get() != running)
                    QVERIFY(running->waitForLine(QStringLiteral("message:start%1").arg(i)));
            }
        }
    }

    void testLockOfAKilledInstanceDoesNotBlockTheNextStart()
    {
        {
            GuardInstance crashed;
            QVERIFY(crashed.waitForLine(QStringLiteral("primary")));
            crashed.process().kill();
            QVERIFY(crashed.process().waitForFinished(5000));
        }
        const QStringList leftOver = QDir(SingleInstanceApplication::guardDirectory())
                                         .entryList({QStringLiteral("lumentrac-*")}, QDir::System | QDir::Files);
        QCOMPARE(leftOver.size(), 2);

        GuardInstance next;
        QVERIFY(next.waitForLine(QStringLiteral("primary")));
        GuardInstance later({QStringLiteral("after crash")});
        QVERIFY(later.finishedWithZero());
        QCOMPARE(later.lines(), QStringList{QStringLiteral("sent 1")});
        QVERIFY(next.waitForLine(QStringLiteral("message:after crash")));
    }

    void testGuardFilesAreForTheUserOnly()
    {
        GuardInstance first;
        QVERIFY(first.waitForLine(QStringLiteral("primary")));
        const QDir directory(SingleInstanceApplication::guardDirectory());
        QCOMPARE(directory.absolutePath(), QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")));
        const QFileInfoList files = directory.entryInfoList({QStringLiteral("lumentrac-*")}, QDir::System | QDir::Files);
        QCOMPARE(files.size(), 2);
        for (const QFileInfo &file : files) {
            struct stat info = {};
            QCOMPARE(::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &info), 0);
            QVERIFY2((info.st_mode & 077) == 0, qPrintable(file.fileName()));
            QCOMPARE(info.st_uid, ::geteuid());
        }
    }

    void testWithoutRuntimeDirectoryAPrivateFallbackServes()
    {
        QTemporaryDir temp(QStringLiteral("/tmp/lt-XXXXXX"));
        QVERIFY(temp.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), temp.path());

        GuardInstance first({}, environment);
        QVERIFY(first.waitForLine(QStringLiteral("primary")));
        GuardInstance second({QStringLiteral("fallback")}, environment);
        QVERIFY(second.finishedWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("sent 1")});
        QVERIFY(first.waitForLine(QStringLiteral("message:fallback")));

        struct stat info = {};
        const QString fallback = temp.path() + QStringLiteral("/lumentrac-runtime-%1").arg(::geteuid());
        QCOMPARE(::lstat(QFile::encodeName(fallback).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

    void testFallbackDirectoryOpenToOthersIsRefused()
    {
        QTemporaryDir temp(QStringLiteral("/tmp/lt-XXXXXX"));
        QVERIFY(temp.isValid());
        const QString fallback = temp.path() + QStringLiteral("/lumentrac-runtime-%1").arg(::geteuid());
        QVERIFY(QDir().mkpath(fallback));
        QVERIFY(QFile::setPermissions(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                    | QFile::WriteOther | QFile::ExeOther));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), temp.path());

        // Without a private place for the guard each start runs on its own,
        // and nothing is left in the shared directory.
        GuardInstance first({}, environment);
        QVERIFY(first.waitForLine(QStringLiteral("primary")));
        GuardInstance second({}, environment);
        QVERIFY(second.waitForLine(QStringLiteral("primary")));
        QVERIFY(QDir(fallback).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], instanceMode) == 0)
        return runGuardInstance(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstanceApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstanceapplication.moc"
