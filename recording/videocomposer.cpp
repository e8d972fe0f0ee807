#include "videocomposer.h"

#include "encoderframefiller.h"
#include "ffmpegholders.h"
#include "filereplacement.h"
#include "privatestorage.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMetaType>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <map>

#include <malloc.h>

namespace {

const AVCodecID VIDEO_CODEC = AV_CODEC_ID_H264;
// What a segment write holds is the encoder's frames: at 1080p each costs
// about 12 MiB with its padding and half-pixel planes. Left to its defaults
// the encoder keeps a look-ahead of a group of pictures, B-frames and three
// reference frames per thread, some 200 MiB with two threads, for a segment
// that is written in the background anyway. Without look-ahead or B-frames
// (the low-latency tuning the trim uses as well), on one thread, so a frame
// keeps all its slices, and with one reference frame it holds about 45 MiB
// and gives each packet back as soon as its frame is in. The price is in
// the files: a screen of text replaced every second takes about a sixth
// more bytes than with the defaults (with three reference frames a
// twentieth more, for 24 MiB more during the write). A trim runs on the GUI
// thread and keeps the encoder's own thread choice, to be over sooner.
const int ENCODER_THREADS = 1;
const int ENCODER_REFERENCE_FRAMES = 1;

// Suffix of the file a segment is written to before it is renamed into
// place, so that an interrupted write never looks like a complete segment.
const QString PART_SUFFIX = QStringLiteral(".part.mp4");
// Suffixes of the trim's copy and of the segment it replaces during the swap.
const QString PENDING_SUFFIX = QStringLiteral(".pending.mp4");
const QString BACKUP_SUFFIX = QStringLiteral(".bak");

// The seconds (slots) that hold a frame in a segment, ascending. A segment's
// slot count is the last slot + 1, so a frame lost inside a segment does not
// move the frames after it.
struct SegmentProbe
{
    bool readable = false;
    QVector<qint64> occupiedSlots;
    qint64 slotCount() const { return occupiedSlots.isEmpty() ? 0 : occupiedSlots.last() + 1; }
};

SegmentProbe probeSegment(const QString &path, int frameRate)
{
    SegmentProbe probe;
    const ffmpeg::InputContextPtr input = ffmpeg::openInput(path);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0)
        return probe;
    const int streamIndex = ffmpeg::firstVideoStream(input.get());
    if (streamIndex < 0)
        return probe;
    const AVRational timeBase = input->streams[streamIndex]->time_base;
    ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return probe;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        ffmpeg::PacketUnref unref(packet.get());
        if (packet->stream_index != streamIndex || packet->pts == AV_NOPTS_VALUE)
            continue;
        probe.occupiedSlots.append(av_rescale_q(packet->pts, timeBase, AVRational{1, frameRate}));
    }
    std::sort(probe.occupiedSlots.begin(), probe.occupiedSlots.end());
    probe.readable = true;
    return probe;
}

// Log texts of one writer of segment files; the encoder and the trimmer
// report the same steps in their own words.
struct WriterMessages
{
    const char *outputContext;
    const char *outputStream;
    const char *noEncoder;
    const char *encoderContext;
    const char *openEncoder;
    const char *streamParameters;
    const char *openFile;
    const char *header;
    const char *sendFrame;
    const char *writePacket;
    bool logPacketTimes;
};

const WriterMessages composerMessages = {
    "Error: Failed to allocate output format context.",
    "Error: Failed allocating output stream.",
    "Error: encode codec not found",
    "Error: Could not allocate video codec context",
    "Error: Could not open encode codec",
    "Error: Could not copy codec parameters to output stream",
    "Error: Could not open output file",
    "Error occurred when writing header",
    "Error sending a frame for encoding",
    "Error while writing output packet",
    false,
};

const WriterMessages trimMessages = {
    "Could not allocate output format context for: ",
    "Could not allocate output stream for: ",
    "Could not find input video encoder",
    "Could not allocate encoder context",
    "Could not open encoder",
    "Could not copy codec parameters to output stream",
    "Could not open output iocontext",
    "Could not write header to output file",
    "Error sending frame to encoder",
    "Error writing output packet",
    true,
};

