#include "imagesemanticmodule.h"
#include "localhttpserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QtTest>

namespace {

QImage photo()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 160, 40));
    return image;
}

struct Summaries
{
    QMutex mutex;
    QStringList texts;
    QList<QThread *> threads;

    std::function<void(const QString &)> callback()
    {
        return [this](const QString &text) {
            QMutexLocker locker(&mutex);
            texts << text;
            threads << QThread::currentThread();
        };
    }
    int count()
    {
        QMutexLocker locker(&mutex);
        return texts.size();
    }
};

} // namespace

class TestImageSemanticModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<QImage>(); }

    void testRequestFromAnotherThreadRunsOnTheModuleThread()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setAnswer(modelAnswer(R"({"imageAbstract": "A yellow wall"})"));
        qputenv("LUMENTRAC_MULTIMODAL_PORT", QByteArray::number(server.port()));

        QThread thread;
        auto *module = new ImageSemanticModule;
        QPointer<ImageSemanticModule> watch(module);
        connect(&thread, &QThread::finished, module, &QObject::deleteLater);
        module->moveToThread(&thread);
        thread.start();

        Summaries summaries;
        module->setResultCallback(summaries.callback());
        Q_EMIT module->requestImageSemanticDataAsync(QImage());
        Q_EMIT module->requestImageSemanticDataAsync(photo());
        QTRY_COMPARE(summaries.count(), 1);
        // The null image was skipped without a callback or a request.
        QCOMPARE(summaries.texts, QStringList{"A yellow wall"});
        QCOMPARE(summaries.threads, QList<QThread *>{&thread});
        QCOMPARE(server.requests().size(), 1);

        thread.quit();
        QVERIFY(thread.wait(10000));
        QTRY_VERIFY(watch.isNull());
    }

    void testEmptyResultStillReachesTheCallback()
    {
        qputenv("LUMENTRAC_MULTIMODAL_PORT", QByteArray::number(LocalHttpServer::unusedPort()));
        ImageSemanticModule module;
        Summaries summaries;
        module.setResultCallback(summaries.callback());
        module.imageSemanticSlot(photo());
        QCOMPARE(summaries.count(), 1);
        QVERIFY(summaries.texts[0].isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestImageSemanticModule)
#include "tst_imagesemanticmodule.moc"
