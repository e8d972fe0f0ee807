#include "frameextractor.h"

#include "processorcount.h"
#include "sysinfo.h"
#include "videocomposer.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstdint>

namespace {

// Formats whose rows convert to RGB one after another without looking at
// their neighbours (the scaler's own 4:2:0 path, same size), so bands of
// rows give the same pixels as the whole frame. Every other format is
// converted whole.
bool convertsInBands(int format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

bool describedByHeader(const AVFormatContext *format, int streamIndex)
{
    if (streamIndex < 0)
        return false;
    const AVCodecParameters *parameters = format->streams[streamIndex]->codecpar;
    return parameters->codec_id == AV_CODEC_ID_H264 && parameters->width > 0 && parameters->height > 0
        && parameters->extradata_size > 0;
}

int defaultThreadCount()
{
    return qBound(1, usableProcessorCount(), VIDEO_SLICES);
}

} // namespace

FrameExtractor::FrameExtractor(QObject *parent)
    : QObject(parent), m_productionLine(QString::fromUtf8(vdk_system_get_production_line()))
{
    setThreadCount(defaultThreadCount());
}

FrameExtractor::~FrameExtractor()
{
    unloadResource();
}

bool FrameExtractor::FileIdentity::operator==(const FileIdentity &other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool FrameExtractor::identify(const QString &path, FileIdentity &identity)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    return true;
}

void FrameExtractor::setAbsoluteVideoName(const QString &name)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (name == m_absoluteVideoName)
        return;
    m_absoluteVideoName = name;
    unloadResource();
    m_loaded = loadResource();
    if (!m_loaded)
        m_absoluteVideoName = QString();
    qDebug() << "setAbsoluteVideoName" << "elapsed:" << elapsed.elapsed() << "ms";
}

QString FrameExtractor::getAbsoluteVideoName() const
{
    return m_absoluteVideoName;
}

void FrameExtractor::clearVideoFile()
{
    m_absoluteVideoName = QString();
    unloadResource();
}

void FrameExtractor::setThreadCount(int threads)
{
    m_threadCount = qMax(1, threads);
    m_convertPool.setMaxThreadCount(qMax(1, m_threadCount - 1));
}

int FrameExtractor::threadCount() const
{
    return m_threadCount;
}

void FrameExtractor::setSkipsUnneededFrames(bool skips)
{
    m_skipsUnneededFrames = skips;
}

bool FrameExtractor::loadResource()
{
    // Identified before opening: a file replaced in between is then seen as
    // changed and opened again, never served under the old identity.
    if (!identify(m_absoluteVideoName, m_fileIdentity))
        m_fileIdentity = FileIdentity();

    ffmpeg::InputContextPtr format = ffmpeg::openInput(m_absoluteVideoName);
    if (!format) {
        qDebug() << "avformat_open_input fail" << m_absoluteVideoName;
        return false;
    }
    int streamIndex = ffmpeg::firstVideoStream(format.get());
    // Probing decodes the first frame on one thread, which costs more than
    // the lookup itself; an H.264 stream whose header gives its size and
    // parameter sets, as segments have, needs none of what probing finds.
    if (!m_skipsUnneededFrames || !describedByHeader(format.get(), streamIndex)) {
        if (avformat_find_stream_info(format.get(), nullptr) < 0) {
            qDebug() << "avformat_find_stream_info fail";
            return false;
        }
        streamIndex = ffmpeg::firstVideoStream(format.get());
    }
    if (streamIndex < 0) {
        qDebug() << "Failed to get video stream.";
        return false;
    }
    AVStream *stream = format->streams[streamIndex];
    // FFmpeg opens an image as a one-frame video: a picture put in a
    // segment's place would be served as the recorded frame.
    if (stream->codecpar->codec_id != AV_CODEC_ID_H264) {
        qDebug() << "Not an H.264 segment:" << m_absoluteVideoName;
        return false;
    }
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) {
        qDebug() << "video avcodec_alloc_context3 fail";
        return false;
    }
    if (avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        qDebug() << "video avcodec_parameters_to_context";
        return false;
    }
    // Only a wish: decoders that cannot give NV12 keep their own format, so
    // the scaler is built from each decoded frame.
    if (m_productionLine == QLatin1String("Wayland"))
        decoder->pix_fmt = AV_PIX_FMT_NV12;
    if (m_threadCount > 1) {
        // Slices only: frame threads would hold frames back, so a lookup
        // would wait for several frames instead of one.
        decoder->thread_count = m_threadCount;
        decoder->thread_type = FF_THREAD_SLICE;
    }
    if (!codec || avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        qDebug() << "video avcodec_open2() fail";
        return false;
    }

    m_formatContext = std::move(format);
    m_codecContext = std::move(decoder);
    m_videoStreamIndex = streamIndex;
    m_videoStream = stream;
    return true;
}

