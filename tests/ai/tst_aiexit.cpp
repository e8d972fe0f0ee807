// The end of a process that made the AI objects: clean at every moment of
// their start, whatever Tesseract is doing then, and nothing of them left.

#include <QProcess>
#include <QtTest>

class TestAiExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testProcessEndsCleanlyAtEveryMoment_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("as the models begin to load") << "at-once";
        for (int ms : {100, 200, 300, 450, 700})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms into loading").arg(ms))) << QStringLiteral("after:%1").arg(ms);
        QTest::newRow("once recognition is ready") << "ready";
        QTest::newRow("while a frame is recognised") << "recognising";
        for (int ms : {50, 150, 300})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms into reading Chinese").arg(ms)))
                << QStringLiteral("chinese:%1").arg(ms);
        for (int ms : {0, 5, 30})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms into releasing the models").arg(ms)))
                << QStringLiteral("releasing:%1").arg(ms);
    }

    void testProcessEndsCleanlyAtEveryMoment()
    {
        QFETCH(QString, moment);
        for (int round = 0; round < 2; ++round) {
            QProcess probe;
            probe.start(QStringLiteral(AIEXITPROBE), {moment});
            QVERIFY(probe.waitForFinished(120000));
            const QByteArray output = probe.readAllStandardError();
            QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, output.right(3000).constData());
            for (const char *fault : {"free(", "LEAK", "terminate called", "double free", "corrupted"})
                QVERIFY2(!output.contains(fault), output.right(3000).constData());
            // The provider goes after the application object, when no
            // deferred deletion is delivered any more.
            QVERIFY2(output.contains("image-summary objects alive at exit: 0 0\n"), output.right(3000).constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestAiExit)
#include "tst_aiexit.moc"
