#include "embeddingmodel.h"
#include "imageembedding_control.h"
#include "messagerecorder.h"
#include "retrypause.h"

#include <QImage>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A retry pause that returns at once, or, while closed, blocks until the
// test opens it; it counts the pauses taken.
class PauseGate
{
public:
    PauseGate()
    {
        setRetryPauseForTesting([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_pauses;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        });
    }
    ~PauseGate()
    {
        open();
        setRetryPauseForTesting({});
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    int pauses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }
    void waitForPause(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_pauses >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_pauses = 0;
};

QImage solid(const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool waitUntilReady(const EmbeddingModel &model)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (!model.getTextEmbeddingSync(QStringLiteral("red")).isEmpty())
            return true;
        QThread::msleep(5);
    }
    return false;
}

float dot(const QVector<float> &a, const QVector<float> &b)
{
    float sum = 0;
    for (int i = 0; i < qMin(a.size(), b.size()); ++i)
        sum += a[i] * b[i];
    return sum;
}

} // namespace

class TestEmbeddingModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { embeddingstandin::reset(); }

    void testImageAndQueryTextShareOneSpace()
    {
        EmbeddingModel model;
        QVERIFY(waitUntilReady(model));
        const QVector<float> image = model.getImageEmbeddingSync(solid(Qt::red));
        const QVector<float> red = model.getTextEmbeddingSync(QStringLiteral("red"));
        const QVector<float> blue = model.getTextEmbeddingSync(QStringLiteral("蓝色"));
        QCOMPARE(image.size(), 1024);
        QCOMPARE(red.size(), 1024);
        QVERIFY(dot(image, red) > 0.99f);
        QVERIFY(qAbs(dot(image, blue)) < 0.01f);
        QCOMPARE(embeddingstandin::liveResults(), 0);
    }

    void testInitialisationRetries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("ready");
        QTest::newRow("first attempt succeeds") << 0 << true;
        QTest::newRow("two failures, then ready") << 2 << true;
        QTest::newRow("all five attempts fail") << 5 << false;
    }

    void testInitialisationRetries()
    {
        QFETCH(int, failures);
        QFETCH(bool, ready);
        PauseGate gate;
        MessageRecorder messages;
        embeddingstandin::failNextInits(failures);
        {
            EmbeddingModel model;
            QTRY_COMPARE(embeddingstandin::initCalls(), qMin(failures + 1, 5));
            QTRY_COMPARE(gate.pauses(), failures);
            if (ready)
                QVERIFY(waitUntilReady(model));
        }
        // The destructor joined the start thread: every message is in.
        for (int i = 0; i < failures; ++i)
            QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("failed to init embedding session, retry %1 times").arg(i)), 1);
        QCOMPARE(messages.countStartingWith(QtWarningMsg, QStringLiteral("failed to init embedding session")), failures);
        QCOMPARE(messages.contains(QtWarningMsg, QStringLiteral("failed to initialize im_session")), !ready);
        QCOMPARE(embeddingstandin::destroySessionCalls(), 1);
    }

    void testGivenUpSessionAnswersEmpty()
    {
        PauseGate gate;
        MessageRecorder messages;
        embeddingstandin::failNextInits(5);
        EmbeddingModel model;
        QTRY_COMPARE(gate.pauses(), 5);
        QTRY_VERIFY(messages.contains(QtWarningMsg, QStringLiteral("failed to initialize im_session")));
        QVERIFY(model.getImageEmbeddingSync(solid(Qt::red)).isEmpty());
        QVERIFY(model.getTextEmbeddingSync(QStringLiteral("red")).isEmpty());
        QCOMPARE(messages.count(QtWarningMsg, QStringLiteral("Image embedding session is not initialized.")), 2);
    }

    void testCallDuringRetryPauseReturnsAtOnceAndDestructionWaits()
    {
        PauseGate gate;
        gate.close();
        MessageRecorder messages;
        embeddingstandin::failNextInits(1);
        auto model = std::make_unique<EmbeddingModel>();
        gate.waitForPause(1);
        // The start thread is held in its pause: the call must not wait for it.
        QVERIFY(model->getImageEmbeddingSync(solid(Qt::red)).isEmpty());
        QVERIFY(messages.contains(QtWarningMsg, QStringLiteral("Image embedding session is not initialized.")));

        std::atomic<bool> destroyed{false};
        std::thread destroyer([&] {
            model.reset();
            destroyed = true;
        });
        QTest::qWait(100);
        QVERIFY(!destroyed);
        QCOMPARE(embeddingstandin::destroySessionCalls(), 0);
        gate.open();
        destroyer.join();
        QCOMPARE(embeddingstandin::destroySessionCalls(), 1);
        QCOMPARE(messages.count(QtDebugMsg, QStringLiteral("删除图像session")), 1);
    }

    void testNoSessionReleasesNullHandle()
    {
        MessageRecorder messages;
        embeddingstandin::setCreateFails(true);
        {
            EmbeddingModel model;
            QTRY_VERIFY(messages.contains(QtWarningMsg, QStringLiteral("failed to create im_session")));
            QVERIFY(model.getTextEmbeddingSync(QStringLiteral("red")).isEmpty());
        }
        QCOMPARE(embeddingstandin::initCalls(), 0);
        QCOMPARE(embeddingstandin::destroySessionCalls(), 1);
    }

    void testFailedEmbeddingGivesEmptyVector()
    {
        EmbeddingModel model;
        QVERIFY(waitUntilReady(model));
        MessageRecorder messages;
        embeddingstandin::setEmbeddingFails(true);
        QVERIFY(model.getImageEmbeddingSync(solid(Qt::red)).isEmpty());
        QVERIFY(model.getTextEmbeddingSync(QStringLiteral("red")).isEmpty());
        QVERIFY(messages.contains(QtDebugMsg, QStringLiteral("embeddingImageResult is nullptr")));
        QVERIFY(messages.contains(QtDebugMsg, QStringLiteral("embeddingTextResult is nullptr")));
    }

    void testZeroLengthResultIsEmptyAndReleased()
    {
        EmbeddingModel model;
        QVERIFY(waitUntilReady(model));
        embeddingstandin::setZeroLengthResults(true);
        QVERIFY(model.getImageEmbeddingSync(solid(Qt::red)).isEmpty());
        QVERIFY(model.getTextEmbeddingSync(QStringLiteral("red")).isEmpty());
        QCOMPARE(embeddingstandin::liveResults(), 0);
    }

    void testCaptureAndSearchThreadsNeverOverlapOnTheSession()
    {
        EmbeddingModel model;
        QVERIFY(waitUntilReady(model));
        embeddingstandin::setCallDurationMs(5);
        const QImage frame = solid(Qt::blue);
        std::atomic<int> failures{0};
        std::thread search([&] {
            for (int i = 0; i < 20; ++i)
                failures += model.getTextEmbeddingSync(QStringLiteral("blue")).size() != 1024;
        });
        for (int i = 0; i < 20; ++i)
            failures += model.getImageEmbeddingSync(frame).size() != 1024;
        search.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(embeddingstandin::maxConcurrentCalls(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEmbeddingModel)
#include "tst_embeddingmodel.moc"