struct WriterSettings
{
    QSize frameSize;
    AVRational streamTimeBase;
    int frameRate;
    int gopSize;      // 0 keeps the encoder's default
    bool zeroLatency; // the encoder's "tune" option
    int threads;      // 0 lets the encoder choose
    int slices;       // slices per frame
    int references = 0; // reference frames; 0 keeps the encoder's default
};

// One segment file being written: muxer with its file, one video stream and
// its encoder.
struct SegmentWriter
{
    const WriterMessages *messages = nullptr;
    ffmpeg::OutputContextPtr format;
    ffmpeg::CodecContextPtr encoder;
    AVStream *stream = nullptr;
    ffmpeg::PacketPtr packet;
    // Frames sent to the encoder whose packet has not come out yet.
    int framesInEncoder = 0;
};

bool openSegmentWriter(SegmentWriter &writer, const QString &path, const WriterSettings &settings,
                       const WriterMessages &messages)
{
    writer.messages = &messages;
    const QByteArray fileName = path.toUtf8();
    AVFormatContext *rawFormat = nullptr;
    if (avformat_alloc_output_context2(&rawFormat, nullptr, nullptr, fileName.constData()) < 0 || !rawFormat) {
        qDebug() << messages.outputContext << path;
        return false;
    }
    writer.format.reset(rawFormat);

    writer.stream = avformat_new_stream(writer.format.get(), nullptr);
    if (!writer.stream) {
        qDebug() << messages.outputStream << path;
        return false;
    }
    writer.stream->time_base = settings.streamTimeBase;
    writer.stream->avg_frame_rate = AVRational{settings.frameRate, 1};

    const AVCodec *codec = avcodec_find_encoder(VIDEO_CODEC);
    if (!codec) {
        qDebug() << messages.noEncoder;
        return false;
    }
    writer.encoder.reset(avcodec_alloc_context3(codec));
    if (!writer.encoder) {
        qDebug() << messages.encoderContext;
        return false;
    }
    AVCodecContext *encoder = writer.encoder.get();
    encoder->width = settings.frameSize.width();
    encoder->height = settings.frameSize.height();
    if (settings.gopSize > 0)
        encoder->gop_size = settings.gopSize;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->thread_count = settings.threads;
    encoder->slices = settings.slices;
    if (settings.references > 0)
        encoder->refs = settings.references;
    encoder->time_base = AVRational{1, settings.frameRate};
    encoder->framerate = AVRational{settings.frameRate, 1};
    if (settings.zeroLatency)
        av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
    if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (avcodec_open2(encoder, codec, nullptr) < 0) {
        qDebug() << messages.openEncoder;
        return false;
    }
    if (avcodec_parameters_from_context(writer.stream->codecpar, encoder) < 0) {
        qDebug() << messages.streamParameters;
        return false;
    }
    // FFmpeg creates files with the umask's mode; one that exists already
    // keeps its own, so the file is made private before FFmpeg opens it.
    if (!createPrivateFile(path) || avio_open(&writer.format->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0) {
        qDebug() << messages.openFile << path;
        return false;
    }
    if (avformat_write_header(writer.format.get(), nullptr) < 0) {
        qDebug() << messages.header;
        return false;
    }
    writer.packet.reset(av_packet_alloc());
    if (!writer.packet) {
        qDebug() << "Error: Could not allocate packet";
        return false;
    }
    return true;
}

// Failed: a packet was lost, to the encoder or to the file, so the file
// cannot hold every frame it was given.
enum class EncodeResult { Accepted, Refused, Failed };

VideoComposer::PacketReceiver packetReceiver = nullptr;

// Sends one frame (null: end of stream) and writes every packet the encoder
// has ready. Each packet stands for one frame, so its duration is one tick of
// the encoder's time base, set before the rescale into the stream's.
EncodeResult encodeAndWrite(SegmentWriter &writer, const AVFrame *frame)
{
    AVCodecContext *encoder = writer.encoder.get();
    if (avcodec_send_frame(encoder, frame) < 0) {
        if (frame)
            qDebug() << writer.messages->sendFrame;
        return frame ? EncodeResult::Refused : EncodeResult::Accepted;
    }
    if (frame)
        ++writer.framesInEncoder;
    AVPacket *packet = writer.packet.get();
    for (;;) {
        const int received = packetReceiver ? packetReceiver(encoder, packet) : avcodec_receive_packet(encoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return EncodeResult::Accepted;
        if (received < 0) {
            qDebug() << "Error during encoding";
            return EncodeResult::Failed;
        }
        ffmpeg::PacketUnref unref(packet);
        --writer.framesInEncoder;
        packet->stream_index = writer.stream->index;
        packet->duration = 1;
        av_packet_rescale_ts(packet, encoder->time_base, writer.stream->time_base);
        packet->pos = -1;
        if (writer.messages->logPacketTimes)
            qDebug() << "pts " << packet->pts << " dts " << packet->dts;
        if (av_interleaved_write_frame(writer.format.get(), packet) < 0) {
            qDebug() << writer.messages->writePacket;
            return EncodeResult::Failed;
        }
    }
}

// Drains the encoder, writes the index and closes the file; false when any
// of it did not reach the disk.
bool finishSegmentWriter(SegmentWriter &writer)
{
    if (encodeAndWrite(writer, nullptr) == EncodeResult::Failed)
        return false;
    if (av_write_trailer(writer.format.get()) < 0) {
        qDebug() << "Error writing the trailer";
        return false;
    }
    if (ffmpeg::closeOutputFile(writer.format.get()) < 0) {
        qDebug() << "Error closing the output file";
        return false;
    }
    return true;
}

} // namespace

QString recoveryFileName(const QString &segmentName, uint frameIndex)
{
    return segmentName + QLatin1Char('_') + QStringLiteral("%1").arg(frameIndex, 3, 10, QLatin1Char('0'))
         + QStringLiteral(".png");
}

int slotFromRecoveryName(const QString &fileName, const QString &segmentName)
{
    const QLatin1String suffix(".png");
    const int digitsStart = segmentName.size() + 1;
    if (fileName.size() != digitsStart + 3 + suffix.size() || !fileName.startsWith(segmentName)
        || fileName.at(segmentName.size()) != QLatin1Char('_') || !fileName.endsWith(suffix))
        return 0;
    int index = 0;
    for (int i = digitsStart; i < digitsStart + 3; ++i) {
        const QChar digit = fileName.at(i);
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return 0;
        index = index * 10 + (digit.unicode() - '0');
    }
    return index;
}

QImage readRecoveryImage(const QString &path, QString *errorString)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull() && errorString)
        *errorString = reader.errorString();
    return image;
}

