#include "bandcache.h"

#include <QtTest>

using namespace visionstandin::detail;

namespace {

BandKey keyFor(int n)
{
    BandKeyHasher hasher;
    hasher.add(reinterpret_cast<const uint8_t *>(&n), sizeof n);
    return hasher.key();
}

std::vector<RecognisedLine> linesFor(int n)
{
    return {{"line " + std::to_string(n) + " of a band that was read", 0, 0, 100, 20}};
}

} // namespace

class TestBandCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testKeysTellApartBandsThatDifferInOnePixel()
    {
        std::vector<uint8_t> row(1900, 255);
        BandKeyHasher plain;
        plain.add(row.data(), row.size());
        row[1234] = 254;
        BandKeyHasher marked;
        marked.add(row.data(), row.size());
        QVERIFY(!(plain.key() == marked.key()));
        BandKeyHasher again;
        again.add(row.data(), row.size());
        QVERIFY(again.key() == marked.key());
    }

    // The cache holds its budget of bytes, and what goes first is what was
    // used longest ago.
    void testLeastRecentlyUsedBandsGoOnceTheBudgetIsFull()
    {
        BandCache cache(64 << 10);
        cache.insert(keyFor(0), linesFor(0));
        for (int n = 1; n < 5000; ++n) {
            cache.insert(keyFor(n), linesFor(n));
            QVERIFY(cache.find(keyFor(0))); // kept in use
            QVERIFY(cache.bytes() <= size_t(64 << 10));
        }
        QVERIFY(!cache.find(keyFor(1)));
        const std::vector<RecognisedLine> *kept = cache.find(keyFor(4999));
        QVERIFY(kept);
        QCOMPARE(kept->front().text, linesFor(4999).front().text);
        QVERIFY(cache.size() > 100);
    }
};

QTEST_GUILESS_MAIN(TestBandCache)
#include "tst_bandcache.moc"
