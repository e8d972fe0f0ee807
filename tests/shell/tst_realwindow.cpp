// The program on a real X11 desktop as a person uses it: it records a
// terminal full of text, comes forward on a second start, shows a hover
// preview over the timeline strip, the large image of a moment and the text
// recognised in a dragged region. Screenshots of each step are kept under
// the build tree so a person can look at them, at scale factors 1 and 2.

#include "desktopsession.h"
#include "processoutput.h"

#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace desktop;

class TestRealWindow : public QObject
{
    Q_OBJECT

private:
    Session m_session;
    QProcess m_xterm;

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display");
        QVERIFY(QDir().mkpath(QStringLiteral(LUMENTRAC_TEST_OUTPUT_DIR)));
        QVERIFY(m_session.start());
        m_xterm.start(QStringLiteral("xterm"),
                      textTerminalArguments(QStringLiteral("Lumentrac window check"),
                                            QStringLiteral("the quick brown fox jumps over the lazy dog"), 4));
        QVERIFY(m_xterm.waitForStarted());
        // Recording on, as the start button leaves it.
        QVERIFY(writeSettings("enabled=true\nrecording-memory=true\n"));
        QTest::qWait(1500);
    }

    void cleanupTestCase()
    {
        stopProcess(m_xterm);
    }

    void testRecordedMomentsAreShownAndRecognised_data()
    {
        // The tool bar's texts keep the style's size while its spacing
        // follows the window, so its button moves with the scale factor.
        QTest::addColumn<QString>("scaleFactor");
        QTest::addColumn<QPoint>("regionRecognitionButton");
        QTest::newRow("scale 1") << QStringLiteral("1") << QPoint(1005, 1048);
        QTest::newRow("scale 2") << QStringLiteral("2") << QPoint(1026, 1048);
    }

    void testRecordedMomentsAreShownAndRecognised()
    {
        QFETCH(QString, scaleFactor);
        QFETCH(QPoint, regionRecognitionButton);
        const QString output = QStringLiteral(LUMENTRAC_TEST_OUTPUT_DIR "/scale%1-").arg(scaleFactor);

        QProcess program;
        QVERIFY(startProgram(program, scaleFactor));
        QByteArray log;
        // The stored interval reached the capture: the settings are the test's.
        QVERIFY2(waitForOutput(program, "setScreenshotInterval to 1\n", 60000, &log), log.constData());

        // The terminal alone on the screen while the program records it.
        QTest::qWait(2000);
        const QString window = windowIdByPid(program.processId());
        QVERIFY(!window.isEmpty());
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
        const QString xtermWindow = windowIdByPid(m_xterm.processId());
        QVERIFY(!xtermWindow.isEmpty());
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), xtermWindow}));
        QTest::qWait(15000);
        QVERIFY(program.state() == QProcess::Running);

        // A second start brings the window forward and ends itself.
        QVERIFY(startSecondInstance(scaleFactor));
        QTest::qWait(3000);

        const QRect geometry = windowGeometry(window);
        qInfo() << "window geometry" << geometry;
        QCOMPARE(geometry, QRect(QPoint(0, 0), screenSize));

        const QImage timeline = grabScreen(output + QStringLiteral("1-timeline.png"));
        QCOMPARE(timeline.size(), screenSize);
        QVERIFY(colourCount(timeline) > 20);
        // The document reaches the bottom of the maximised window.
        QVERIFY(!rowIsUniform(timeline, screenSize.height() - 1));

        // Hover over the strip's recorded part, which starts at its left.
        QVERIFY(moveTo(QPoint(150, 95)));
        QTest::qWait(300);
        QVERIFY(moveTo(stripPoint));
        QTest::qWait(1500);
        QVERIFY(colourCount(grabScreen(output + QStringLiteral("2-hover.png"))) > 20);

        // A click chooses the moment; the large image below shows it; the
        // tool bar's region recognition reads a rectangle over the
        // terminal's lines, and a drag across them selects text.
        int step = 3;
        QVERIFY(recogniseAndCopy(stripPoint, regionRecognitionButton, [&](const QString &name) {
            return grabScreen(output + QStringLiteral("%1-%2.png").arg(step++).arg(name));
        }));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(QLatin1String("fox")), 5000);
        const QString copied = QGuiApplication::clipboard()->text();
        qInfo() << "copied:" << copied;
        // From the middle of line 2 to the middle of line 5, one line each.
        const QStringList lines = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.first().contains(QLatin1String("fox")) && !lines.first().contains(QLatin1String("page")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.last().startsWith(QLatin1String("line 5")), qPrintable(lines.last()));

        QVERIFY(program.state() == QProcess::Running);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private:
    const QPoint stripPoint{190, 95};
};

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