VideoComposer::VideoComposer(QObject *parent)
    : QObject(parent), m_frameRate(VIDEO_FRAME_RATE)
{
    qRegisterMetaType<QVector<QImage>>("QVector<QImage>");
    av_log_set_level(AV_LOG_ERROR);
    // The frame size follows the primary screen, which only the GUI thread
    // may ask; so it is taken where the batch is handed over and travels with
    // the batch to the thread that encodes it.
    connect(this, &VideoComposer::requestConvertImagesToVideo, this, &VideoComposer::queueBatch,
            Qt::DirectConnection);
    connect(this, &VideoComposer::requestConvertImageFilesToVideo, this, &VideoComposer::queueFileBatch,
            Qt::DirectConnection);
}

VideoComposer::~VideoComposer() = default;

QSize VideoComposer::frameSizeForScreen(const QSize &logicalSize, qreal devicePixelRatio)
{
    const QSize devicePixels(int(logicalSize.width() * devicePixelRatio), int(logicalSize.height() * devicePixelRatio));
    const QSize scaled = logicalSize.scaled(devicePixels, Qt::KeepAspectRatio);
    return QSize(scaled.width() & ~1, scaled.height() & ~1);
}

QSize VideoComposer::frameSizeForBatch(const QScreen *screen, const QVector<QImage> &images)
{
    return frameSizeForFiles(screen, {}, images);
}

