#include "aiabilityprovider.h"
#include "imageembedding_control.h"
#include "messagerecorder.h"
#include "retrypause.h"
#include "visiontesthelpers.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace visionstandin;

namespace {

// The program reaches the provider through getInstance; each test builds one
// of its own so that no state leaks between tests.
class Provider : public AIAbilityProvider
{
};

ScreenShotData frame(const QString &videoName, uint index)
{
    ScreenShotData data;
    data.videoName = videoName;
    data.frameIndexOfVideo = index;
    data.frameIndexOfDay = index;
    data.realTime = 1700000000 + index;
    data.desktopFilePath = QStringLiteral("/usr/share/applications/editor.desktop");
    return data;
}

// Receives screenshotOCRDataReady as the capture engine does: an object on
// the main thread, automatic connection.
class Receiver : public QObject
{
public:
    explicit Receiver(AIAbilityProvider *provider)
    {
        connect(provider, &AIAbilityProvider::screenshotOCRDataReady, this, [this](ScreenShotData &data) {
            records.append(data);
            threads.append(QThread::currentThread());
        });
    }
    QList<ScreenShotData> records;
    QList<QThread *> threads;
};

// A plain-image probe, requested until the session accepts it and answered.
bool waitUntilReady(AIAbilityProvider &provider)
{
    QSignalSpy answers(&provider, &AIAbilityProvider::imageOCRDataReady);
    return submitProbeUntilAccepted([&] { Q_EMIT provider.requestImageOCRData(smallImage()); })
        && (answers.count() == 1 || answers.wait(60000));
}

void request(AIAbilityProvider &provider, ScreenShotData data, const QImage &image = smallImage())
{
    Q_EMIT provider.requestScreenshotOCRData(image, data);
}

} // namespace

