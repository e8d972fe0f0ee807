#include "encoderframefiller.h"

#include "pngbandreader.h"
#include "videocomposer.h"

#include <QDebug>
#include <QImage>

EncoderFrameFiller::EncoderFrameFiller(const AVCodecContext *encoder)
    : m_encoder(encoder)
{
}

EncoderFrameFiller::~EncoderFrameFiller() = default;

AVFrame *EncoderFrameFiller::writableFrame()
{
    if (!m_frame) {
        ffmpeg::FramePtr frame(av_frame_alloc());
        if (!frame) {
            qDebug() << "Error: Failed to allocate frame buffer.";
            return nullptr;
        }
        frame->format = m_encoder->pix_fmt;
        frame->width = m_encoder->width;
        frame->height = m_encoder->height;
        if (av_frame_get_buffer(frame.get(), 0) < 0 || !frame->data[0]) {
            qDebug() << "Error: Failed to allocate frame buffer.";
            return nullptr;
        }
        m_frame = std::move(frame);
    }
    // The encoder has copied the last frame's pixels by now; should it still
    // hold a reference, the frame gets buffers of its own again.
    if (av_frame_make_writable(m_frame.get()) < 0) {
        qDebug() << "Error: Failed to allocate frame buffer.";
        m_frame.reset();
        return nullptr;
    }
    m_frame->pts = AV_NOPTS_VALUE;
    m_frame->pict_type = AV_PICTURE_TYPE_NONE;
    return m_frame.get();
}

bool EncoderFrameFiller::prepareScaler(int sourceWidth, int sourceHeight)
{
    // The scaler reads four bytes per pixel in the order of Format_RGB32
    // (AV_PIX_FMT_RGB32 is that order on every byte order).
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), sourceWidth, sourceHeight, AV_PIX_FMT_RGB32,
                                        m_encoder->width, m_encoder->height, m_encoder->pix_fmt, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr));
    if (!m_scaler) {
        qDebug() << "Error: Failed to create SwsContext.";
        return false;
    }
    return true;
}

AVFrame *EncoderFrameFiller::fromImage(const QImage &image)
{
    AVFrame *frame = writableFrame();
    if (!frame)
        return nullptr;
    // Every layout other than Format_RGB32 is converted first.
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    if (!prepareScaler(source.width(), source.height()))
        return nullptr;
    const uint8_t *sourcePlanes[4] = {source.constBits(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(source.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scaler.get(), sourcePlanes, sourceStrides, 0, source.height(), frame->data, frame->linesize);
    return frame;
}

AVFrame *EncoderFrameFiller::fromFile(const QString &path)
{
    PngBandReader reader(path);
    // Bands only where the scaler converts without scaling: when it scales,
    // its output depends on more than the rows it is given, and a segment
    // from bands would differ from one from whole frames. A copy of another
    // size (the screen changed during the segment) is read whole.
    if (reader.isBanded() && reader.size() == QSize(m_encoder->width, m_encoder->height))
        return fromBands(reader, path);
    QString error;
    const QImage image = readRecoveryImage(path, &error);
    if (image.isNull()) {
        qDebug() << "Cannot read the frame file" << path << error;
        return nullptr;
    }
    return fromImage(image);
}

AVFrame *EncoderFrameFiller::fromBands(PngBandReader &reader, const QString &path)
{
    const QSize size = reader.size();
    if (size.width() != m_bandWidth) {
        // Rows laid out as in a whole RGB32 image, one after the other.
        const int bytesPerLine = size.width() * 4;
        m_band.reset(static_cast<uint8_t *>(av_malloc(size_t(bytesPerLine) * BAND_ROWS)));
        if (!m_band) {
            m_bandWidth = 0;
            qDebug() << "Error: Failed to allocate frame buffer.";
            return nullptr;
        }
        m_bandWidth = size.width();
        m_bandBytesPerLine = bytesPerLine;
    }
    AVFrame *frame = writableFrame();
    if (!frame || !prepareScaler(size.width(), size.height()))
        return nullptr;
    const uint8_t *sourcePlanes[4] = {m_band.get(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {m_bandBytesPerLine, 0, 0, 0};
    // The scaler takes a frame's rows as consecutive slices from the top;
    // its output is the same as from the whole frame at once.
    for (int row = 0; row < size.height(); row += BAND_ROWS) {
        const int rows = qMin(BAND_ROWS, size.height() - row);
        if (!reader.readRows(m_band.get(), m_bandBytesPerLine, rows)) {
            qDebug() << "Cannot read the frame file" << path << reader.errorString();
            // The scaler is left in the middle of a frame.
            m_scaler.reset();
            return nullptr;
        }
        sws_scale(m_scaler.get(), sourcePlanes, sourceStrides, row, rows, frame->data, frame->linesize);
    }
    return frame;
}
