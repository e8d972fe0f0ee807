#pragma once

// Stateless helpers of the capture engine that other subsystems call too.

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

// How alike two screenshots are, in [0, 1], from mutual ORB feature matches.
// Never throws. A null frame gives 0.0; two frames without any features give
// 1.0 when they hold the same pixels and 0.0 otherwise; a failure of the
// matcher gives 1.0 so the caller treats the frame as a repeat.
double calculateSimilar(const QImage &previous, const QImage &current);

// A reference frame of the similarity test with its ORB keypoints and
// descriptors, worked out on its first comparison and then kept, so a frame
// compared again and again (the last kept frame) is analysed once.
struct FrameFeatures
{
    FrameFeatures() = default;
    explicit FrameFeatures(const QImage &frame) : image(frame) {}

    QImage image;
    bool analysed = false;
    // The analysis threw; every comparison with this frame then gives 1.0.
    bool failed = false;
    std::vector<cv::KeyPoint> keyPoints;
    cv::Mat descriptors;
    // The frame's similarity to itself, what a byte-identical frame scores;
    // negative until first needed.
    double selfSimilarity = -1.0;
};

// calculateSimilar(previous.image, current), with the same result, reusing
// (and on first use filling in) the reference's features. A frame whose
// bytes equal the reference's costs a memory compare. `currentFeatures`,
// when given, receives the new frame's features, to become the next
// reference if the frame is kept.
double calculateSimilar(FrameFeatures &previous, const QImage &current, FrameFeatures *currentFeatures = nullptr);

// How many descriptors of `query` and `train` are each other's nearest by
// Hamming distance: the number of matches cv::BFMatcher(NORM_HAMMING, true)
// gives, without its two passes. Throws what OpenCV throws for matrices it
// cannot match.
int mutualHammingMatches(const cv::Mat &query, const cv::Mat &train);

// A BGR matrix for RGB32/ARGB32/ARGB32_Premultiplied/RGB888 images (own
// buffer), a one-channel matrix sharing the pixels of a Grayscale8 image, and
// an empty matrix (with a warning) for every other format.
cv::Mat convertQImageToMat(const QImage &image);

// The frame in grey, as the similarity test analyses it. Throws what
// OpenCV throws.
cv::Mat grayMatOf(const QImage &image);

// The frame's ORB keypoints and descriptors, with the similarity test's
// fixed settings. Throws what OpenCV throws.
void findOrbFeatures(const QImage &frame, std::vector<cv::KeyPoint> &keyPoints, cv::Mat &descriptors);

// Whether a file name is a segment name: "yyyy-MM-dd_hh-mm-ss.mp4", nothing more.
bool isValidVideoNameFormat(const QString &name);

// Pieces of text between delimiters; empty pieces are skipped.
std::vector<std::string> splitString(const std::string &text, char delimiter);

// The image as JPEG (default quality) in standard Base64; empty for a null image.
QString imageToBase64(const QImage &image);

// The whole file, when path names a regular file (a command line under
// /proc, a desktop file, a package list). Anything else put in its place,
// a FIFO above all, is refused at once instead of blocking the reader.
bool readRegularFile(const std::string &path, std::string &content);

// A key of a desktop file's "Desktop Entry" group, read as GLib reads desktop
// files (translations such as "Name[de]" are keys of their own). A null
// string when the file does not exist, an empty one when the key is missing
// or the file cannot be parsed.
QString getValueFromDesktopFile(const QString &path, const QString &key);
