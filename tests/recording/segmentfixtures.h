#pragma once

// Segments for the encoder, trimmer and decoder tests: frames whose flat
// colour tells their index, written and read back through real FFmpeg.

#include "ffmpegholders.h"
#include "videocomposer.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QString>
#include <QThread>
#include <QVector>

#include <climits>
#include <memory>

namespace segmentfixtures {

// 100 colours at least 60 apart in one channel, so each survives lossy coding.
inline QColor indexColour(int index)
{
    return QColor((index % 5) * 60, ((index / 5) % 5) * 60, (index / 25) * 80);
}

// The index whose colour is nearest to a decoded pixel.
inline int nearestIndex(QRgb pixel)
{
    int best = -1;
    int bestDistance = INT_MAX;
    for (int index = 0; index < MAX_FRAMES_PER_VIDEO; ++index) {
        const QColor colour = indexColour(index);
        const int dr = qRed(pixel) - colour.red();
        const int dg = qGreen(pixel) - colour.green();
        const int db = qBlue(pixel) - colour.blue();
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return best;
}

inline int indexOfImage(const QImage &image)
{
    return image.isNull() ? -1 : nearestIndex(image.pixel(image.width() / 2, image.height() / 2));
}

inline QImage solidImage(const QColor &colour, const QSize &size = QSize(320, 180))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Frame i shows the colour of index i; the listed slots stay null.
inline QVector<QImage> indexedBatch(int count, const QVector<int> &nullSlots = {}, const QSize &size = QSize(320, 180))
{
    QVector<QImage> images;
    for (int index = 0; index < count; ++index)
        images.append(nullSlots.contains(index) ? QImage() : solidImage(indexColour(index), size));
    return images;
}

// The encoder's slot, reached as the video thread reaches it, but called on
// this thread.
inline bool writeSegment(VideoComposer &composer, const QVector<QImage> &images, const QString &path)
{
    bool written = false;
    QMetaObject::invokeMethod(&composer, "convertImagesToVideo", Qt::DirectConnection, Q_RETURN_ARG(bool, written),
                              Q_ARG(QVector<QImage>, images), Q_ARG(QString, path));
    return written;
}

// Written on a thread of its own, where the encoder asks no screen, so the
// segment keeps the images' size.
inline bool writeSegmentAtImageSize(VideoComposer &composer, const QVector<QImage> &images, const QString &path)
{
    bool written = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { written = writeSegment(composer, images, path); }));
    thread->start();
    thread->wait();
    return written;
}

// Frames with detail in every row and column, different in each frame:
// gradients under lines of text. A slice or a band of rows decoded or
// converted in the wrong place shows in their pixels.
inline QVector<QImage> detailedBatch(int count, const QSize &size)
{
    QVector<QImage> images;
    for (int index = 0; index < count; ++index) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = qRgb(x * 255 / size.width(), (y * 255 / size.height() + index * 9) % 256, (x + 2 * y) / 4 % 256);
        }
        QPainter painter(&image);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        painter.setPen(Qt::black);
        for (int y = 14; y < size.height(); y += 16)
            painter.drawText(4, y, QStringLiteral("frame %1 row %2 lumentrac segment slices").arg(index).arg(y));
        painter.end();
        images.append(image);
    }
    return images;
}

// Mean absolute difference per colour channel of two images of one size.
inline double meanChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *px = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *py = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            total += qAbs(qRed(px[col]) - qRed(py[col])) + qAbs(qGreen(px[col]) - qGreen(py[col]))
                   + qAbs(qBlue(px[col]) - qBlue(py[col]));
    }
    return double(total) / (3.0 * x.width() * x.height());
}

// The number of coded slices in each video packet of the file, in file
// order (MP4 packets are NAL units behind 4-byte lengths); empty when the
// file cannot be read.
inline QVector<int> slicesPerPacket(const QString &path)
{
    QVector<int> counts;
    const ffmpeg::InputContextPtr input = ffmpeg::openInput(path);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0)
        return counts;
    const int streamIndex = ffmpeg::firstVideoStream(input.get());
    ffmpeg::PacketPtr packet(av_packet_alloc());
    while (streamIndex >= 0 && av_read_frame(input.get(), packet.get()) >= 0) {
        ffmpeg::PacketUnref unref(packet.get());
        if (packet->stream_index != streamIndex)
            continue;
        int slices = 0;
        for (int at = 0; at + 4 < packet->size;) {
            const quint32 length = quint32(packet->data[at]) << 24 | quint32(packet->data[at + 1]) << 16
                                 | quint32(packet->data[at + 2]) << 8 | quint32(packet->data[at + 3]);
            const int type = packet->data[at + 4] & 0x1f;
            if (type == 1 || type == 5)
                ++slices;
            at += 4 + int(length);
        }
        counts.append(slices);
    }
    return counts;
}

struct DecodedFrame
{
    qint64 second = -1;
    int index = -1;
    QRgb centre = 0;
    QSize size;
    // The whole frame, converted as the frame lookup converts it; kept only
    // when asked for.
    QImage image;
};

// Every frame of the file's video stream in presentation order, with its
// time in whole seconds, decoded straight through on one thread: no
// seeking, no frame skipped. An empty list when the file cannot be read.
inline QVector<DecodedFrame> decodeAll(const QString &path, bool keepImages = false)
{
    QVector<DecodedFrame> result;
    const ffmpeg::InputContextPtr input = ffmpeg::openInput(path);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0)
        return result;
    const int streamIndex = ffmpeg::firstVideoStream(input.get());
    if (streamIndex < 0)
        return result;
    AVStream *stream = input->streams[streamIndex];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return result;
    ffmpeg::PacketPtr packet(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());

    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            ffmpeg::SwsContextPtr scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                        frame->width, frame->height, AV_PIX_FMT_RGB32,
                                                        keepImages ? SWS_BICUBIC : SWS_POINT, nullptr, nullptr,
                                                        nullptr));
            // Wider than the frame: the scaler's vector code may write a
            // little past a row's last pixel.
            QImage padded(frame->width + 64, frame->height, QImage::Format_RGB32);
            uint8_t *planes[4] = {padded.bits(), nullptr, nullptr, nullptr};
            const int strides[4] = {int(padded.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            const QImage image = padded.copy(0, 0, frame->width, frame->height);
            DecodedFrame decoded;
            if (keepImages)
                decoded.image = image;
            const qint64 timestamp = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            decoded.second = av_rescale_q(timestamp, stream->time_base, AVRational{1, 1});
            decoded.index = indexOfImage(image);
            decoded.centre = image.pixel(image.width() / 2, image.height() / 2);
            decoded.size = image.size();
            result.append(decoded);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        ffmpeg::PacketUnref unref(packet.get());
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return result;
}

inline QVector<qint64> secondsOf(const QVector<DecodedFrame> &frames)
{
    QVector<qint64> seconds;
    for (const DecodedFrame &frame : frames)
        seconds.append(frame.second);
    return seconds;
}

inline QVector<int> indicesOf(const QVector<DecodedFrame> &frames)
{
    QVector<int> indices;
    for (const DecodedFrame &frame : frames)
        indices.append(frame.index);
    return indices;
}

// Slots 0 .. count - 1 without the listed ones.
inline QVector<qint64> slotRange(int count, const QVector<int> &missing = {})
{
    QVector<qint64> seconds;
    for (int slot = 0; slot < count; ++slot) {
        if (!missing.contains(slot))
            seconds.append(slot);
    }
    return seconds;
}

} // namespace segmentfixtures
