// GLib first: gio/glib use the word "signals", which Qt defines as a macro.
#include <glib.h>

#include "cholders.h"
#include "imagehelpers.h"
#include "matbufferrecycler.h"
#include "uniquefd.h"

#include <QBuffer>
#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

// Formats convertQImageToMat turns into a three-channel matrix; every other
// format is first converted to RGB32 so that the grey conversion always gets
// three or four channels.
bool isMatReadyFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB888;
}

QImage toMatReady(const QImage &image)
{
    return isMatReadyFormat(image.format()) ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Featureless frames (flat colours, tiny images) are compared by their pixels:
// equal colours in any format count as the same screen.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto *px = reinterpret_cast<const quint32 *>(x.constScanLine(row));
        const auto *py = reinterpret_cast<const quint32 *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if ((px[col] & 0x00ffffffu) != (py[col] & 0x00ffffffu))
                return false;
        }
    }
    return true;
}

// Runs one OpenCV step; an exception is logged and reported as false.
template<typename Step>
bool guarded(Step step)
{
    try {
        step();
        return true;
    } catch (const cv::Exception &e) {
        qDebug() << "Opencv error:" << e.what();
    } catch (const std::exception &e) {
        qDebug() << "Standard library error:" << e.what();
    } catch (...) {
        qDebug() << "Unknown error!";
    }
    return false;
}

} // namespace

cv::Mat grayMatOf(const QImage &image)
{
    // The converted image owns the pixels the matrix is built over.
    const QImage ready = toMatReady(image);
    cv::Mat gray;
    if (ready.depth() == 32) {
        // The grey conversion weighs B, G and R alike whether a fourth byte
        // follows or not, so the 32-bit rows go straight to grey with the
        // same result, without a BGR copy of the frame first.
        const cv::Mat bgra(ready.height(), ready.width(), CV_8UC4, const_cast<uchar *>(ready.constBits()),
                           size_t(ready.bytesPerLine()));
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
    } else {
        cv::cvtColor(convertQImageToMat(ready), gray, cv::COLOR_BGR2GRAY);
    }
    return gray;
}

