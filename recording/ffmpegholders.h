#pragma once

// Owners of FFmpeg objects, so that every exit path of the segment encoder,
// the trimmer and the frame decoder releases what it opened.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <memory>

namespace ffmpeg {

struct InputContextDeleter
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
// A demuxer opened with avformat_open_input.
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;

// A file opened for demuxing, its container detected from the file; null
// when it cannot be opened.
inline InputContextPtr openInput(const QString &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return nullptr;
    return InputContextPtr(context);
}

// Index of the first video stream, -1 when there is none.
inline int firstVideoStream(const AVFormatContext *context)
{
    for (unsigned int i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return int(i);
    }
    return -1;
}

// Closes the file a muxer writes to; the result reports buffered writes that
// failed on the way, so a writer that cares calls it before the deleter does.
inline int closeOutputFile(AVFormatContext *context)
{
    if (!context || !context->pb || (context->oformat->flags & AVFMT_NOFILE))
        return 0;
    return avio_closep(&context->pb);
}

struct OutputContextDeleter
{
    void operator()(AVFormatContext *context) const
    {
        closeOutputFile(context);
        avformat_free_context(context);
    }
};
// A muxer from avformat_alloc_output_context2, with the file it opened.
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

struct CodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct SwsContextDeleter
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

// Drops the packet's payload when the scope ends, keeping the packet itself
// for the next read or receive.
class PacketUnref
{
public:
    explicit PacketUnref(AVPacket *packet) : m_packet(packet) {}
    ~PacketUnref() { av_packet_unref(m_packet); }
    PacketUnref(const PacketUnref &) = delete;
    PacketUnref &operator=(const PacketUnref &) = delete;

private:
    AVPacket *m_packet;
};

// FFmpeg's text for an error code.
inline QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace ffmpeg