bool FrameExtractor::unloadResource()
{
    m_formatContext.reset();
    m_swsContext.reset();
    m_bandScalers.clear();
    m_codecContext.reset();
    m_videoStream = nullptr;
    m_videoStreamIndex = -1;
    m_decodedUpTo = AV_NOPTS_VALUE;
    m_heldKeyPacket.reset();
    m_drainedAfter = AV_NOPTS_VALUE;
    m_loaded = false;
    return true;
}

void FrameExtractor::reloadIfFileChanged()
{
    FileIdentity current;
    if (identify(m_absoluteVideoName, current) && current == m_fileIdentity)
        return;
    qDebug() << "Segment changed since it was opened, opening it again:" << m_absoluteVideoName;
    const QString name = m_absoluteVideoName;
    m_absoluteVideoName = QString();
    setAbsoluteVideoName(name);
}

bool FrameExtractor::seekToGroupOf(int64_t target, AVPacket *packet, bool *read)
{
    *read = false;
    // The demuxer finds the key frame by decoding time, and one decoded
    // before the target can be shown after it: when frames are lost the
    // target then lies in the group before. Each further seek goes to the
    // key frame decoded before the one found; a seek that finds none
    // earlier lands on the first.
    int64_t seekTo = target;
    int64_t landedAt = AV_NOPTS_VALUE;
    for (;;) {
        if (*read)
            av_packet_unref(packet);
        *read = false;
        if (avformat_seek_file(m_formatContext.get(), m_videoStreamIndex, INT64_MIN, seekTo, INT64_MAX,
                               AVSEEK_FLAG_BACKWARD)
            < 0)
            return false;
        while (av_read_frame(m_formatContext.get(), packet) >= 0) {
            if (packet->stream_index == m_videoStreamIndex) {
                *read = true;
                break;
            }
            av_packet_unref(packet);
        }
        if (!*read || packet->pts == AV_NOPTS_VALUE || packet->pts <= target)
            return true;
        const int64_t decodedAt = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const bool first = decodedAt > seekTo || (landedAt != AV_NOPTS_VALUE && packet->pts >= landedAt);
        if (first)
            return true;
        landedAt = packet->pts;
        seekTo = decodedAt - 1;
    }
}

QImage FrameExtractor::requestGetExactFrame(int index)
{
    QImage image = requestGetFrame(index);
    if (image.isNull() || !m_videoStream)
        return image;
    const int64_t second = av_rescale_q(m_lastFrameTimestamp, m_videoStream->time_base, AVRational{1, VIDEO_FRAME_RATE});
    return second == index ? image : QImage();
}

