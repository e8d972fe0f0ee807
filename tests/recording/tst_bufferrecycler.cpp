#include "bufferrecycler.h"
#include "imagehelpers.h"
#include "matbufferrecycler.h"
#include "memorypolicy.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <opencv2/core.hpp>

#include <cstring>
#include <thread>

namespace {

// Windows of random words: a screen with a few hundred ORB keypoints.
QImage wordsFrame(quint32 seed, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    QRandomGenerator random(seed);
    QFont font;
    font.setPixelSize(15);
    painter.setFont(font);
    for (int window = 0; window < 5; ++window) {
        const QRect rect(random.bounded(size.width() / 2), random.bounded(size.height() / 2), size.width() / 3,
                         size.height() / 3);
        painter.fillRect(rect, QColor::fromHsv(random.bounded(360), 50, 240));
        for (int line = 0; line < 12; ++line) {
            QString text;
            for (int c = 0; c < 40; ++c)
                text += random.bounded(6) == 0 ? QChar(' ') : QChar('a' + random.bounded(26));
            painter.drawText(rect.left() + 6, rect.top() + 20 + line * 18, text);
        }
    }
    return image;
}

struct Features
{
    std::vector<cv::KeyPoint> keyPoints;
    cv::Mat descriptors;
};

Features featuresOf(const QImage &frame)
{
    Features features;
    findOrbFeatures(frame, features.keyPoints, features.descriptors);
    return features;
}

bool sameFeatures(const Features &a, const Features &b)
{
    if (a.keyPoints.size() != b.keyPoints.size() || a.descriptors.size() != b.descriptors.size())
        return false;
    for (size_t i = 0; i < a.keyPoints.size(); ++i) {
        const cv::KeyPoint &p = a.keyPoints[i];
        const cv::KeyPoint &q = b.keyPoints[i];
        if (p.pt != q.pt || p.angle != q.angle || p.response != q.response || p.octave != q.octave)
            return false;
    }
    return cv::countNonZero(a.descriptors != b.descriptors) == 0;
}

} // namespace

class TestBufferRecycler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // As the program does it, before any matrix is made.
        applyProcessMemoryPolicy();
    }

    void testBlockServesTheSameSizeOnly()
    {
        BufferRecycler recycler;
        recycler.beginRound();
        void *first = recycler.take(4096);
        QVERIFY(first);
        QCOMPARE(reinterpret_cast<quintptr>(first) % 64, quintptr(0));
        std::memset(first, 0x5a, 4096);
        recycler.give(first, 4096);
        QCOMPARE(recycler.statistics().keptBytes, size_t(4096));

        void *other = recycler.take(4097);
        QVERIFY(other != first);
        QCOMPARE(recycler.take(4096), first);
        QCOMPARE(recycler.statistics().fresh, quint64(2));
        QCOMPARE(recycler.statistics().reused, quint64(1));
        QCOMPARE(recycler.statistics().keptBytes, size_t(0));
        recycler.give(other, 4097);
        recycler.give(first, 4096);
        recycler.endRound();
    }

    void testBlockUnusedForAWholeRoundIsReleased()
    {
        BufferRecycler recycler;
        recycler.beginRound();
        void *early = recycler.take(1000);
        recycler.give(early, 1000); // free before the next round begins
        recycler.endRound();
        QCOMPARE(recycler.statistics().keptBytes, size_t(1000));

        recycler.beginRound();
        void *late = recycler.take(2000);
        recycler.give(late, 2000); // given back within this round
        recycler.endRound();
        // The early block was free all round: released. The late one stays
        // for the next round.
        QCOMPARE(recycler.statistics().keptBytes, size_t(2000));

        recycler.beginRound();
        QCOMPARE(recycler.take(2000), late);
        recycler.give(late, 2000);
        recycler.endRound();
        recycler.releaseKept();
        QCOMPARE(recycler.statistics().keptBytes, size_t(0));
    }

    void testBlockComesBackFromAnotherThread()
    {
        BufferRecycler recycler;
        recycler.beginRound();
        void *block = recycler.take(1 << 20);
        std::thread([&] { recycler.give(block, 1 << 20); }).join();
        QCOMPARE(recycler.take(1 << 20), block);
        recycler.give(block, 1 << 20);
        recycler.endRound();
    }

    // A recycled buffer holds the previous frame's pixels and pyramid; the
    // features must not depend on what was in it.
    void testFeaturesOnRecycledBuffersEqualFreshOnes()
    {
        const QSize size(1600, 900);
        const QImage first = wordsFrame(1, size);
        const QImage second = wordsFrame(2, size);

        MatBufferRecycler::releaseKept();
        const quint64 freshBefore = MatBufferRecycler::statistics().fresh;
        const Features fresh = featuresOf(second);
        QVERIFY(fresh.keyPoints.size() > 100);
        const quint64 freshForOneFrame = MatBufferRecycler::statistics().fresh - freshBefore;
        QVERIFY(freshForOneFrame >= 2); // at least the grey frame and the pyramid

        featuresOf(first);
        const BufferRecycler::Statistics before = MatBufferRecycler::statistics();
        const Features recycled = featuresOf(second);
        const BufferRecycler::Statistics after = MatBufferRecycler::statistics();
        QCOMPARE(after.fresh, before.fresh);
        QVERIFY(after.reused >= before.reused + freshForOneFrame);
        QVERIFY(sameFeatures(recycled, fresh));
        // Kept between frames: the one frame's working set.
        QVERIFY(after.keptBytes >= size_t(size.width() * size.height()));

        // Another screen size: the old size's buffers go at the end of its
        // first frame.
        featuresOf(wordsFrame(3, QSize(1280, 1024)));
        QVERIFY(MatBufferRecycler::statistics().keptBytes < after.keptBytes);
        MatBufferRecycler::releaseKept();
        QCOMPARE(MatBufferRecycler::statistics().keptBytes, size_t(0));
    }

    void testOnlyLargeMatricesInsideAScopeAreRecycled_data()
    {
        QTest::addColumn<bool>("inScope");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("recycled");

        const int largeRows = SEPARATELY_MAPPED_BYTES / 1024;
        QTest::newRow("large, in a scope") << true << largeRows << true;
        QTest::newRow("small, in a scope") << true << 16 << false;
        QTest::newRow("large, outside") << false << largeRows << false;
    }

    void testOnlyLargeMatricesInsideAScopeAreRecycled()
    {
        QFETCH(bool, inScope);
        QFETCH(int, rows);
        QFETCH(bool, recycled);

        cv::Mat matrix;
        {
            std::unique_ptr<MatBufferRecycler::Scope> scope;
            if (inScope)
                scope = std::make_unique<MatBufferRecycler::Scope>();
            matrix.create(rows, 1024, CV_8UC1);
        }
        QCOMPARE(matrix.u->currAllocator != cv::Mat::getStdAllocator(), recycled);
        matrix.setTo(7);
        QCOMPARE(cv::countNonZero(matrix), rows * 1024);
    }

    void testMatrixReleasedOnAnotherThreadComesBack()
    {
        MatBufferRecycler::releaseKept();
        cv::Mat matrix;
        {
            const MatBufferRecycler::Scope scope;
            matrix.create(2048, 1024, CV_8UC1);
        }
        std::thread([moved = std::move(matrix)]() mutable { moved.release(); }).join();
        QCOMPARE(MatBufferRecycler::statistics().keptBytes, size_t(2048 * 1024));
        MatBufferRecycler::releaseKept();
    }
};

QTEST_MAIN(TestBufferRecycler)
#include "tst_bufferrecycler.moc"
