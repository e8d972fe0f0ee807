#include "fifofixture.h"
#include "imagebytes.h"
#include "imagehelpers.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <opencv2/features2d.hpp>

Q_DECLARE_METATYPE(cv::Mat)

namespace {

// A desktop-like frame: windows, text and icons from a fixed seed, so the
// ORB features are those of a real screen rather than of noise.
QImage desktopFrame(quint32 seed, const QSize &size = QSize(1280, 720))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 44, 52));
    QRandomGenerator random(seed);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    for (int window = 0; window < 6; ++window) {
        const QRect rect(random.bounded(size.width() - 300), random.bounded(size.height() - 200),
                         200 + random.bounded(300), 150 + random.bounded(200));
        painter.fillRect(rect, QColor::fromHsv(random.bounded(360), 60, 230));
        painter.fillRect(QRect(rect.topLeft(), QSize(rect.width(), 22)), QColor::fromHsv(random.bounded(360), 200, 120));
        painter.setPen(Qt::black);
        for (int line = 0; line < 8; ++line) {
            QString text;
            for (int c = 0; c < 30; ++c)
                text += QChar('a' + random.bounded(26));
            painter.drawText(rect.left() + 8, rect.top() + 40 + line * 16, text);
        }
    }
    for (int icon = 0; icon < 20; ++icon)
        painter.drawEllipse(QPoint(20 + icon * 60, size.height() - 20), 12, 12);
    return image;
}

// One small random tile repeated over the frame: many keypoints share their
// descriptors, so a frame scores below 1.0 against itself.
QImage tiledFrame(quint32 seed, const QSize &size = QSize(1280, 720))
{
    QImage tile(64, 48, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x)
            tile.setPixel(x, y, random.bounded(2) ? qRgb(250, 250, 250) : qRgb(10, 10, 10));
    }
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawTiledPixmap(image.rect(), QPixmap::fromImage(tile));
    return image;
}

QImage flatFrame(QColor color, QSize size = QSize(320, 200), QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(color);
    return image;
}

// ORB descriptors of a frame, as the similarity test finds them.
cv::Mat orbDescriptors(const QImage &frame)
{
    std::vector<cv::KeyPoint> keyPoints;
    cv::Mat descriptors;
    findOrbFeatures(frame, keyPoints, descriptors);
    return descriptors;
}

// Rows of few set bits drawn from a seed: many equal distances and equal
// rows, where the order of ties decides which matches are mutual.
cv::Mat sparseDescriptors(quint32 seed, int rows, int cols)
{
    cv::Mat descriptors(rows, cols, CV_8UC1);
    QRandomGenerator random(seed);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col)
            descriptors.at<uchar>(row, col) = random.bounded(3) == 0 ? uchar(random.bounded(4)) : 0;
    }
    return descriptors;
}

} // namespace

class TestImageHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testSimilarityOfScreens_data()
    {
        QTest::addColumn<QImage>("previous");
        QTest::addColumn<QImage>("current");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");

        const QImage screen = desktopFrame(1);
        QImage changed = screen.copy();
        {
            QPainter painter(&changed);
            painter.fillRect(QRect(1100, 690, 150, 24), Qt::white);
            painter.drawText(1110, 708, QStringLiteral("10:42:17"));
        }
        QTest::newRow("identical") << screen << screen.copy() << 0.99 << 1.0;
        QTest::newRow("clock changed") << screen << changed << 0.8 << 1.0;
        QTest::newRow("different screens") << screen << desktopFrame(2) << 0.0 << 0.5;
        QTest::newRow("different sizes") << screen << desktopFrame(1, QSize(640, 360)) << 0.0 << 1.0;
        QTest::newRow("flat against detailed") << flatFrame(Qt::gray, QSize(1280, 720)) << screen << 0.0 << 0.0;
    }

    void testSimilarityOfScreens()
    {
        QFETCH(QImage, previous);
        QFETCH(QImage, current);
        QFETCH(double, minimum);
        QFETCH(double, maximum);

        const double similarity = calculateSimilar(previous, current);
        QVERIFY2(similarity >= minimum && similarity <= maximum, qPrintable(QString::number(similarity)));
    }

    void testMutualMatchesCountAsOpenCvsMatcher_data()
    {
        QTest::addColumn<cv::Mat>("query");
        QTest::addColumn<cv::Mat>("train");

        const QImage screen = desktopFrame(1);
        QImage changed = screen.copy();
        {
            QPainter painter(&changed);
            painter.fillRect(QRect(300, 200, 400, 120), Qt::white);
        }
        QTest::newRow("two screens") << orbDescriptors(screen) << orbDescriptors(desktopFrame(2));
        QTest::newRow("a screen and its changed copy") << orbDescriptors(screen) << orbDescriptors(changed);
        QTest::newRow("repeated tiles against themselves") << orbDescriptors(tiledFrame(3))
                                                           << orbDescriptors(tiledFrame(3));
        QTest::newRow("ties everywhere") << sparseDescriptors(4, 300, 32) << sparseDescriptors(5, 280, 32);
        QTest::newRow("one query row") << sparseDescriptors(6, 1, 32) << sparseDescriptors(7, 50, 32);
        QTest::newRow("rows not a whole number of words") << sparseDescriptors(8, 120, 5)
                                                          << sparseDescriptors(9, 140, 5);
    }

    // The similarity of two frames depends on this count: it must be OpenCV's
    // to the match, ties included, or other frames would be kept.
    void testMutualMatchesCountAsOpenCvsMatcher()
    {
        QFETCH(cv::Mat, query);
        QFETCH(cv::Mat, train);
        QVERIFY(!query.empty() && !train.empty());
        std::vector<cv::DMatch> matches;
        cv::BFMatcher(cv::NORM_HAMMING, true).match(query, train, matches);
        QCOMPARE(mutualHammingMatches(query, train), int(matches.size()));
        cv::BFMatcher(cv::NORM_HAMMING, true).match(train, query, matches);
        QCOMPARE(mutualHammingMatches(train, query), int(matches.size()));
    }

    void testFlatFramesCompareByPixels_data()
    {
        QTest::addColumn<QImage>("previous");
        QTest::addColumn<QImage>("current");
        QTest::addColumn<double>("expected");

        QTest::newRow("same colour") << flatFrame(Qt::blue) << flatFrame(Qt::blue) << 1.0;
        QTest::newRow("other colour") << flatFrame(Qt::blue) << flatFrame(Qt::red) << 0.0;
        QTest::newRow("same colour, other size") << flatFrame(Qt::blue) << flatFrame(Qt::blue, QSize(321, 200)) << 0.0;
        QTest::newRow("same colour, other format")
            << flatFrame(Qt::blue) << flatFrame(Qt::blue, QSize(320, 200), QImage::Format_RGB888) << 1.0;
        QTest::newRow("one pixel") << flatFrame(Qt::white, QSize(1, 1)) << flatFrame(Qt::white, QSize(1, 1)) << 1.0;
    }

    void testFlatFramesCompareByPixels()
    {
        QFETCH(QImage, previous);
        QFETCH(QImage, current);
        QFETCH(double, expected);
        QCOMPARE(calculateSimilar(previous, current), expected);
    }

    // Frames as the capture engine meets them: each compared with the last
    // kept frame, whose features are reused; every result must be the one
    // a fresh comparison of the two images gives.
    void testReusedReferenceScoresAsAFreshComparison()
    {
        const QImage screen = desktopFrame(5);
        QImage changed = screen.copy();
        QPainter(&changed).fillRect(QRect(900, 600, 200, 30), Qt::white);
        const QImage tiled = tiledFrame(8);
        const QVector<QImage> sequence = {screen.copy(), screen, changed, withClearedAlphaBytes(changed), tiled,
                                          tiled.copy(), desktopFrame(6), flatFrame(Qt::gray, QSize(1280, 720)),
                                          flatFrame(Qt::gray, QSize(1280, 720)), screen.convertToFormat(QImage::Format_RGB888),
                                          screen.convertToFormat(QImage::Format_Grayscale8), screen};
        QImage previous = screen;
        FrameFeatures reference(screen);
        for (int index = 0; index < sequence.size(); ++index) {
            const QImage &frame = sequence.at(index);
            FrameFeatures features(frame);
            const double reused = calculateSimilar(reference, frame, &features);
            const double fresh = calculateSimilar(previous, frame);
            QVERIFY2(reused == fresh, qPrintable(QStringLiteral("frame %1: %2 against %3").arg(index).arg(reused).arg(fresh)));
            // Every frame is kept here, so the next comparison reuses its features.
            previous = frame;
            reference = std::move(features);
        }
    }

    // A byte-identical frame takes the early exit; the same pixels in other
    // bytes take the full comparison. Both must score alike, also where a
    // frame scores below 1.0 against itself.
    void testIdenticalFrameScoresAsTheFullComparison_data()
    {
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<bool>("belowOne");
        // Its row of equal icons shares descriptors too.
        QTest::newRow("desktop") << desktopFrame(7) << true;
        QTest::newRow("repeated tile") << tiledFrame(9) << true;
        QTest::newRow("flat") << flatFrame(Qt::darkCyan, QSize(640, 360)) << false;
    }

    void testIdenticalFrameScoresAsTheFullComparison()
    {
        QFETCH(QImage, frame);
        QFETCH(bool, belowOne);
        FrameFeatures reference(frame);
        const double identical = calculateSimilar(reference, frame.copy());
        const double full = calculateSimilar(frame, withClearedAlphaBytes(frame));
        QVERIFY2(identical == full, qPrintable(QStringLiteral("%1 against %2").arg(identical).arg(full)));
        QVERIFY2((identical < 1.0) == belowOne, qPrintable(QString::number(identical)));
        // Asked again, the reference answers the same.
        QVERIFY(calculateSimilar(reference, frame) == identical);
    }

    // 32-bit frames go to grey straight from their rows, RGB888 frames
    // through a BGR copy: the same pixels must score the same either way.
    void testThirtyTwoBitFramesScoreAsTheirRgb888Copies_data()
    {
        QTest::addColumn<QImage>("previous");
        QTest::addColumn<QImage>("current");
        const QImage screen = desktopFrame(11);
        QImage changed = screen.copy();
        QPainter(&changed).fillRect(QRect(400, 300, 260, 90), Qt::white);
        QImage translucent = desktopFrame(12).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < translucent.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(translucent.scanLine(y));
            for (int x = 0; x < translucent.width(); ++x)
                row[x] = (row[x] & 0x00ffffffu) | quint32((x * 7 + y) % 256) << 24;
        }
        QTest::newRow("RGB32, a region changed") << screen << changed;
        QTest::newRow("RGB32, other screens") << screen << desktopFrame(13);
        QTest::newRow("RGB32, alpha bytes zero") << withClearedAlphaBytes(screen) << withClearedAlphaBytes(changed);
        QTest::newRow("ARGB32 with varying alpha") << translucent << screen.convertToFormat(QImage::Format_ARGB32);
        QTest::newRow("ARGB32_Premultiplied") << screen.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                              << changed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    void testThirtyTwoBitFramesScoreAsTheirRgb888Copies()
    {
        QFETCH(QImage, previous);
        QFETCH(QImage, current);
        // The bytes B, G, R of each pixel as they lie in memory, alpha dropped.
        const auto asRgb888 = [](const QImage &image) {
            QImage copy(image.size(), QImage::Format_RGB888);
            for (int y = 0; y < image.height(); ++y) {
                const uchar *from = image.constScanLine(y);
                uchar *to = copy.scanLine(y);
                for (int x = 0; x < image.width(); ++x) {
                    to[3 * x] = from[4 * x + 2];
                    to[3 * x + 1] = from[4 * x + 1];
                    to[3 * x + 2] = from[4 * x];
                }
            }
            return copy;
        };
        const double direct = calculateSimilar(previous, current);
        const double throughBgr = calculateSimilar(asRgb888(previous), asRgb888(current));
        QVERIFY2(direct == throughBgr, qPrintable(QStringLiteral("%1 against %2").arg(direct).arg(throughBgr)));
        QVERIFY(direct > 0.0);
    }

    void testNullFrameGivesZero()
    {
        const QImage screen = desktopFrame(3, QSize(320, 200));
        QCOMPARE(calculateSimilar(QImage(), screen), 0.0);
        QCOMPARE(calculateSimilar(screen, QImage()), 0.0);
        QCOMPARE(calculateSimilar(QImage(), QImage()), 0.0);
    }

    void testEveryImageFormatGivesANumber_data()
    {
        QTest::addColumn<int>("format");
        for (int format = QImage::Format_Mono; format < QImage::NImageFormats; ++format)
            QTest::newRow(qPrintable(QStringLiteral("format %1").arg(format))) << format;
    }

    void testEveryImageFormatGivesANumber()
    {
        QFETCH(int, format);
        const QImage screen = desktopFrame(4, QSize(400, 300));
        const QImage converted = screen.convertToFormat(static_cast<QImage::Format>(format));
        QVERIFY(!converted.isNull());

        for (const QImage &other : {screen, converted}) {
            const double similarity = calculateSimilar(converted, other);
            QVERIFY(std::isfinite(similarity));
            QVERIFY(similarity >= 0.0 && similarity <= 1.0);
        }
        // Formats that keep the colours at full depth keep the frame
        // recognisable as the same screen.
        const int depth = converted.depth();
        if (depth >= 24 && format != QImage::Format_Alpha8)
            QVERIFY(calculateSimilar(screen, converted) > 0.8);
    }

    void testConvertKeepsRgb888Colours()
    {
        QImage image(3, 2, QImage::Format_RGB888);
        image.fill(QColor(10, 20, 30));
        const QImage before = image.copy();
        const cv::Mat mat = convertQImageToMat(image);
        QCOMPARE(mat.channels(), 3);
        QCOMPARE(mat.cols, 3);
        QCOMPARE(mat.rows, 2);
        const auto pixel = mat.at<cv::Vec3b>(1, 2);
        QCOMPARE(int(pixel[0]), 30);
        QCOMPARE(int(pixel[1]), 20);
        QCOMPARE(int(pixel[2]), 10);
        QCOMPARE(image, before);
    }

    void testConvertDropsAlphaOfArgb()
    {
        QImage image(5, 5, QImage::Format_ARGB32);
        image.fill(QColor(200, 100, 50, 255));
        const cv::Mat mat = convertQImageToMat(image);
        QCOMPARE(mat.channels(), 3);
        const auto pixel = mat.at<cv::Vec3b>(4, 4);
        QCOMPARE(int(pixel[0]), 50);
        QCOMPARE(int(pixel[2]), 200);
    }

    void testConvertSharesGrayscalePixels()
    {
        QImage image(7, 3, QImage::Format_Grayscale8);
        image.fill(128);
        const cv::Mat mat = convertQImageToMat(image);
        QCOMPARE(mat.channels(), 1);
        QCOMPARE(static_cast<const void *>(mat.data), static_cast<const void *>(image.constBits()));
        QCOMPARE(int(mat.step), image.bytesPerLine());
    }

    void testConvertRefusesOtherFormats_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("indexed8") << QImage(4, 4, QImage::Format_Indexed8);
        QTest::newRow("rgb16") << QImage(4, 4, QImage::Format_RGB16);
        QTest::newRow("null") << QImage();
    }

    void testConvertRefusesOtherFormats()
    {
        QFETCH(QImage, image);
        QTest::ignoreMessage(QtWarningMsg, "Unsupported image format");
        QVERIFY(convertQImageToMat(image).empty());
    }

    void testVideoNameFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("segment") << "2024-05-01_10-00-00.mp4" << true;
        QTest::newRow("with directory") << "2024-05/2024-05-01_10-00-00.mp4" << false;
        QTest::newRow("further suffix") << "2024-05-01_10-00-00.mp4_001.png" << false;
        QTest::newRow("one-digit hour") << "2024-05-01_1-00-00.mp4" << false;
        QTest::newRow("upper-case extension") << "2024-05-01_10-00-00.MP4" << false;
        QTest::newRow("empty") << "" << false;
    }

    void testVideoNameFormat()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isValidVideoNameFormat(name), valid);
    }

    void testSplitString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("double and trailing blank") << "/usr/bin/app  --flag " << QStringList{"/usr/bin/app", "--flag"};
        QTest::newRow("leading blank") << " a b" << QStringList{"a", "b"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only blanks") << "   " << QStringList{};
        QTest::newRow("one piece") << "word" << QStringList{"word"};
    }

    void testSplitString()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QStringList got;
        for (const std::string &piece : splitString(text.toStdString(), ' '))
            got << QString::fromStdString(piece);
        QCOMPARE(got, pieces);
    }

    void testImageToBase64()
    {
        QCOMPARE(imageToBase64(QImage()), QString());
        const QImage screen = desktopFrame(5, QSize(64, 48));
        const QString text = imageToBase64(screen);
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.contains(QLatin1Char('\n')));
        const QImage decoded = QImage::fromData(QByteArray::fromBase64(text.toLatin1()), "JPEG");
        QCOMPARE(decoded.size(), screen.size());
    }

    void testDesktopFileValues_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("expectNull");

        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
                                             "Icon=system-file-manager\nKeywords=folder,manager,explore;\n"
                                             "Comment=Browse, open and copy\nExec=nautilus %U\n");
        QTest::newRow("name") << entry << "Name" << "Files" << false;
        QTest::newRow("translated name") << entry << "Name[de]" << "Dateien" << false;
        QTest::newRow("icon") << entry << "Icon" << "system-file-manager" << false;
        QTest::newRow("value with comma") << entry << "Comment" << "Browse, open and copy" << false;
        QTest::newRow("missing key") << entry << "GenericName" << "" << false;
        QTest::newRow("unparseable file") << QStringLiteral("this is not a key file\n\x01\x02") << "Name" << ""
                                          << false;
        QTest::newRow("no desktop entry group") << QStringLiteral("[Other]\nName=X\n") << "Name" << "" << false;
    }

    void testDesktopFileValues()
    {
        QFETCH(QString, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(bool, expectNull);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("app.desktop"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        file.close();

        const QString value = getValueFromDesktopFile(path, key);
        QCOMPARE(value, expected);
        QCOMPARE(value.isNull(), expectNull);
    }

    void testFifoInPlaceOfADesktopFileGivesEmptyValue()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("app.desktop"));
        QVERIFY(fifofixture::makeFifo(path));
        QString value = QStringLiteral("not answered");
        QVERIFY(fifofixture::returnsWithoutWriter(path, [&] { value = getValueFromDesktopFile(path, QStringLiteral("Name")); }));
        QCOMPARE(value, QStringLiteral(""));
        QVERIFY(!value.isNull());
    }

    void testMissingDesktopFileGivesNull()
    {
        QVERIFY(getValueFromDesktopFile(QStringLiteral("/nonexistent/app.desktop"), QStringLiteral("Name")).isNull());
    }
};

QTEST_MAIN(TestImageHelpers)
#include "tst_imagehelpers.moc"