QSize VideoComposer::frameSizeForFiles(const QScreen *screen, const QStringList &imageFiles,
                                       const QVector<QImage> &images)
{
    if (screen)
        return frameSizeForScreen(screen->size(), screen->devicePixelRatio());
    const BatchFrames frames{imageFiles, images};
    for (int slot = 0; slot < frames.slotCount(); ++slot) {
        QSize size;
        if (slot < images.size() && !images.at(slot).isNull())
            size = images.at(slot).size();
        else if (slot < imageFiles.size() && !imageFiles.at(slot).isEmpty())
            size = QImageReader(imageFiles.at(slot)).size();
        if (size.isValid() && !size.isEmpty())
            return QSize(size.width() & ~1, size.height() & ~1);
    }
    return QSize();
}

namespace {

const QScreen *screenForFrameSize()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!qobject_cast<const QGuiApplication *>(application) || QThread::currentThread() != application->thread())
        return nullptr;
    return QGuiApplication::primaryScreen();
}

} // namespace

void VideoComposer::setPacketReceiverForTesting(PacketReceiver receiver)
{
    packetReceiver = receiver;
}

void VideoComposer::queueBatch(const QVector<QImage> &images, const QString &videoFile)
{
    queueFileBatch({}, images, videoFile);
}

void VideoComposer::queueFileBatch(const QStringList &imageFiles, const QVector<QImage> &images,
                                   const QString &videoFile)
{
    const QSize frameSize = frameSizeForFiles(screenForFrameSize(), imageFiles, images);
    const QString directory = QFileInfo(videoFile).absolutePath();
    {
        QMutexLocker locker(&m_queuedMutex);
        ++m_queuedDirectories[directory];
    }
    QMetaObject::invokeMethod(
        this,
        [this, imageFiles, images, videoFile, frameSize, directory] {
            writeSegment(BatchFrames{imageFiles, images}, videoFile, frameSize);
            QMutexLocker locker(&m_queuedMutex);
            if (--m_queuedDirectories[directory] <= 0)
                m_queuedDirectories.remove(directory);
        },
        Qt::QueuedConnection);
}

bool VideoComposer::convertImagesToVideo(const QVector<QImage> &images, const QString &videoFile)
{
    return convertImageFilesToVideo({}, images, videoFile);
}

bool VideoComposer::convertImageFilesToVideo(const QStringList &imageFiles, const QVector<QImage> &images,
                                             const QString &videoFile)
{
    return writeSegment(BatchFrames{imageFiles, images}, videoFile,
                        frameSizeForFiles(screenForFrameSize(), imageFiles, images));
}

VideoComposer::SegmentWriteStatistics VideoComposer::lastWriteStatistics() const
{
    QMutexLocker locker(&m_queuedMutex);
    return m_lastWrite;
}

bool VideoComposer::hasQueuedBatchIn(const QString &directory) const
{
    QMutexLocker locker(&m_queuedMutex);
    return m_queuedDirectories.contains(QFileInfo(directory).absoluteFilePath());
}

void VideoComposer::waitForQueuedBatches()
{
    QThread *ownThread = thread();
    if (!ownThread || ownThread == QThread::currentThread() || !ownThread->isRunning())
        return;
    // Queued calls run in the order they were posted, so this no-op runs
    // after every batch posted before it.
    QMetaObject::invokeMethod(this, [] {}, Qt::BlockingQueuedConnection);
}

