#include "messagerecorder.h"
#include "ocrmodel.h"
#include "retrypause.h"
#include "visiontesthelpers.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <memory>

using namespace visionstandin;

Q_DECLARE_METATYPE(QVector<visionstandin::ScriptedLine>)

namespace {

// Collects the deliveries of one installed function, from any thread.
class Deliveries
{
public:
    OcrModel::ResultCallback function()
    {
        return [this](const QVector<OCRTextData> &lines) {
            QMutexLocker locker(&m_mutex);
            m_results.append(lines);
        };
    }
    int count() const
    {
        QMutexLocker locker(&m_mutex);
        return m_results.size();
    }
    QVector<OCRTextData> at(int i) const
    {
        QMutexLocker locker(&m_mutex);
        return m_results.value(i);
    }

private:
    mutable QMutex m_mutex;
    QVector<QVector<OCRTextData>> m_results;
};

// Ready once a scripted probe is accepted and delivered.
bool waitUntilReady(OcrModel &model, Deliveries &deliveries)
{
    const int before = deliveries.count();
    return submitProbeUntilAccepted([&] { model.requestOCRTextDataAsync(smallImage()); })
        && QTest::qWaitFor([&] { return deliveries.count() == before + 1; }, 10000);
}

ScriptedLine line(const char *text, bool hasPoints = true)
{
    return {true, text, hasPoints, {1, 2, 30, 2, 30, 12, 1, 12}};
}

} // namespace

class TestOcrModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setRetryPauseForTesting([] {}); }

    void init()
    {
        reset();
        setLanguages("eng");
    }

    void testRequestBeforeReadyIsRefusedAndNeverAnswered()
    {
        holdInitialisation(true);
        MessageRecorder messages;
        Deliveries deliveries;
        OcrModel model;
        model.setImageOCRResultCallback(deliveries.function());
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("Warning: text recognition session is not initialized")));
        QVERIFY(!model.requestOCRTextDataAsync(smallImage()));
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("Warning: vision session is not initialized")));
        holdInitialisation(false);
        // The function installed before the session was ready receives the
        // first accepted request's result, and the refused one got none.
        QVERIFY(waitUntilReady(model, deliveries));
        QCOMPARE(deliveries.count(), 1);
        QCOMPARE(textsOf(deliveries.at(0)), QStringList{"probe"});
    }

    void testRefusedSubmissionReturnsFalse()
    {
        Deliveries deliveries;
        OcrModel model;
        model.setImageOCRResultCallback(deliveries.function());
        QVERIFY(waitUntilReady(model, deliveries));
        refuseNextSubmissions(1);
        appendScriptedResult(linesResult({"second"}));
        QVERIFY(!model.requestOCRTextDataAsync(smallImage()));
        QVERIFY(model.requestOCRTextDataAsync(smallImage()));
        QTRY_COMPARE(deliveries.count(), 2);
        QTest::qWait(50);
        QCOMPARE(deliveries.count(), 2);
        QCOMPARE(textsOf(deliveries.at(1)), QStringList{"second"});
    }

    void testNullImageIsNotSubmitted()
    {
        Deliveries deliveries;
        OcrModel model;
        model.setImageOCRResultCallback(deliveries.function());
        QVERIFY(waitUntilReady(model, deliveries));
        MessageRecorder messages;
        QVERIFY(!model.requestOCRTextDataAsync(QImage()));
        QVERIFY(messages.contains(QtDebugMsg, QStringLiteral("image save error")));
    }

    void testResultConversion_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVector<ScriptedLine>>("lines");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("messageCount");
        const int lines = int(ScriptedResult::Kind::Lines);
        QTest::newRow("lines without points are left out")
            << lines << QVector<ScriptedLine>{line("a", false), line("b"), line("c", false), line("d")}
            << QStringList{"b", "d"} << "text_line_get_corner_points failed" << 2;
        QTest::newRow("no line array") << int(ScriptedResult::Kind::NoLineArray) << QVector<ScriptedLine>{}
                                       << QStringList{} << "No text detected in image." << 1;
        QTest::newRow("line array with count 0") << lines << QVector<ScriptedLine>{} << QStringList{}
                                                 << "No text detected in image." << 0;
        QTest::newRow("null result") << int(ScriptedResult::Kind::NullResult) << QVector<ScriptedLine>{}
                                     << QStringList{} << QString::fromUtf8("OCR的SDK传入的result为空") << 1;
        QTest::newRow("UTF-8 text") << lines << QVector<ScriptedLine>{line("屏幕记忆 Lumentrac")}
                                    << QStringList{QString::fromUtf8("屏幕记忆 Lumentrac")} << "" << 0;
    }

    void testResultConversion()
    {
        QFETCH(int, kind);
        QFETCH(QVector<ScriptedLine>, lines);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(int, messageCount);
        Deliveries deliveries;
        OcrModel model;
        model.setImageOCRResultCallback(deliveries.function());
        QVERIFY(waitUntilReady(model, deliveries));
        MessageRecorder messages;
        ScriptedResult script;
        script.kind = ScriptedResult::Kind(kind);
        script.lines.assign(lines.begin(), lines.end());
        appendScriptedResult(script);
        QVERIFY(model.requestOCRTextDataAsync(smallImage()));
        QTRY_COMPARE(deliveries.count(), 2);
        QCOMPARE(textsOf(deliveries.at(1)), texts);
        if (!message.isEmpty()) {
            const QtMsgType type = kind == int(ScriptedResult::Kind::NullResult) ? QtDebugMsg : QtWarningMsg;
            QCOMPARE(messages.count(type, message), messageCount);
        }
    }

    void testLineDetails()
    {
        Deliveries deliveries;
        OcrModel model;
        model.setImageOCRResultCallback(deliveries.function());
        QVERIFY(waitUntilReady(model, deliveries));
        ScriptedResult script;
        script.lines = {{false, "", true, {5, 6, 50, 6}}, {true, "no points", true, {}}};
        appendScriptedResult(script);
        QVERIFY(model.requestOCRTextDataAsync(smallImage()));
        QTRY_COMPARE(deliveries.count(), 2);
        const QVector<OCRTextData> result = deliveries.at(1);
        QCOMPARE(result.size(), 2);
        QVERIFY(result[0].text.isNull());
        QCOMPARE(result[0].cornerPoints, QPolygonF(QVector<QPointF>{QPointF(5, 6), QPointF(50, 6)}));
        QCOMPARE(result[1].text, QStringLiteral("no points"));
        QVERIFY(result[1].cornerPoints.isEmpty());
    }

    void testSecondFunctionReplacesFirst()
    {
        Deliveries first;
        Deliveries second;
        OcrModel model;
        model.setImageOCRResultCallback(first.function());
        QVERIFY(waitUntilReady(model, first));
        model.setImageOCRResultCallback(second.function());
        appendScriptedResult(linesResult({"later"}));
        QVERIFY(model.requestOCRTextDataAsync(smallImage()));
        QTRY_COMPARE(second.count(), 1);
        QCOMPARE(first.count(), 1);
        QCOMPARE(textsOf(second.at(0)), QStringList{"later"});
    }

    void testFailedInitialisationLogsAttemptAndCode()
    {
        int pauses = 0;
        setRetryPauseForTesting([&] { ++pauses; });
        setInitResult(7);
        MessageRecorder messages;
        {
            OcrModel model;
            QTRY_VERIFY(messages.contains(QtWarningMsg, QStringLiteral("Warning: Text_recognition_init_session failed")));
            QVERIFY(!model.requestOCRTextDataAsync(smallImage()));
        }
        setRetryPauseForTesting([] {});
        QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("failed to init text recognition session, retry 0 times 7")), 1);
        QCOMPARE(pauses, 1);
    }

    void testNoSession()
    {
        setCreateFails(true);
        MessageRecorder messages;
        OcrModel model;
        QTRY_VERIFY(messages.contains(QtDebugMsg, QStringLiteral("text_recognition_create_session failed")));
        QVERIFY(!model.requestOCRTextDataAsync(smallImage()));
    }

    void testRecognisesRenderedTextWithItsPosition()
    {
        Deliveries deliveries;
        OcrModel model;
        model.setImageOCRResultCallback(deliveries.function());
        QVERIFY(waitUntilReady(model, deliveries));
        const QImage image = renderedText({QStringLiteral("Quarterly revenue report")});
        QVERIFY(model.requestOCRTextDataAsync(image));
        QTRY_COMPARE_WITH_TIMEOUT(deliveries.count(), 2, 30000);
        const QVector<OCRTextData> lines = deliveries.at(1);
        QCOMPARE(textsOf(lines), QStringList{"Quarterly revenue report"});
        // Points are pixels of the submitted image, around the drawn text.
        const QRectF box = lines[0].cornerPoints.boundingRect();
        QVERIFY2(box.left() >= 10 && box.left() <= 30 && box.top() >= 10 && box.bottom() <= 40
                     && box.right() <= image.width(),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    }

    void testDestructionWithResultInFlightDeliversNothingAfterwards()
    {
        auto deliveries = std::make_shared<Deliveries>();
        auto model = std::make_unique<OcrModel>();
        model->setImageOCRResultCallback(deliveries->function());
        QVERIFY(waitUntilReady(*model, *deliveries));
        setRecognitionDelayMs(200);
        appendScriptedResult(linesResult({"late"}));
        QVERIFY(model->requestOCRTextDataAsync(smallImage()));
        model.reset();
        QCOMPARE(liveSessions(), 0);
        QTest::qWait(300);
        QCOMPARE(deliveries->count(), 1);
    }
};


QTEST_MAIN(TestOcrModel)
#include "tst_ocrmodel.moc"