void findOrbFeatures(const QImage &frame, std::vector<cv::KeyPoint> &keyPoints, cv::Mat &descriptors)
{
    // The grey frame, the pyramid and the score maps have the same sizes
    // for every frame of a screen: their buffers serve the next frame.
    const MatBufferRecycler::Scope recycling;
    const cv::Mat gray = grayMatOf(frame);
    cv::Ptr<cv::ORB> orb = cv::ORB::create(500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
    orb->detectAndCompute(gray, cv::noArray(), keyPoints, descriptors);
}

namespace {

// The features, found once; a failure marks the frame.
void analyse(FrameFeatures &features)
{
    if (features.analysed)
        return;
    features.analysed = true;
    features.failed = !guarded([&] {
        findOrbFeatures(features.image, features.keyPoints, features.descriptors);
    });
}

// Each query row's nearest train row and each train row's nearest query row
// by Hamming distance, every distance taken once; on a tie the lower index
// wins. Built with and without the popcount instruction; the loader picks
// the one the processor has.
__attribute__((target_clones("popcnt", "default"))) void findNearest(const quint64 *query, int queryRows,
                                                                     const quint64 *train, int trainRows, int words,
                                                                     int *nearestTrain, int *nearestQuery)
{
    std::vector<int> columnBest(size_t(trainRows), INT_MAX);
    for (int i = 0; i < queryRows; ++i) {
        const quint64 *row = query + size_t(i) * size_t(words);
        int rowBest = INT_MAX;
        for (int j = 0; j < trainRows; ++j) {
            const quint64 *other = train + size_t(j) * size_t(words);
            int d = 0;
            for (int w = 0; w < words; ++w)
                d += __builtin_popcountll(row[w] ^ other[w]);
            if (d < rowBest) {
                rowBest = d;
                nearestTrain[i] = j;
            }
            if (d < columnBest[size_t(j)]) {
                columnBest[size_t(j)] = d;
                nearestQuery[j] = i;
            }
        }
    }
}

// Descriptor rows copied into whole words, so the distances are taken a word
// at a time whatever the matrix's alignment and row step.
std::vector<quint64> descriptorWords(const cv::Mat &descriptors, int words)
{
    std::vector<quint64> packed(size_t(descriptors.rows) * size_t(words), 0);
    for (int row = 0; row < descriptors.rows; ++row)
        std::memcpy(&packed[size_t(row) * size_t(words)], descriptors.ptr(row), size_t(descriptors.cols));
    return packed;
}

// Mutual best matches over the larger keypoint count; 1.0 when either
// analysis or the matcher failed.
double compareFeatures(const FrameFeatures &previous, const FrameFeatures &current)
{
    if (previous.failed || current.failed)
        return 1.0;
    const size_t keyCount = std::max(previous.keyPoints.size(), current.keyPoints.size());
    if (keyCount == 0)
        return samePixels(previous.image, current.image) ? 1.0 : 0.0;
    if (previous.keyPoints.empty() || current.keyPoints.empty())
        return 0.0;
    int matches = 0;
    if (!guarded([&] { matches = mutualHammingMatches(previous.descriptors, current.descriptors); }))
        return 1.0;
    return static_cast<double>(static_cast<unsigned>(matches)) / static_cast<double>(static_cast<unsigned>(keyCount));
}

// The same size, format and pixel bytes (row padding aside).
bool sameBytes(const QImage &a, const QImage &b)
{
    if (a.cacheKey() == b.cacheKey())
        return true;
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const size_t rowBytes = size_t(a.width()) * size_t(a.depth()) / 8;
    if (a.bytesPerLine() == b.bytesPerLine() && size_t(a.bytesPerLine()) == rowBytes)
        return std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
    for (int row = 0; row < a.height(); ++row) {
        if (std::memcmp(a.constScanLine(row), b.constScanLine(row), rowBytes) != 0)
            return false;
    }
    return true;
}

} // namespace

double calculateSimilar(const QImage &previous, const QImage &current)
{
    FrameFeatures reference(previous);
    return calculateSimilar(reference, current);
}

double calculateSimilar(FrameFeatures &previous, const QImage &current, FrameFeatures *currentFeatures)
{
    if (previous.image.isNull() || current.isNull())
        return 0.0;

    cv::setNumThreads(1);
    analyse(previous);
    if (sameBytes(previous.image, current)) {
        // Features depend on the pixels alone, so the new frame's are the
        // reference's and it scores what the reference scores against itself.
        if (previous.selfSimilarity < 0)
            previous.selfSimilarity = compareFeatures(previous, previous);
        if (currentFeatures)
            *currentFeatures = previous;
        return previous.selfSimilarity;
    }

    FrameFeatures analysedCurrent(current);
    analyse(analysedCurrent);
    const double similarity = compareFeatures(previous, analysedCurrent);
    if (currentFeatures)
        *currentFeatures = std::move(analysedCurrent);
    return similarity;
}

int mutualHammingMatches(const cv::Mat &query, const cv::Mat &train)
{
    if (query.type() != CV_8UC1 || train.type() != CV_8UC1 || query.cols != train.cols || query.empty()
        || train.empty()) {
        std::vector<cv::DMatch> matches;
        cv::BFMatcher(cv::NORM_HAMMING, true).match(query, train, matches);
        return int(matches.size());
    }
    // OpenCV's matcher, whose count this is, takes every distance twice, once
    // in each direction: after the features, most of a comparison's time.
    const int words = (query.cols + 7) / 8;
    const std::vector<quint64> q = descriptorWords(query, words);
    const std::vector<quint64> t = descriptorWords(train, words);
    std::vector<int> nearestTrain(size_t(query.rows), -1);
    std::vector<int> nearestQuery(size_t(train.rows), -1);
    findNearest(q.data(), query.rows, t.data(), train.rows, words, nearestTrain.data(), nearestQuery.data());
    int mutual = 0;
    for (int i = 0; i < query.rows; ++i) {
        if (nearestQuery[size_t(nearestTrain[size_t(i)])] == i)
            ++mutual;
    }
    return mutual;
}

cv::Mat convertQImageToMat(const QImage &image)
{
    if (image.isNull()) {
        qWarning() << "Unsupported image format";
        return cv::Mat();
    }
    // The matrices are built over the image's own rows and then converted
    // into a buffer of their own, so the image's pixels are never written.
    uchar *bits = const_cast<uchar *>(image.constBits());
    const size_t step = static_cast<size_t>(image.bytesPerLine());
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        const cv::Mat bgra(image.height(), image.width(), CV_8UC4, bits, step);
        cv::Mat bgr;
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    case QImage::Format_RGB888: {
        const cv::Mat rgb(image.height(), image.width(), CV_8UC3, bits, step);
        cv::Mat bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        return bgr;
    }
    case QImage::Format_Grayscale8:
        return cv::Mat(image.height(), image.width(), CV_8UC1, bits, step);
    default:
        qWarning() << "Unsupported image format";
        return cv::Mat();
    }
}

bool isValidVideoNameFormat(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})\\.mp4$"));
    return pattern.match(name).hasMatch();
}

std::vector<std::string> splitString(const std::string &text, char delimiter)
{
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) {
        if (!piece.empty())
            pieces.push_back(piece);
    }
    return pieces;
}

QString imageToBase64(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", -1);
    return QString::fromLatin1(bytes.toBase64());
}

bool readRegularFile(const std::string &path, std::string &content)
{
    content.clear();
    // Without O_NONBLOCK the open of a FIFO waits for a writer that may
    // never come; the type is then checked on what was opened.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        content.append(chunk, static_cast<size_t>(count));
    }
}

QString getValueFromDesktopFile(const QString &path, const QString &key)
{
    if (!QFileInfo::exists(path))
        return QString();

    std::string content;
    GKeyFilePtr file(g_key_file_new());
    if (!readRegularFile(QFile::encodeName(path).toStdString(), content)
        || !g_key_file_load_from_data(file.get(), content.data(), content.size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
        return QStringLiteral("");

    const QByteArray keyUtf8 = key.toUtf8();
    const GCharPtr value(g_key_file_get_string(file.get(), "Desktop Entry", keyUtf8.constData(), nullptr));
    if (!value)
        return QStringLiteral("");
    return QString::fromUtf8(value.get());
}