bool VideoComposer::writeSegment(const BatchFrames &frames, const QString &videoFile, const QSize &frameSize)
{
    if (!frameSize.isValid() || frameSize.isEmpty()) {
        qDebug() << "Error: no frame size for" << videoFile;
        return false;
    }
    const QString partPath = videoFile + PART_SUFFIX;
    bool written = false;
    SegmentWriteStatistics statistics;
    {
        SegmentWriter writer;
        const WriterSettings settings{frameSize, AVRational{1, m_frameRate}, m_frameRate, VIDEO_GOP_SIZE, true,
                                      ENCODER_THREADS, m_slicesPerFrame, ENCODER_REFERENCE_FRAMES};
        if (openSegmentWriter(writer, partPath, settings, composerMessages)) {
            written = true;
            EncoderFrameFiller filler(writer.encoder.get());
            for (int slot = 0; slot < frames.slotCount() && written; ++slot) {
                AVFrame *frame = nullptr;
                if (slot < frames.images.size() && !frames.images.at(slot).isNull())
                    frame = filler.fromImage(frames.images.at(slot));
                else if (slot < frames.files.size() && !frames.files.at(slot).isEmpty())
                    frame = filler.fromFile(frames.files.at(slot));
                if (!frame)
                    continue;
                ++statistics.framesRead;
                frame->pts = slot;
                written = encodeAndWrite(writer, frame) != EncodeResult::Failed;
                // The frame just read, and those the encoder still holds.
                statistics.mostFramesHeld = qMax(statistics.mostFramesHeld, 1 + writer.framesInEncoder);
            }
            written = written && finishSegmentWriter(writer);
        }
    }
    {
        QMutexLocker locker(&m_queuedMutex);
        m_lastWrite = statistics;
    }
    // The encoder's smaller blocks were freed into the heap of the thread
    // that wrote (its pictures and buffers have mappings of their own, see
    // applyProcessMemoryPolicy); without a trim their pages stay resident
    // until that heap is used again, one segment later.
    malloc_trim(0);
    // The frame index is synced by SQLite; after a power cut the recovery
    // copies must not be gone while the segment is not on the disk yet.
    if (!written) {
        removeFile(partPath);
        return false;
    }
    switch (replaceFile(partPath, videoFile)) {
    case FileReplacement::Outcome::NotReplaced:
        qDebug() << "Error: Could not move the segment into place:" << videoFile;
        removeFile(partPath);
        return false;
    case FileReplacement::Outcome::Unsynced:
        return false; // the copies stay; the next start's recovery removes them
    case FileReplacement::Outcome::Durable:
        break;
    }
    deleteAlreadyConvertedImages(videoFile);
    return true;
}

bool VideoComposer::removeFile(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        qDebug() << "Failed to delete file:" << path;
        return false;
    }
    return true;
}

void VideoComposer::deleteAlreadyConvertedImages(const QString &videoFile)
{
    const QFileInfo segment(videoFile);
    const QString name = segment.fileName();
    const QDir directory(segment.absolutePath());
    const QStringList entries = directory.entryList(QDir::Files, QDir::NoSort);
    for (const QString &entry : entries) {
        if (entry.startsWith(name) && entry.endsWith(QLatin1String(".png")))
            removeFile(directory.absoluteFilePath(entry));
    }
}

bool VideoComposer::settleTrimBackup(const QString &path)
{
    const QString backup = path + BACKUP_SUFFIX;
    if (!QFileInfo::exists(backup))
        return true;
    // With the segment in place the backup is the untrimmed original, whose
    // frames were meant to be deleted. A segment that does not read is a
    // trimmed copy that a power cut kept from the disk: the original is
    // all there is of its frames.
    if (QFileInfo::exists(path)) {
        if (probeSegment(path, m_frameRate).readable)
            return removeFile(backup);
        qDebug() << "The segment beside its backup does not read, the backup is put back:" << path;
    }
    // A trim stopped between moving the segment aside and moving its copy in.
    if (replaceFile(backup, path) == FileReplacement::Outcome::NotReplaced) {
        qDebug() << "Screenshots recovery failed" << path;
        return false;
    }
    return true;
}

