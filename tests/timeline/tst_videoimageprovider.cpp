#include "fakehistory.h"
#include "videoimageprovider.h"
#include "videoreader.h"

#include <QtTest>

namespace {

int frameNumberOf(const QImage &image)
{
    return image.isNull() ? -1 : qRed(image.pixel(0, 0));
}

} // namespace

// The routing of image ids: the hover preview, the large image and the two
// search maps, each read from the reader on every request.
class TestVideoImageProvider : public QObject
{
    Q_OBJECT

private:
    FakeHistory history;
    std::unique_ptr<VideoReader> reader;
    int generation = 0;

private Q_SLOTS:
    void initTestCase()
    {
        registerSharedMetaTypes();
        // Day frames show n; search results show 10 + their position (text)
        // or 50 + their position (image).
        history.days.insert(QStringLiteral("2024-03-09"), runsOf({3, 2, 4}));
        history.frameOfDay = [](const QString &, uint n) { return numberedFrame(n); };
        history.textResults = searchResultsOf(3);
        history.visualResults = searchResultsOf(3);
        for (int i = 0; i < 3; ++i) {
            history.textResults[i].frameIndexOfVideo = uint(10 + i);
            history.visualResults[i].frameIndexOfVideo = uint(50 + i);
        }
        reader = std::make_unique<VideoReader>(&history);
        reader->getDayAppInfo(QStringLiteral("2024-03-09"));
        reader->getVideoPreviewImgItem(0, 32, 1);   // frame 4
        reader->getCurShowImageSource(0, 88, 2);    // frame 9
        generation = reader->beginSearchGeneration();
        reader->getTextSearchResultCount(QStringLiteral("word"), generation);
        reader->getImageSearchResultCount(QStringLiteral("word"), generation);
        reader->getTextSearchResult(0, generation);
        reader->getImageSearchResult(0, generation);
    }

    void testIdsRouteToTheirImage_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("frame");
        QTest::newRow("hover with counter") << "previewImg17" << 4;
        QTest::newRow("large image") << "curShowImg3" << 9;
        QTest::newRow("text result") << "textsearch1g%1" << 11;
        QTest::newRow("image result") << "imagesearch2g%1" << 52;
        QTest::newRow("text result of another generation") << "textsearch1g999" << -1;
        QTest::newRow("unknown key") << "somethingelse" << -1;
        QTest::newRow("case-sensitive") << "PreviewImg1" << -1;
        // Several matches: the last test decides.
        QTest::newRow("hover and large image") << "previewImg1curShowImg2" << 9;
    }

    void testIdsRouteToTheirImage()
    {
        QFETCH(QString, id);
        QFETCH(int, frame);
        VideoImageProvider provider(reader.get());
        QSize size(-1, -1);
        const QImage image = provider.requestImage(id.contains(QLatin1String("%1")) ? id.arg(generation) : id, &size,
                                                   QSize(1, 1));
        QCOMPARE(frameNumberOf(image), frame);
        // Served at the stored size; the size out-parameter is untouched.
        QCOMPARE(size, QSize(-1, -1));
        if (!image.isNull())
            QCOMPARE(image.size(), QSize(4, 4));
    }

    void testPreviewNullnessFollowsLastHoverRequest()
    {
        VideoImageProvider provider(reader.get());
        QSize size;
        QVERIFY(provider.isPreviewImgNull());
        provider.requestImage(QStringLiteral("previewImg1"), &size, QSize());
        QVERIFY(!provider.isPreviewImgNull());
        // Other ids leave it alone.
        provider.requestImage(QStringLiteral("textsearch99g1"), &size, QSize());
        QVERIFY(!provider.isPreviewImgNull());
        // Hover over a gap clears the reader's hover image.
        reader->getVideoPreviewImgItem(0, 27, 3);
        QVERIFY(provider.requestImage(QStringLiteral("previewImg"), &size, QSize()).isNull());
        QVERIFY(provider.isPreviewImgNull());
        reader->getVideoPreviewImgItem(0, 32, 4);
    }
};

QTEST_MAIN(TestVideoImageProvider)
#include "tst_videoimageprovider.moc"
