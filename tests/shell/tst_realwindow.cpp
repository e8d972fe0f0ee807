// The program on a real X11 desktop as a person uses it: it records a
// terminal full of text, comes forward on a second start, shows a hover
// preview over the timeline strip, the large image of a moment and the text
// recognised in a dragged region. Screenshots of each step are kept under
// the build tree so a person can look at them, at scale factors 1 and 2.

#include "desktopsession.h"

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
    QString m_xtermWindow;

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
        m_xtermWindow = waitForWindow(m_xterm.processId());
        QVERIFY(!m_xtermWindow.isEmpty());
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

        Program program(scaleFactor);
        QVERIFY(program.start());
        // The stored interval reached the capture: the settings are the test's.
        QVERIFY(program.waitForLine("setScreenshotInterval to 1\n"));

        // The terminal alone on the screen while the program records it,
        // until the strip reaches well past the point hovered below (8
        // pixels a frame from about x = 100); a run of the program records
        // a few frames of its own whatever the earlier runs left.
        const QString window = waitForWindow(program.pid());
        QVERIFY(!window.isEmpty());
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window}));
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_xtermWindow}));
        const int earlierFrames = xtermFrames();
        const int wantedFrames = qMax(earlierFrames + 3, (stripPoint.x() - 100) / 8 + 4);
        QTRY_VERIFY_WITH_TIMEOUT(xtermFrames() >= wantedFrames, 300000);
        QVERIFY(program.process().state() == QProcess::Running);

        // A second start brings the window forward and ends itself.
        QVERIFY(startSecondInstance(scaleFactor));
        QVERIFY(waitForWindowForward(program.pid(), window));

        // The document reaches the bottom of the maximised window.
        const QImage timeline = waitForScreen([](const QImage &screen) {
            return colourCount(screen) > 20 && !rowIsUniform(screen, screenSize.height() - 1);
        });
        QVERIFY(!timeline.isNull());
        timeline.save(output + QStringLiteral("1-timeline.png"));

        // Hover over the strip's recorded part, which starts at its left.
        QVERIFY(moveTo(QPoint(150, 95)));
        QVERIFY(moveTo(stripPoint));
        const QImage hover = waitForScreen([&](const QImage &screen) { return showsHoverCard(timeline, screen); });
        QVERIFY2(!hover.isNull(), "no hover card with a recorded frame");
        hover.save(output + QStringLiteral("2-hover.png"));
        // OpenGL has no rendering device on this desktop: the program draws
        // in software, and nothing of it, the card's shadow included, loaded
        // the OpenGL driver and its compiler.
        QVERIFY(program.waitForLine("Qt Quick draws with its software renderer"));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.pid()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("_dri.so") && !mapped.contains("libLLVM"), "the OpenGL driver was loaded");

        // A click chooses the moment; the large image below shows it; the
        // tool bar's region recognition reads a rectangle over the
        // terminal's lines, and a drag across them selects text.
        int step = 3;
        QVERIFY(recogniseAndCopy(program, stripPoint, regionRecognitionButton,
                                 [&](const QString &name, const QImage &picture) {
                                     picture.save(output + QStringLiteral("%1-%2.png").arg(step++).arg(name));
                                 }));
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().contains(QLatin1String("fox")), 30000);
        const QString copied = QGuiApplication::clipboard()->text();
        qInfo() << "copied:" << copied;
        // From the middle of line 2 to the middle of line 5, one line each.
        const QStringList lines = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.first().contains(QLatin1String("fox")) && !lines.first().contains(QLatin1String("page")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.last().startsWith(QLatin1String("line 5")), qPrintable(lines.last()));

        QVERIFY(program.process().state() == QProcess::Running);
        ::kill(static_cast<pid_t>(program.pid()), SIGTERM);
        QVERIFY(program.process().waitForFinished(30000));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        const QStringList faults = program.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    const QPoint stripPoint{190, 95};
};

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