void VideoComposer::convertLocalImageFilesToVideo(const QString &dir, const QSet<QString> &heldBack)
{
    const QDir directory(dir);
    for (const QString &entry : directory.entryList({QStringLiteral("*") + PART_SUFFIX}, QDir::Files))
        removeFile(directory.absoluteFilePath(entry));
    for (const QString &entry : directory.entryList({QStringLiteral("*.mp4") + BACKUP_SUFFIX}, QDir::Files))
        settleTrimBackup(directory.absoluteFilePath(entry.chopped(BACKUP_SUFFIX.size())));
    // A trim's copy that was not swapped in: the segment (restored above if
    // need be) is the one that counts.
    for (const QString &entry : directory.entryList({QStringLiteral("*.mp4") + PENDING_SUFFIX}, QDir::Files))
        removeFile(directory.absoluteFilePath(entry));

    QStringList pngs = directory.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::NoSort);
    std::sort(pngs.begin(), pngs.end());
    // Paths only: the frames are read one at a time while the segment is
    // written, so a full group never sits in memory.
    std::map<QString, QStringList> groups;
    for (const QString &entry : pngs) {
        const int mp4 = entry.indexOf(QLatin1String(".mp4"));
        if (mp4 < 0)
            continue;
        const QString segmentName = entry.left(mp4 + 4);
        const int slot = slotFromRecoveryName(entry, segmentName);
        if (slot <= 0) {
            qDebug() << "Not a frame file of a segment:" << entry;
            continue;
        }
        QStringList &files = groups[segmentName];
        while (files.size() < slot)
            files.append(QString());
        // A file that cannot be read leaves its slot empty.
        files[slot - 1] = directory.absoluteFilePath(entry);
    }

    for (const auto &group : groups) {
        if (heldBack.contains(group.first))
            continue;
        const QString segmentPath = directory.absoluteFilePath(group.first);
        // A segment is written whole, from every copy its batch had, so a
        // readable one already holds each frame the copies could add: a copy
        // of a slot it lacks is of a frame deleted since (a trim). It is
        // never replaced, which would lose the frames it holds and bring a
        // deleted one back; only a damaged one is written again.
        if (QFileInfo::exists(segmentPath) && probeSegment(segmentPath, m_frameRate).readable) {
            deleteAlreadyConvertedImages(segmentPath);
            continue;
        }
        convertImageFilesToVideo(group.second, {}, segmentPath);
    }
}

void VideoComposer::setSlicesPerFrame(int slices)
{
    m_slicesPerFrame = qMax(1, slices);
}

int VideoComposer::slicesPerFrame() const
{
    return m_slicesPerFrame;
}

qint64 VideoComposer::getFrameNumberFromVideo(const QString &path)
{
    const ffmpeg::InputContextPtr input = ffmpeg::openInput(path);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0)
        return 0;
    const int streamIndex = ffmpeg::firstVideoStream(input.get());
    return streamIndex < 0 ? 0 : input->streams[streamIndex]->nb_frames;
}

