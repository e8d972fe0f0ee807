#include "aiabilitymanager.h"
#include "localhttpserver.h"
#include "retrypause.h"
#include "textrecognition_control.h"

#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QImage photo()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(60, 60, 60));
    return image;
}

} // namespace

class TestAIAbilityManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<QImage>();
        setRetryPauseForTesting([] {});
        visionstandin::setLanguages("eng");
    }

    void testImageSummaryReachesTheInstalledCallback()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setAnswer(modelAnswer(R"({"imageAbstract": "A grey screen"})"));
        qputenv("LUMENTRAC_MULTIMODAL_PORT", QByteArray::number(server.port()));
        AIAbilityManager manager;
        QMutex mutex;
        QStringList summaries;
        manager.setImageSemanticResultCallback([&](const QString &text) {
            QMutexLocker locker(&mutex);
            summaries << text;
        });
        manager.getImageSemanticInfoAsync(photo());
        QTRY_VERIFY([&] { QMutexLocker locker(&mutex); return !summaries.isEmpty(); }());
        QCOMPARE(summaries, QStringList{"A grey screen"});
    }

    void testDestructionEndsAnUnansweredSummaryRequest()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setNeverAnswer(true);
        qputenv("LUMENTRAC_MULTIMODAL_PORT", QByteArray::number(server.port()));
        auto manager = std::make_unique<AIAbilityManager>();
        std::atomic<bool> called{false};
        manager->setImageSemanticResultCallback([&](const QString &) { called = true; });
        manager->getImageSemanticInfoAsync(photo());
        QTRY_COMPARE(server.requests().size(), 1);

        // Without the interruption the wait for the thread would last until
        // the transfer's time-out.
        std::atomic<bool> destroyed{false};
        std::thread destroyer([&] {
            manager.reset();
            destroyed = true;
        });
        const bool ended = QTest::qWaitFor([&] { return destroyed.load(); }, 15000);
        destroyer.join();
        QVERIFY(ended);
        QVERIFY(called);
    }
};

QTEST_GUILESS_MAIN(TestAIAbilityManager)
#include "tst_aiabilitymanager.moc"
