#include "messagerecorder.h"
#include "ocrmodule.h"
#include "retrypause.h"
#include "visiontesthelpers.h"

#include <QTimer>
#include <QtTest>

using namespace visionstandin;

namespace {

OCRTask task(const QString &id, const QImage &image = smallImage())
{
    OCRTask t;
    t.image = image;
    t.taskID = id;
    return t;
}

bool waitUntilReady(OcrModule &module)
{
    QVector<OCRTextData> probe;
    return submitProbeUntilAccepted([&] { probe = module.getOCRTextDataSync(task(QStringLiteral("probe"))); })
        && textsOf(probe) == QStringList{"probe"};
}

} // namespace

class TestOcrModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerSharedMetaTypes();
        setRetryPauseForTesting([] {});
    }

    void init()
    {
        reset();
        setLanguages("eng");
    }

    void testRecognisesSelectedRegion()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        const QVector<OCRTextData> lines =
            module.getOCRTextDataSync(task(QStringLiteral("t1"), renderedText({QStringLiteral("Copy this line"),
                                                                               QStringLiteral("and that one")})));
        QCOMPARE(textsOf(lines), (QStringList{"Copy this line", "and that one"}));
        QVERIFY(lines[0].cornerPoints.boundingRect().bottom() <= lines[1].cornerPoints.boundingRect().top());
    }

    void testRequestBeforeReadyReturnsEmptyAtOnce()
    {
        holdInitialisation(true);
        MessageRecorder messages;
        OcrModule module;
        QVERIFY(module.getOCRTextDataSync(task(QStringLiteral("early"))).isEmpty());
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("Warning: text recognition session is not initialized")));
        QCOMPARE(acceptedSubmissions(), 0);
        holdInitialisation(false);
    }

    void testRegionWithoutTextReturnsEmpty()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        MessageRecorder messages;
        appendScriptedResult(noLineArrayResult());
        QVERIFY(module.getOCRTextDataSync(task(QStringLiteral("blank"))).isEmpty());
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("No text detected in image.")));
    }

    void testCancelEndsWaitAndLateResultIsDropped()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        QSignalSpy results(&module, &OcrModule::ocrResultReady);
        holdResults(true);
        appendScriptedResult(linesResult({"too late"}));
        QTimer::singleShot(20, &module, [&] { module.cancelRecognizeTextInImage(QStringLiteral("A")); });
        QVERIFY(module.getOCRTextDataSync(task(QStringLiteral("A"))).isEmpty());
        const int delivered = deliveredResults();
        holdResults(false);
        QTRY_COMPARE(deliveredResults(), delivered + 1);
        QTest::qWait(20);
        QCOMPARE(results.count(), 0);
        // The late result took the cancelled task out of the queue.
        MessageRecorder messages;
        module.cancelRecognizeTextInImage(QStringLiteral("A"));
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("No task to cancel")));
    }

    void testCancelledTaskDoesNotTakeTheNextResult()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        holdResults(true);
        appendScriptedResult(linesResult({"alpha"}));
        appendScriptedResult(linesResult({"beta"}));
        QTimer::singleShot(20, &module, [&] { module.cancelRecognizeTextInImage(QStringLiteral("A")); });
        QVERIFY(module.getOCRTextDataSync(task(QStringLiteral("A"))).isEmpty());
        // A's result arrives while B waits.
        QTimer::singleShot(20, [] { holdResults(false); });
        QCOMPARE(textsOf(module.getOCRTextDataSync(task(QStringLiteral("B")))), QStringList{"beta"});
    }

    void testCancellingTwiceKeepsTheTaskUntilItsResult()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        holdResults(true);
        appendScriptedResult(linesResult({"alpha"}));
        MessageRecorder messages;
        QTimer::singleShot(20, &module, [&] {
            module.cancelRecognizeTextInImage(QStringLiteral("A"));
            module.cancelRecognizeTextInImage(QStringLiteral("A"));
        });
        QVERIFY(module.getOCRTextDataSync(task(QStringLiteral("A"))).isEmpty());
        QVERIFY(!messages.contains(QtWarningMsg, QStringLiteral("No task to cancel")));
        holdResults(false);
    }

    void testNestedRequestsEachGetTheirOwnResult()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        setRecognitionDelayMs(30);
        appendScriptedResult(linesResult({"outer"}));
        appendScriptedResult(linesResult({"inner"}));
        QVector<OCRTextData> inner;
        QTimer::singleShot(0, &module, [&] { inner = module.getOCRTextDataSync(task(QStringLiteral("inner"))); });
        const QVector<OCRTextData> outer = module.getOCRTextDataSync(task(QStringLiteral("outer")));
        // The outer wait ends only once the nested call has returned.
        QCOMPARE(textsOf(inner), QStringList{"inner"});
        QCOMPARE(textsOf(outer), QStringList{"outer"});
    }

    // A nested wait that ends by cancellation while the outer request's
    // result is already queued to both waits: the inner wait has returned
    // when that delivery reaches its handler in the outer loop.
    void testResultQueuedToAFinishedNestedWaitIsHarmless()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        holdResults(true);
        // The inner answer comes long after the outer one, so the inner
        // request is still queued when it is cancelled.
        setRecognitionDelayMs(500);
        appendScriptedResult(linesResult({"outer"}));
        appendScriptedResult(linesResult({"inner"}));
        const int delivered = deliveredResults();
        bool outerQueued = false;
        QVector<OCRTextData> inner{OCRTextData()};
        QTimer::singleShot(0, &module, [&] {
            // Runs inside the inner wait, after it connected its handlers.
            QTimer::singleShot(0, &module, [&] {
                std::atomic<bool> emitted{false};
                // Connected after both waits, so it runs once the result has
                // been queued to them.
                const QMetaObject::Connection seen = connect(
                    &module, &OcrModule::ocrResultReady, [&](QVector<OCRTextData> &, const QString &id) {
                        if (id == QLatin1String("outer"))
                            emitted = true;
                    });
                holdResults(false);
                QElapsedTimer timer;
                timer.start();
                while (!emitted && timer.elapsed() < 20000)
                    QThread::msleep(1);
                disconnect(seen);
                outerQueued = emitted;
                module.cancelRecognizeTextInImage(QStringLiteral("inner"));
            });
            inner = module.getOCRTextDataSync(task(QStringLiteral("inner")));
        });
        QSignalSpy results(&module, &OcrModule::ocrResultReady);
        const QVector<OCRTextData> outer = module.getOCRTextDataSync(task(QStringLiteral("outer")));
        QVERIFY(outerQueued);
        QVERIFY(inner.isEmpty());
        QCOMPARE(textsOf(outer), QStringList{"outer"});
        // The cancelled inner request's late answer is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(deliveredResults(), delivered + 2, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(results.count(), 1);
    }

    void testRefusedRequestLeavesNothingQueued()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        refuseNextSubmissions(1);
        QVERIFY(module.getOCRTextDataSync(task(QStringLiteral("refused"))).isEmpty());
        appendScriptedResult(linesResult({"mine"}));
        QCOMPARE(textsOf(module.getOCRTextDataSync(task(QStringLiteral("next")))), QStringList{"mine"});
        MessageRecorder messages;
        module.cancelRecognizeTextInImage(QStringLiteral("refused"));
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("No task to cancel")));
    }

    void testAnswerInsideTheSubmissionEndsTheWait()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        setSynchronous(true);
        appendScriptedResult(linesResult({"at once"}));
        // Should the answer be lost, the watchdog cancels, and the empty
        // result fails the comparison instead of hanging the test.
        bool watchdogFired = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, &module, [&] {
            watchdogFired = true;
            module.cancelRecognizeTextInImage(QStringLiteral("sync"));
        });
        watchdog.start(5000);
        QCOMPARE(textsOf(module.getOCRTextDataSync(task(QStringLiteral("sync")))), QStringList{"at once"});
        QVERIFY(!watchdogFired);
    }

    void testResultCrossesToTheGuiThread()
    {
        OcrModule module;
        QVERIFY(waitUntilReady(module));
        QThread *handlerThread = nullptr;
        connect(&module, &OcrModule::ocrResultReady, &module,
                [&](QVector<OCRTextData> &, const QString &) { handlerThread = QThread::currentThread(); });
        appendScriptedResult(linesResult({"x"}));
        QCOMPARE(textsOf(module.getOCRTextDataSync(task(QStringLiteral("t")))), QStringList{"x"});
        QCOMPARE(handlerThread, QThread::currentThread());
    }
};

QTEST_MAIN(TestOcrModule)
#include "tst_ocrmodule.moc"