QImage FrameExtractor::requestGetFrame(int index)
{
    m_lastFrameTimestamp = AV_NOPTS_VALUE;
    if (m_loaded)
        reloadIfFileChanged();
    if (!m_loaded || index < 0)
        return QImage();

    ffmpeg::PacketPtr packet(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return QImage();

    const int64_t target = av_rescale_q(int64_t(index) * 1000000, AVRational{1, 1000000}, m_videoStream->time_base);
    // A frame a little after the last one handed out is reached by decoding
    // on: that never costs more than going back to its key frame, and
    // stepping through a segment then decodes each frame once.
    const int64_t forwardReach =
        av_rescale_q(VIDEO_GOP_SIZE, AVRational{1, VIDEO_FRAME_RATE}, m_videoStream->time_base);
    const bool decodeOn =
        m_decodedUpTo != AV_NOPTS_VALUE && target > m_decodedUpTo && target - m_decodedUpTo <= forwardReach;
    m_decodedUpTo = AV_NOPTS_VALUE;
    // A lookup a little after one that drained the decoder starts a walk
    // through the segment: it decodes from the key frame without draining,
    // so that the lookups after it decode on.
    const bool startsWalk =
        m_drainedAfter != AV_NOPTS_VALUE && target > m_drainedAfter && target - m_drainedAfter <= forwardReach;
    const bool drainAtTarget = m_skipsUnneededFrames && !decodeOn && !startsWalk;
    m_drainedAfter = AV_NOPTS_VALUE;
    m_codecContext->skip_frame = AVDISCARD_DEFAULT;

    // The first frame presented at or after the target; frames leave the
    // decoder in presentation order.
    auto receiveTarget = [&]() -> bool {
        while (avcodec_receive_frame(m_codecContext.get(), frame.get()) == 0) {
            const int64_t timestamp = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            if (timestamp != AV_NOPTS_VALUE && timestamp >= target) {
                m_decodedUpTo = timestamp;
                m_lastFrameTimestamp = timestamp;
                return true;
            }
            av_frame_unref(frame.get());
        }
        return false;
    };

    const bool holdsKeyPacket = m_heldKeyPacket && m_heldKeyPacket->data;
    // The seek reads the first packet of the group it lands in.
    bool pendingPacket = false;
    if (decodeOn) {
        if (receiveTarget())
            return convertFrame(frame.get());
        if (holdsKeyPacket) {
            avcodec_flush_buffers(m_codecContext.get());
            ffmpeg::PacketUnref unrefHeld(m_heldKeyPacket.get());
            if (avcodec_send_packet(m_codecContext.get(), m_heldKeyPacket.get()) >= 0 && receiveTarget())
                return convertFrame(frame.get());
        }
    } else {
        if (holdsKeyPacket)
            av_packet_unref(m_heldKeyPacket.get());
        if (!seekToGroupOf(target, packet.get(), &pendingPacket)) {
            qDebug() << "Error on av_seek_frame";
            return QImage();
        }
        avcodec_flush_buffers(m_codecContext.get());
    }

    while (pendingPacket || av_read_frame(m_formatContext.get(), packet.get()) >= 0) {
        pendingPacket = false;
        ffmpeg::PacketUnref unref(packet.get());
        if (packet->stream_index != m_videoStreamIndex)
            continue;
        // Segments are made of closed groups of pictures: every frame shown
        // before a key frame is decoded before it. Draining the decoder there
        // hands out the target without decoding the key frame, which the
        // decoder's reordering delay would otherwise wait for; the key frame
        // is kept for a lookup that goes on from here.
        if ((packet->flags & AV_PKT_FLAG_KEY) && packet->pts != AV_NOPTS_VALUE && packet->pts > target) {
            if (avcodec_send_packet(m_codecContext.get(), nullptr) >= 0 && receiveTarget()) {
                if (!m_heldKeyPacket)
                    m_heldKeyPacket.reset(av_packet_alloc());
                if (m_heldKeyPacket)
                    av_packet_move_ref(m_heldKeyPacket.get(), packet.get());
                else
                    m_decodedUpTo = AV_NOPTS_VALUE;
                return convertFrame(frame.get());
            }
            avcodec_flush_buffers(m_codecContext.get());
        }
        // A frame shown before the target that no frame refers to cannot
        // change the target's pixels.
        const bool beforeTarget = packet->pts != AV_NOPTS_VALUE && packet->pts < target;
        m_codecContext->skip_frame = m_skipsUnneededFrames && beforeTarget ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (avcodec_send_packet(m_codecContext.get(), packet.get()) < 0)
            continue;
        if (receiveTarget())
            return convertFrame(frame.get());
        // The target is whole once its own packet is decoded: the frames it
        // refers to come before it in decoding order. Draining hands it out
        // without decoding the later frames the decoder's reordering waits
        // for; a drained decoder cannot go on, so the next lookup seeks.
        if (drainAtTarget && packet->pts == target) {
            const bool found = avcodec_send_packet(m_codecContext.get(), nullptr) >= 0 && receiveTarget();
            m_decodedUpTo = AV_NOPTS_VALUE;
            if (!found)
                return QImage();
            m_drainedAfter = m_lastFrameTimestamp;
            return convertFrame(frame.get());
        }
    }
    // Frames the decoder still holds at the end of the file. Drained, the
    // decoder cannot go on, so the next lookup seeks.
    if (avcodec_send_packet(m_codecContext.get(), nullptr) < 0)
        return QImage();
    const bool found = receiveTarget();
    m_decodedUpTo = AV_NOPTS_VALUE;
    return found ? convertFrame(frame.get()) : QImage();
}

QImage FrameExtractor::convertFrame(const AVFrame *frame)
{
    const int width = frame->width;
    const int height = frame->height;
    if (width <= 0 || height <= 0)
        return QImage();
    // Rows padded beyond a vector's width: the scaler's vector code may write
    // a little past the last pixel of a row, which then stays in that row's
    // padding even while the next row is being converted on another thread.
    const int stride = FFALIGN(4 * width + 64, 64);
    auto *pixels = static_cast<uint8_t *>(av_malloc(size_t(stride) * size_t(height)));
    if (!pixels)
        return QImage();
    QImage image(pixels, width, height, stride, QImage::Format_RGB32, av_free, pixels);
    if (image.isNull()) {
        av_free(pixels);
        return QImage();
    }

    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const int rowAlign = format ? 1 << format->log2_chroma_h : 1;
    const int bands = convertsInBands(frame->format) ? qMin(m_threadCount, height / (16 * rowAlign)) : 1;
    if (bands <= 1)
        return convertBand(frame, 0, 0, height, pixels, stride) ? image : QImage();

    int bandRows = (height + bands - 1) / bands;
    bandRows = (bandRows + rowAlign - 1) / rowAlign * rowAlign;
    if (int(m_bandScalers.size()) < bands - 1)
        m_bandScalers.resize(size_t(bands - 1));
    // Bands are taken in turn by this thread and the pool's, whichever is
    // free first: on a busy machine this thread does not wait for a pool
    // thread to be scheduled, only for bands already under way.
    std::atomic<int> nextBand{0};
    std::atomic<bool> failed{false};
    auto convertBands = [&] {
        for (int band = nextBand++; band < bands; band = nextBand++) {
            const int firstRow = band * bandRows;
            const int rows = qMin(bandRows, height - firstRow);
            if (rows > 0 && !convertBand(frame, band, firstRow, rows, pixels, stride))
                failed = true;
        }
    };
    for (int helper = 1; helper < bands; ++helper)
        m_convertPool.start(convertBands);
    convertBands();
    // Helpers not started yet would find no band left.
    m_convertPool.clear();
    m_convertPool.waitForDone();
    return failed ? QImage() : image;
}

bool FrameExtractor::convertBand(const AVFrame *frame, int band, int firstRow, int rows, uint8_t *pixels, int stride)
{
    ffmpeg::SwsContextPtr &scaler = band == 0 ? m_swsContext : m_bandScalers[size_t(band - 1)];
    const int width = frame->width;
    scaler.reset(sws_getCachedContext(scaler.release(), width, rows, AVPixelFormat(frame->format), width, rows,
                                      AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) {
        qDebug() << "Failed to create the scaler for pixel format" << frame->format;
        return false;
    }
    // The band as a picture of its own: each plane from the band's first row
    // (chroma planes hold one row per 2^log2_chroma_h rows).
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const uint8_t *planes[4] = {};
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const bool chroma = format && (plane == 1 || plane == 2) && !(format->flags & AV_PIX_FMT_FLAG_PAL);
        const int planeRow = chroma ? firstRow >> format->log2_chroma_h : firstRow;
        planes[plane] = frame->data[plane] + ptrdiff_t(planeRow) * frame->linesize[plane];
    }
    uint8_t *output[4] = {pixels + ptrdiff_t(firstRow) * stride, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return sws_scale(scaler.get(), planes, frame->linesize, 0, rows, output, strides) > 0;
}
