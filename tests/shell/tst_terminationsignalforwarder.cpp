// Termination signals end the event loop through the self-pipe, on the main
// thread, with one log line each.

#include "subsystemunavailablewindow.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

// The pipes this process has open, as "pipe:[inode]" texts of /proc.
QSet<QString> openPipes()
{
    QSet<QString> pipes;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(entry));
        const QString name = QFileInfo(target).fileName();
        if (name.startsWith(QLatin1String("pipe:")))
            pipes.insert(name);
    }
    return pipes;
}

QtMessageHandler previousHandler = nullptr;
int interruptLines = 0;

void countInterruptLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Interrupt signal (")))
        ++interruptLines;
    else
        previousHandler(type, context, message);
}

} // namespace

class TestTerminationSignalForwarder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testSignalEndsTheEventLoopWithZero_data()
    {
        QTest::addColumn<int>("signum");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void testSignalEndsTheEventLoopWithZero()
    {
        QFETCH(int, signum);
        TerminationSignalForwarder forwarder;
        QVERIFY(forwarder.install());
        QTimer::singleShot(0, [signum] { ::raise(signum); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(42); });
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Interrupt signal ( %1 ) received.").arg(signum)));
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void testSignalEndsTheModalDialogLoop()
    {
        TerminationSignalForwarder forwarder;
        QVERIFY(forwarder.install());
        SubsystemUnavailableWindow dialog;
        bool timedOut = false;
        QTimer::singleShot(100, [] { ::raise(SIGTERM); });
        QTimer::singleShot(5000, &dialog, [&] {
            timedOut = true;
            dialog.done(QDialog::Accepted);
        });
        QTest::ignoreMessage(QtDebugMsg, "Interrupt signal ( 15 ) received.");
        dialog.exec();
        QVERIFY(!timedOut);
    }

    void testHandlerKeepsErrnoWhenThePipeIsFull()
    {
        TerminationSignalForwarder forwarder;
        QVERIFY(forwarder.install());
        // More signals than the pipe holds before the loop reads any.
        for (int i = 0; i < 70000; ++i)
            ::raise(SIGHUP);
        errno = EDOM;
        ::raise(SIGHUP);
        QCOMPARE(errno, EDOM);

        interruptLines = 0;
        previousHandler = qInstallMessageHandler(countInterruptLines);
        QTimer::singleShot(5000, [] { QCoreApplication::exit(42); });
        const int code = QCoreApplication::exec();
        qInstallMessageHandler(previousHandler);
        QCOMPARE(code, 0);
        QVERIFY(interruptLines > 0);
    }

    void testStartedProgramsDoNotInheritThePipe()
    {
        const QSet<QString> before = openPipes();
        TerminationSignalForwarder forwarder;
        QVERIFY(forwarder.install());
        const QSet<QString> ours = openPipes() - before;
        QCOMPARE(ours.size(), 1);

        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString listing = temp.filePath(QStringLiteral("fds"));
        QProcess child;
        child.setProgram(QStringLiteral("sh"));
        child.setArguments({QStringLiteral("-c"),
                            QStringLiteral("for f in /proc/$$/fd/*; do readlink \"$f\"; done > '%1.part'; mv '%1.part' '%1'")
                                .arg(listing)});
        QVERIFY(child.startDetached());
        QTRY_VERIFY(QFile::exists(listing));
        QFile file(listing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString inherited = QString::fromUtf8(file.readAll());
        QVERIFY(!inherited.isEmpty());
        QVERIFY2(!inherited.contains(*ours.cbegin()), qPrintable(inherited));
    }
};

QTEST_MAIN(TestTerminationSignalForwarder)

#include "tst_terminationsignalforwarder.moc"
