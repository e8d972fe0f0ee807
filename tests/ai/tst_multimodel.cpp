#include "imagehelpers.h"
#include "localhttpserver.h"
#include "messagerecorder.h"
#include "multimodel.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

QImage photo()
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    return image;
}

void pointAt(quint16 port, const QByteArray &host = "127.0.0.1")
{
    qputenv("LUMENTRAC_MULTIMODAL_HOST", host);
    qputenv("LUMENTRAC_MULTIMODAL_PORT", QByteArray::number(port));
}

} // namespace

Q_DECLARE_METATYPE(LocalHttpServer::BodyDelivery)

class TestMultiModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testRequestShape()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setAnswer(modelAnswer(R"(Sure. {"imageAbstract": "A desk"} Done.)"));
        pointAt(server.port());
        MultiModel model;
        QCOMPARE(model.getImageSemanticInfo(photo()), QStringLiteral("A desk"));

        const QList<LocalHttpServer::Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].path, QByteArray("/minicpm_inference"));
        QCOMPARE(requests[0].headers.value("host"), "127.0.0.1:" + QByteArray::number(server.port()));
        QJsonParseError error;
        const QJsonDocument body = QJsonDocument::fromJson(requests[0].body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject object = body.object();
        QCOMPARE(object.keys(), (QStringList{"image_base64", "scene_name", "text_length", "user_query"}));
        QCOMPARE(object.value("image_base64").toString(), imageToBase64(photo()));
        QCOMPARE(object.value("user_query").toString(), QStringLiteral("Generate a summary for this image"));
        QCOMPARE(object.value("scene_name").toString(), QStringLiteral("image_abstract"));
        // A string, not the number 200.
        QVERIFY(object.value("text_length").isString());
        QCOMPARE(object.value("text_length").toString(), QStringLiteral("200"));
    }

    void testAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("message");

        QTest::newRow("summary inside prose")
            << modelAnswer(R"(Here it is: {"imageAbstract": "A desk"} hope it helps)") << "A desk" << false << "";
        QTest::newRow("UTF-8 summary")
            << modelAnswer(u8R"({"imageAbstract": "一张书桌"})") << QString::fromUtf8("一张书桌") << false << "";
        QTest::newRow("no object in the response")
            << modelAnswer("just words") << "just words" << false << "Failed to parse nested JSON";
        QTest::newRow("nested object is cut at the inner brace")
            << modelAnswer(R"({"imageAbstract": {"text": "x"}})") << R"({"imageAbstract": {"text": "x"}})"
            << false << "Failed to parse nested JSON";
        QTest::newRow("nested object without imageAbstract")
            << modelAnswer(R"(ok {"other": "y"})") << "" << false << "";
        QTest::newRow("answer is not JSON")
            << QByteArray("<html><body>502 Bad Gateway</body></html>") << QString() << true << "Failed to parse JSON";
        QTest::newRow("missing modelResponse") << QByteArray(R"({"status": "ok"})") << "" << false
                                               << "Failed to parse nested JSON";
        QTest::newRow("root is an array") << QByteArray(R"([{"modelResponse": "x"}])") << "" << false
                                          << "Failed to parse nested JSON";
        QTest::newRow("root is a number") << QByteArray("42") << "" << false << "Failed to parse nested JSON";
        QTest::newRow("modelResponse is an array") << QByteArray(R"({"modelResponse": ["{}"]})") << "" << false
                                                   << "Failed to parse nested JSON";
        QTest::newRow("modelResponse is a number") << QByteArray(R"({"modelResponse": 7})") << "" << false
                                                   << "Failed to parse nested JSON";
        QTest::newRow("modelResponse is an object")
            << QByteArray(R"({"modelResponse": {"imageAbstract": "A desk"}})") << "" << false
            << "Failed to parse nested JSON";
        QTest::newRow("imageAbstract is a list")
            << modelAnswer(R"({"imageAbstract": [1, 2]})") << "" << false << "";
        QTest::newRow("imageAbstract is a number")
            << modelAnswer(R"({"imageAbstract": 3})") << "" << false << "";
        QTest::newRow("nesting deeper than the parser allows")
            << QByteArray(5000, '[') << QString() << true << "Failed to parse JSON";
        QTest::newRow("comments are allowed")
            << QByteArray("// model answer\n") + modelAnswer(R"({"imageAbstract": "A cat"})") << "A cat" << false
            << "";
    }

    void testAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, summary);
        QFETCH(bool, isNull);
        QFETCH(QString, message);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setAnswer(answer);
        pointAt(server.port());
        MessageRecorder messages;
        MultiModel model;
        const QString result = model.getImageSemanticInfo(photo());
        QCOMPARE(result, summary);
        QCOMPARE(result.isNull(), isNull);
        if (!message.isEmpty())
            QVERIFY(messages.contains(QtDebugMsg, message));
    }

    void testNullImageSendsNothing()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        pointAt(server.port());
        MessageRecorder messages;
        MultiModel model;
        QVERIFY(model.getImageSemanticInfo(QImage()).isNull());
        QVERIFY(messages.contains(QtDebugMsg, QStringLiteral("getImageSemanticInfo image is null")));
        QVERIFY(server.requests().isEmpty());
    }

    void testNothingListeningGivesNull()
    {
        pointAt(LocalHttpServer::unusedPort());
        MessageRecorder messages;
        MultiModel model;
        QVERIFY(model.getImageSemanticInfo(photo()).isNull());
        QCOMPARE(messages.countStartingWith(QtDebugMsg, QStringLiteral("curl_easy_perform() failed: ")), 1);
        QVERIFY(messages.contains(QtDebugMsg, QStringLiteral("Failed to parse JSON")));
    }

    void testInterruptionEndsAnUnansweredRequest()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setNeverAnswer(true);
        pointAt(server.port());
        MessageRecorder messages;
        QString result = QStringLiteral("not run");
        std::unique_ptr<QThread> thread(QThread::create([&] { result = MultiModel().getImageSemanticInfo(photo()); }));
        thread->start();
        QTRY_COMPARE(server.requests().size(), 1);
        thread->requestInterruption();
        // Far below the 120 s transfer limit: the progress check ends it.
        QVERIFY(thread->wait(10000));
        QVERIFY(result.isNull());
        QVERIFY(messages.countStartingWith(QtDebugMsg, QStringLiteral("curl_easy_perform() failed: ")) == 1);
    }

    void testBrokenBodyFailsTheRequest_data()
    {
        QTest::addColumn<LocalHttpServer::BodyDelivery>("delivery");
        QTest::addColumn<QString>("message");
        QTest::newRow("endless body") << LocalHttpServer::BodyDelivery::Endless
                                      << "answer larger than 4194304 bytes, request given up";
        QTest::newRow("connection closed mid-body") << LocalHttpServer::BodyDelivery::CutShort
                                                    << "Failed to parse JSON";
    }

    void testBrokenBodyFailsTheRequest()
    {
        QFETCH(LocalHttpServer::BodyDelivery, delivery);
        QFETCH(QString, message);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setAnswer(modelAnswer(R"({"imageAbstract": "A desk"})"));
        server.setBodyDelivery(delivery);
        pointAt(server.port());
        MessageRecorder messages;
        MultiModel model;
        QVERIFY(model.getImageSemanticInfo(photo()).isNull());
        QCOMPARE(messages.countStartingWith(QtDebugMsg, QStringLiteral("curl_easy_perform() failed: ")), 1);
        QVERIFY(messages.contains(QtDebugMsg, message));
        // The client stopped reading at the cap; what the loopback buffers
        // took beyond it is far below this.
        QVERIFY2(server.bodyBytesSent() < 64 * 1024 * 1024, QByteArray::number(server.bodyBytesSent()));
    }

    void testInvalidAddressSettingFallsBackToDefaults_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("port");
        QTest::newRow("host with a path") << QByteArray("evil.example/x?") << QByteArray();
        QTest::newRow("host with credentials") << QByteArray("user@evil.example") << QByteArray();
        QTest::newRow("port out of range") << QByteArray("127.0.0.1") << QByteArray("70000");
        QTest::newRow("port not a number") << QByteArray("127.0.0.1") << QByteArray("80/x");
    }

    void testInvalidAddressSettingFallsBackToDefaults()
    {
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, port);
        qputenv("LUMENTRAC_MULTIMODAL_HOST", host);
        qputenv("LUMENTRAC_MULTIMODAL_PORT", port);
        MessageRecorder messages;
        MultiModel model;
        QCOMPARE(messages.countStartingWith(QtWarningMsg, QStringLiteral("ignoring invalid LUMENTRAC_MULTIMODAL_")), 1);
    }
};

QTEST_GUILESS_MAIN(TestMultiModel)
#include "tst_multimodel.moc"
