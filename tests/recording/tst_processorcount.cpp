#include "frameextractor.h"
#include "processoraffinity.h"
#include "processorcount.h"
#include "videocomposer.h"

#include <QtTest>

#include <sched.h>

namespace {

// The processors this thread may run on now.
cpu_set_t allowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    return allowed;
}

} // namespace

class TestProcessorCount : public QObject
{
    Q_OBJECT

private slots:
    void testCountFollowsTheAffinityMask_data();
    void testCountFollowsTheAffinityMask();
};

void TestProcessorCount::testCountFollowsTheAffinityMask_data()
{
    QTest::addColumn<int>("kept");
    for (int kept : {1, 2, 3, VIDEO_SLICES + 1})
        QTest::addRow("%d processors", kept) << kept;
}

void TestProcessorCount::testCountFollowsTheAffinityMask()
{
    QFETCH(int, kept);
    const cpu_set_t allowed = allowedProcessors();
    if (CPU_COUNT(&allowed) < kept)
        QSKIP("this machine lets the test run on fewer processors");
    // As a taskset or a cgroup's cpuset narrows the program, whatever the
    // machine's own count.
    QVERIFY(keepFirstProcessors(kept));
    const int counted = usableProcessorCount();
    const int decoderThreads = FrameExtractor().threadCount();
    QVERIFY(sched_setaffinity(0, sizeof allowed, &allowed) == 0);
    QCOMPARE(counted, kept);
    QCOMPARE(decoderThreads, qMin(kept, VIDEO_SLICES));
    QCOMPARE(usableProcessorCount(), CPU_COUNT(&allowed));
}

QTEST_GUILESS_MAIN(TestProcessorCount)

#include "tst_processorcount.moc"
