#include "imageembedding.h"
#include "imageembedding_control.h"
#include "imagehelpers.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

struct SessionHolder
{
    SessionHolder()
    {
        session = image_embedding_create_session();
        image_embedding_init_session(session);
    }
    ~SessionHolder() { image_embedding_destroy_session(&session); }
    ImageEmbeddingSession *session = nullptr;
};

std::vector<float> take(EmbeddingResult *result)
{
    const float *data = embedding_result_get_vector_data(result);
    std::vector<float> values(data, data + embedding_result_get_vector_length(result));
    embedding_result_destroy(&result);
    return values;
}

std::vector<float> embedImage(ImageEmbeddingSession *session, const QImage &image)
{
    const QByteArray base64 = imageToBase64(image).toUtf8();
    EmbeddingResult *result = nullptr;
    if (!image_embedding_by_base64_image_data(session, base64.constData(), base64.size(), &result))
        return {};
    return take(result);
}

std::vector<float> embedBytes(ImageEmbeddingSession *session, const QByteArray &encoded)
{
    const QByteArray base64 = encoded.toBase64();
    EmbeddingResult *result = nullptr;
    if (!image_embedding_by_base64_image_data(session, base64.constData(), base64.size(), &result))
        return {};
    return take(result);
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Colourful noise over every hue and shade, so that any pixel decoded
// differently would change the counts.
QImage colourNoise(const QSize &size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256)).rgb());
    }
    return image;
}

std::vector<float> embedText(ImageEmbeddingSession *session, const QString &text)
{
    EmbeddingResult *result = nullptr;
    if (!text_embedding_by_image_model(session, text.toUtf8().constData(), &result))
        return {};
    return take(result);
}

double cosine(const std::vector<float> &a, const std::vector<float> &b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// A 1000 x 800 grey page with a red rectangle of the given size at the
// top left (sizes in multiples of the sampling step keep shares exact).
QImage greyPageWithRed(const QSize &red)
{
    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter(&image).fillRect(QRect(QPoint(0, 0), red), QColor(220, 20, 30));
    return image;
}

} // namespace

class TestImageEmbedding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { embeddingstandin::reset(); }

    void testRedQueryScores_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("score");
        QImage red(400, 300, QImage::Format_RGB32);
        red.fill(QColor(230, 10, 20));
        QImage banner(1000, 500, QImage::Format_RGB32);
        banner.fill(Qt::white);
        QPainter(&banner).fillRect(QRect(0, 0, 1000, 50), QColor(220, 20, 30));
        QImage greyPage(1000, 500, QImage::Format_RGB32);
        greyPage.fill(QColor(120, 120, 120));
        QPainter(&greyPage).fillRect(QRect(100, 100, 300, 200), Qt::white);

        QTest::newRow("solid red") << red << 1.00;
        QTest::newRow("white page with 10% red banner") << banner << 0.91;
        QTest::newRow("grey UI with 1% red") << greyPageWithRed(QSize(100, 80)) << 0.56;
        QTest::newRow("0.2% red icon") << greyPageWithRed(QSize(40, 40)) << 0.29;
        QTest::newRow("greyscale page") << greyPage << 0.0;
    }

    void testRedQueryScores()
    {
        QFETCH(QImage, image);
        QFETCH(double, score);
        SessionHolder holder;
        const std::vector<float> imageVector = embedImage(holder.session, image);
        QCOMPARE(int(imageVector.size()), 1024);
        const double actual = cosine(imageVector, embedText(holder.session, QStringLiteral("red")));
        QVERIFY2(std::abs(actual - score) < 0.03, qPrintable(QString::number(actual)));
    }

    void testColourWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("dimensions");
        QTest::newRow("case-insensitive word") << "A RED car" << QVector<int>{0};
        QTest::newRow("dark grey is its own shade") << "dark grey window" << QVector<int>{12};
        QTest::newRow("light gray spelling") << "light gray" << QVector<int>{10};
        QTest::newRow("dark blue is blue") << "dark blue" << QVector<int>{5};
        QTest::newRow("several colours") << "red and blue" << QVector<int>{0, 5};
        QTest::newRow("Chinese term") << QString::fromUtf8("蓝色的天空") << QVector<int>{5};
        QTest::newRow("longest Chinese match") << QString::fromUtf8("粉红色") << QVector<int>{7};
        QTest::newRow("Chinese dark grey") << QString::fromUtf8("深灰") << QVector<int>{12};
        QTest::newRow("no whole word") << "redis bluetooth" << QVector<int>{};
    }

    void testColourWords()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, dimensions);
        SessionHolder holder;
        const std::vector<float> vector = embedText(holder.session, text);
        QCOMPARE(int(vector.size()), 1024);
        double norm = 0;
        for (float v : vector)
            norm += double(v) * v;
        QVERIFY(std::abs(norm - 1.0) < 1e-4);
        for (int d = 0; d < 14; ++d) {
            const double expected = dimensions.contains(d) ? 1.0 / std::sqrt(double(dimensions.size())) : 0.0;
            QVERIFY2(std::abs(vector[d] - expected) < 1e-4, qPrintable(QString::number(d)));
        }
    }

    void testTextWithoutColourNeverMatchesAnImage()
    {
        SessionHolder holder;
        const std::vector<float> text = embedText(holder.session, QStringLiteral("quarterly report"));
        QCOMPARE(text, embedText(holder.session, QStringLiteral("quarterly report")));
        QVERIFY(cosine(text, embedText(holder.session, QStringLiteral("weekly report"))) < 0.5);
        QImage screen(300, 200, QImage::Format_RGB32);
        screen.fill(QColor(40, 120, 200));
        QCOMPARE(cosine(text, embedImage(holder.session, screen)), 0.0);
    }

    void testJpegAnswersAsItsPixelsDo_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        const QByteArray noise = encoded(colourNoise(QSize(1917, 37), 1), "JPEG");
        QTest::newRow("colour, a width of no whole sample steps") << noise;
        QTest::newRow("a screen") << encoded(greyPageWithRed(QSize(300, 200)), "JPEG");
        QTest::newRow("grey") << encoded(colourNoise(QSize(640, 48), 2).convertToFormat(QImage::Format_Grayscale8),
                                         "JPEG");
        QTest::newRow("cut off halfway") << noise.left(noise.size() / 2);
    }

    // JPEGs are read a row at a time, not through a decoded image: the
    // answer must be the one for the pixels Qt's reader gives, here handed
    // over losslessly as a PNG.
    void testJpegAnswersAsItsPixelsDo()
    {
        QFETCH(QByteArray, jpeg);
        SessionHolder holder;
        const QImage pixels = QImage::fromData(jpeg);
        QVERIFY(!pixels.isNull());
        const std::vector<float> fromJpeg = embedBytes(holder.session, jpeg);
        QVERIFY(!fromJpeg.empty());
        QVERIFY(fromJpeg == embedBytes(holder.session, encoded(pixels, "PNG")));
    }

    void testUndecodableImageIsRefused()
    {
        SessionHolder holder;
        EmbeddingResult *result = nullptr;
        QVERIFY(!image_embedding_by_base64_image_data(holder.session, "bm90IGFuIGltYWdl", 16, &result));
        QVERIFY(!image_embedding_by_base64_image_data(holder.session, "%%%", 3, &result));
        QVERIFY(!result);
    }
};

QTEST_GUILESS_MAIN(TestImageEmbedding)
#include "tst_imageembedding.moc"