bool VideoComposer::deleteFramesToEndFromVideoFile(const QString &path, unsigned int frameCount)
{
    if (!settleTrimBackup(path))
        return false;
    if (!QFileInfo::exists(path)) {
        qDebug() << "File does not exist";
        return true;
    }
    if (frameCount == 0)
        return removeFile(path);

    const SegmentProbe original = probeSegment(path, m_frameRate);
    const ffmpeg::InputContextPtr input = ffmpeg::openInput(path);
    if (!input) {
        qDebug() << "Could not open input video: " << path;
        return false;
    }
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        qDebug() << "Could not find stream information for: " << path;
        return false;
    }
    const int streamIndex = ffmpeg::firstVideoStream(input.get());
    qDebug() << "Log: Video Stream Index: " << streamIndex;
    if (streamIndex < 0 || !original.readable) {
        qDebug() << "Could not find video stream for: " << path;
        return false;
    }
    AVStream *inputStream = input->streams[streamIndex];
    qDebug() << "Log: Total Frames: " << original.slotCount();
    if (qint64(frameCount) >= original.slotCount()) {
        qDebug() << "Frame number is larger than total frames";
        return true;
    }

    const AVCodec *decoderCodec = avcodec_find_decoder(inputStream->codecpar->codec_id);
    if (!decoderCodec) {
        qDebug() << "Could not find decoder for: " << path;
        return false;
    }
    ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(decoderCodec));
    if (!decoder) {
        qDebug() << "Could not allocate decoder context for: " << path;
        return false;
    }
    if (avcodec_parameters_to_context(decoder.get(), inputStream->codecpar) < 0) {
        qDebug() << "Could not set parameters to decoder context";
        return false;
    }
    if (avcodec_open2(decoder.get(), decoderCodec, nullptr) < 0) {
        qDebug() << "Could not initialize decoder context to use decoder";
        return false;
    }

    const QString copyPath = path + PENDING_SUFFIX;
    QVector<qint64> keptSlots;
    bool copied = false;
    {
        qDebug() << "Log: Opening encoder codec id " << inputStream->codecpar->codec_id;
        SegmentWriter writer;
        const WriterSettings settings{QSize(inputStream->codecpar->width, inputStream->codecpar->height),
                                      inputStream->time_base, m_frameRate, 0, true, 0, m_slicesPerFrame};
        ffmpeg::FramePtr frame(av_frame_alloc());
        ffmpeg::PacketPtr packet(av_packet_alloc());
        if (!openSegmentWriter(writer, copyPath, settings, trimMessages)) {
            removeFile(copyPath);
            return false;
        }
        if (!frame || !packet) {
            qDebug() << "Could not allocate frame or packet";
            removeFile(copyPath);
            return false;
        }

        const AVRational slotTimeBase{1, m_frameRate};
        bool reachedEnd = false;
        bool writeFailed = false;
        // Takes every frame the decoder has ready; frames come out in
        // presentation order, so the first one at or past the cut ends the copy.
        auto takeDecodedFrames = [&] {
            for (;;) {
                const int received = avcodec_receive_frame(decoder.get(), frame.get());
                if (received == AVERROR_EOF) {
                    qDebug() << "End of file reached";
                    reachedEnd = true;
                    return;
                }
                if (received < 0) {
                    if (received != AVERROR(EAGAIN))
                        qDebug() << "Error receiving frame: " << ffmpeg::errorText(received);
                    return;
                }
                const qint64 timestamp = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
                const qint64 slot = timestamp == AV_NOPTS_VALUE
                    ? -1
                    : av_rescale_q(timestamp, inputStream->time_base, slotTimeBase);
                if (slot >= qint64(frameCount)) {
                    av_frame_unref(frame.get());
                    reachedEnd = true;
                    return;
                }
                const bool usable = slot >= 0 && (keptSlots.isEmpty() || slot > keptSlots.last())
                    && frame->format == writer.encoder->pix_fmt && frame->width == writer.encoder->width
                    && frame->height == writer.encoder->height;
                if (usable) {
                    frame->pts = slot;
                    frame->pict_type = AV_PICTURE_TYPE_NONE;
                    const EncodeResult result = encodeAndWrite(writer, frame.get());
                    if (result == EncodeResult::Failed) {
                        writeFailed = true;
                        reachedEnd = true;
                    } else if (result == EncodeResult::Accepted) {
                        keptSlots.append(slot);
                    }
                }
                av_frame_unref(frame.get());
                if (reachedEnd)
                    return;
            }
        };

        while (!reachedEnd) {
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                qDebug() << "Error reading input file: " << ffmpeg::errorText(read);
                avcodec_send_packet(decoder.get(), nullptr);
                takeDecodedFrames();
                break;
            }
            ffmpeg::PacketUnref unref(packet.get());
            if (packet->stream_index != streamIndex)
                continue;
            if (avcodec_send_packet(decoder.get(), packet.get()) < 0) {
                qDebug() << "Error sending packet to decoder";
                continue;
            }
            takeDecodedFrames();
        }
        copied = !writeFailed && finishSegmentWriter(writer);
    }

    // The copy replaces the segment only when it holds every frame that was
    // kept, each in its own second.
    const SegmentProbe copy = copied ? probeSegment(copyPath, m_frameRate) : SegmentProbe();
    if (!copy.readable || copy.occupiedSlots != keptSlots) {
        qDebug() << "The trimmed copy does not hold the kept frames:" << copyPath;
        removeFile(copyPath);
        return false;
    }

    // The backup goes only once the copy's bytes and the swap are on the
    // disk: after a power cut either of the two then still reads. The copy
    // is synced before the segment is moved aside, so a copy that cannot
    // be leaves the segment where it was.
    FileReplacement swap(copyPath, path);
    if (!swap.syncWritten()) {
        removeFile(copyPath);
        return false;
    }
    const QString backup = path + BACKUP_SUFFIX;
    if (!QFile::rename(path, backup)) {
        qDebug() << "Screenshots backup failed";
        removeFile(copyPath);
        return false;
    }
    switch (swap.commit()) {
    case FileReplacement::Outcome::Durable:
        return removeFile(backup);
    case FileReplacement::Outcome::Unsynced:
        return true; // the next start removes the backup once the segment reads
    case FileReplacement::Outcome::NotReplaced:
        break;
    }
    qDebug() << "Rename cropped video failed";
    if (replaceFile(backup, path) == FileReplacement::Outcome::NotReplaced)
        qDebug() << "Screenshots recovery failed";
    return false;
}
