#pragma once

#include "ffmpegholders.h"

#include <QString>

#include <memory>

class QImage;
class PngBandReader;

// Fills the one frame a segment write gives its encoder, again for each
// frame of the segment: the encoder copies a frame's pixels before it takes
// the next one. A recovery copy of the form the capture writes is decoded a
// band of rows at a time straight into the scaler, so no whole RGB frame is
// held beside the encoder's own; any other file is read as a whole image.
class EncoderFrameFiller
{
public:
    // The frame takes the encoder's size and pixel format.
    explicit EncoderFrameFiller(const AVCodecContext *encoder);
    ~EncoderFrameFiller();
    EncoderFrameFiller(const EncoderFrameFiller &) = delete;
    EncoderFrameFiller &operator=(const EncoderFrameFiller &) = delete;

    // The frame holding the image, scaled to the encoder's size; null (the
    // reason logged) when it could not be made. Valid until the next call.
    AVFrame *fromImage(const QImage &image);
    // The same for the frame a recovery file holds.
    AVFrame *fromFile(const QString &path);

    // Rows decoded from a file per call into the scaler.
    static constexpr int BAND_ROWS = 16;

private:
    struct AvFree
    {
        void operator()(uint8_t *data) const { av_free(data); }
    };

    AVFrame *writableFrame();
    bool prepareScaler(int sourceWidth, int sourceHeight);
    AVFrame *fromBands(PngBandReader &reader, const QString &path);

    const AVCodecContext *m_encoder;
    ffmpeg::FramePtr m_frame;
    ffmpeg::SwsContextPtr m_scaler;
    std::unique_ptr<uint8_t, AvFree> m_band;
    int m_bandBytesPerLine = 0;
    int m_bandWidth = 0;
};