class TestAIAbilityProvider : public QObject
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
        embeddingstandin::reset();
    }

    void testEachTextLandsOnItsOwnRecord()
    {
        Provider provider;
        QVERIFY(waitUntilReady(provider));
        Receiver receiver(&provider);
        refuseNextSubmissions(1);
        appendScriptedResult(linesResult({"b1", "b2"}));
        appendScriptedResult(linesResult({"c"}));
        request(provider, frame(QStringLiteral("A.mp4"), 1));
        request(provider, frame(QStringLiteral("B.mp4"), 2));
        request(provider, frame(QStringLiteral("C.mp4"), 3));
        QTRY_COMPARE(receiver.records.size(), 2);
        QCOMPARE(receiver.records[0].videoName, QStringLiteral("B.mp4"));
        QCOMPARE(receiver.records[0].ocrText, QStringLiteral("b1; b2; "));
        QCOMPARE(receiver.records[0].realTime, qint64(1700000002));
        QCOMPARE(receiver.records[1].videoName, QStringLiteral("C.mp4"));
        QCOMPARE(receiver.records[1].ocrText, QStringLiteral("c; "));
        QCOMPARE(receiver.threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
    }

    void testMissingResultStillAnswersItsOwnRecord()
    {
        Provider provider;
        QVERIFY(waitUntilReady(provider));
        Receiver receiver(&provider);
        appendScriptedResult(nullResult());
        appendScriptedResult(linesResult({"b"}));
        request(provider, frame(QStringLiteral("A.mp4"), 1));
        request(provider, frame(QStringLiteral("B.mp4"), 2));
        QTRY_COMPARE(receiver.records.size(), 2);
        QCOMPARE(receiver.records[0].videoName, QStringLiteral("A.mp4"));
        QCOMPARE(receiver.records[0].ocrText, QString());
        QCOMPARE(receiver.records[1].ocrText, QStringLiteral("b; "));
    }

    void testFrameBeforeSessionIsReadyLeavesNothingPending()
    {
        holdInitialisation(true);
        Provider provider;
        Receiver receiver(&provider);
        request(provider, frame(QStringLiteral("A.mp4"), 1));
        holdInitialisation(false);
        QVERIFY(waitUntilReady(provider));
        appendScriptedResult(linesResult({"b"}));
        request(provider, frame(QStringLiteral("B.mp4"), 2));
        QTRY_COMPARE(receiver.records.size(), 1);
        QCOMPARE(receiver.records[0].videoName, QStringLiteral("B.mp4"));
        QCOMPARE(receiver.records[0].ocrText, QStringLiteral("b; "));
    }

    void testAnswerInsideTheSubmissionLandsOnItsRecord()
    {
        Provider provider;
        QVERIFY(waitUntilReady(provider));
        Receiver receiver(&provider);
        setSynchronous(true);
        appendScriptedResult(linesResult({"a"}));
        request(provider, frame(QStringLiteral("A.mp4"), 1));
        // Delivered within the emit, and nothing left pending for the next.
        QCOMPARE(receiver.records.size(), 1);
        QCOMPARE(receiver.records[0].ocrText, QStringLiteral("a; "));
        setSynchronous(false);
        appendScriptedResult(linesResult({"b"}));
        request(provider, frame(QStringLiteral("B.mp4"), 2));
        QTRY_COMPARE(receiver.records.size(), 2);
        QCOMPARE(receiver.records[1].videoName, QStringLiteral("B.mp4"));
        QCOMPARE(receiver.records[1].ocrText, QStringLiteral("b; "));
    }

    void testJoiningRule_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("ocrText");
        QTest::newRow("no lines") << QStringList{} << "";
        QTest::newRow("one line") << QStringList{"x"} << "x; ";
        QTest::newRow("second line empty") << QStringList{"x", ""} << "x; ; ";
    }

    void testJoiningRule()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, ocrText);
        Provider provider;
        QVERIFY(waitUntilReady(provider));
        Receiver receiver(&provider);
        std::vector<std::string> texts;
        for (const QString &line : lines)
            texts.push_back(line.toStdString());
        appendScriptedResult(linesResult(texts));
        request(provider, frame(QStringLiteral("A.mp4"), 1));
        QTRY_COMPARE(receiver.records.size(), 1);
        QCOMPARE(receiver.records[0].ocrText, ocrText);
    }

    void testPlainImageRequestAnswersWithLines()
    {
        Provider provider;
        QVERIFY(waitUntilReady(provider));
        QSignalSpy answers(&provider, &AIAbilityProvider::imageOCRDataReady);
        appendScriptedResult(linesResult({"one", "two"}));
        Q_EMIT provider.requestImageOCRData(smallImage());
        // The answer is emitted on the recogniser's thread and may come before
        // a wait would begin.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 60000);
        QCOMPARE(textsOf(answers.at(0).at(0).value<QVector<OCRTextData>>()), (QStringList{"one", "two"}));
    }

    void testFrameWithRenderedTextComesBackWithThatText()
    {
        Provider provider;
        QVERIFY(waitUntilReady(provider));
        Receiver receiver(&provider);
        request(provider, frame(QStringLiteral("2026-12-18_09-30-00.mp4"), 7),
                renderedText({QStringLiteral("Meeting notes for Friday"), QStringLiteral("Budget 2027 draft")}));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.records.size(), 1, 30000);
        QCOMPARE(receiver.records[0].ocrText, QStringLiteral("Meeting notes for Friday; Budget 2027 draft; "));
        QCOMPARE(receiver.records[0].frameIndexOfVideo, 7u);
    }

    // The capture engine hands over the PNG bytes of its recovery copy.
    void testPngFrameComesBackWithItsTextAndRefusalLeavesNothingPending()
    {
        Provider provider;
        QVERIFY(waitUntilReady(provider));
        Receiver receiver(&provider);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(renderedText({QStringLiteral("Quarterly report"), QStringLiteral("Room 42")}).save(&buffer, "PNG"));
        refuseNextSubmissions(1);
        ScreenShotData refused = frame(QStringLiteral("2026-12-18_09-30-00.mp4"), 1);
        Q_EMIT provider.requestScreenshotOCRPngData(png, refused);
        ScreenShotData accepted = frame(QStringLiteral("2026-12-18_09-30-00.mp4"), 2);
        Q_EMIT provider.requestScreenshotOCRPngData(png, accepted);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.records.size(), 1, 30000);
        QCOMPARE(receiver.records[0].frameIndexOfVideo, 2u);
        QCOMPARE(receiver.records[0].ocrText, QStringLiteral("Quarterly report; Room 42; "));
    }

    void testDestructionWithResultInFlightIsSafe()
    {
        auto provider = std::make_unique<Provider>();
        QVERIFY(waitUntilReady(*provider));
        setRecognitionDelayMs(100);
        for (int i = 0; i < 4; ++i) {
            appendScriptedResult(linesResult({"late"}));
            request(*provider, frame(QStringLiteral("A.mp4"), uint(i)));
        }
        QTest::qWait(150);
        provider.reset();
        QCOMPARE(liveSessions(), 0);
        QTest::qWait(50);
    }

    void testEmbeddingsGoThroughTheSessions()
    {
        Provider provider;
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(QTest::qWaitFor([&] { return !provider.embeddingText(QStringLiteral("red")).isEmpty(); }, 10000));
        const QVector<float> image = provider.embeddingImage(red);
        const QVector<float> text = provider.embeddingText(QStringLiteral("red"));
        QCOMPARE(image.size(), 1024);
        float score = 0;
        for (int i = 0; i < 1024; ++i)
            score += image[i] * text[i];
        QVERIFY(score > 0.99f);
    }

    void testGetInstanceIsOneProvider()
    {
        QCOMPARE(AIAbilityProvider::getInstance(), AIAbilityProvider::getInstance());
    }
};

QTEST_MAIN(TestAIAbilityProvider)
#include "tst_aiabilityprovider.moc"
