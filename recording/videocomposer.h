#pragma once

// A segment counts as written only once it and its name are on the disk,
// since its recovery copies are deleted then: the syncs, and their test
// seam, come with the composer.
#include "disksync.h"
#include "ffmpegholders.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QScreen;

// Segment format: one H.264 stream in MP4, one frame per second, so the
// 1-based frame n of a segment lies at n - 1 seconds.
constexpr int VIDEO_FRAME_RATE = 1;
constexpr int VIDEO_GOP_SIZE = 10;
// Each frame is coded as this many slices, which a lookup decodes on as many
// threads: a single-slice 1080p frame of text takes one core over 30 ms to
// decode. Segments of one slice per frame (written before) decode as well.
constexpr int VIDEO_SLICES = 8;
constexpr int MAX_FRAMES_PER_VIDEO = 100;

// Recovery files: while a segment is open, each of its frames is also kept
// beside it as a PNG named after the segment, "_", the 1-based frame index as
// three digits and ".png" ("2024-05-01_09-00-00.mp4_007.png"), so that an
// interrupted run can still encode them.
QString recoveryFileName(const QString &segmentName, uint frameIndex);
// The frame index a recovery file name gives for the segment; 0 when the name
// is not one of that segment's recovery files.
int slotFromRecoveryName(const QString &fileName, const QString &segmentName);
// The frame a recovery file holds, its format read from the content; a null
// image when it cannot be read, with the reason in errorString.
QImage readRecoveryImage(const QString &path, QString *errorString = nullptr);

// Writes segments from frame batches (on the thread the object lives on,
// through requestConvertImagesToVideo), turns PNG recovery files left by an
// interrupted run into segments, and trims segments. The object holds no
// FFmpeg state between calls.
class VideoComposer : public QObject
{
    Q_OBJECT

public:
    explicit VideoComposer(QObject *parent = nullptr);
    ~VideoComposer() override;

    // Encodes every group of PNG recovery files in one day directory into
    // its segment, each frame in the slot its file name gives. Also settles
    // what an interrupted write or trim left there. The copies of segments
    // named in heldBack (file names) stay as they are, unencoded.
    void convertLocalImageFilesToVideo(const QString &dir, const QSet<QString> &heldBack = {});

    // Cuts the segment at `path` down to its frames before `frameCount`
    // seconds (0 removes it). True when the file now holds no later frame.
    bool deleteFramesToEndFromVideoFile(const QString &path, unsigned int frameCount);

    // The frame count the container records for the first video stream; 0
    // when the file cannot be read.
    qint64 getFrameNumberFromVideo(const QString &path);

    // Blocks the caller until every batch handed over before the call is
    // written (or failed). Returns at once when called on the composer's own
    // thread or when that thread does not run.
    void waitForQueuedBatches();
    // Whether a batch handed over for a segment in `directory` is still to
    // be written. Any thread.
    bool hasQueuedBatchIn(const QString &directory) const;

    // What the last segment write took in: the frames read from the batch,
    // and the most of them held at once, the encoder's included. A write
    // holds one frame at a time, whatever the batch's length.
    struct SegmentWriteStatistics
    {
        int framesRead = 0;
        int mostFramesHeld = 0;
    };
    SegmentWriteStatistics lastWriteStatistics() const;

    // Encoder size for a screen: its size in device pixels, each dimension
    // rounded down to an even number.
    static QSize frameSizeForScreen(const QSize &logicalSize, qreal devicePixelRatio);
    // Encoder size for a batch: the screen's when there is one, else the
    // first non-null image's rounded down to even; invalid when neither.
    static QSize frameSizeForBatch(const QScreen *screen, const QVector<QImage> &images);
    // The same for a batch on disk: the screen's size, else the first frame
    // held in memory or the first readable file (only its header is read).
    static QSize frameSizeForFiles(const QScreen *screen, const QStringList &imageFiles,
                                   const QVector<QImage> &images);

    // Test seam: takes the encoder's packets in place of
    // avcodec_receive_packet (null restores it), to make the encoder fail.
    using PacketReceiver = int (*)(AVCodecContext *, AVPacket *);
    static void setPacketReceiverForTesting(PacketReceiver receiver);

    // Slices per frame of the segments written from now on (VIDEO_SLICES
    // unless set); 1 writes them as single-slice segments, the form older
    // histories hold, for tests and benchmarks of that form. Set it before
    // the composer's thread writes.
    void setSlicesPerFrame(int slices);
    int slicesPerFrame() const;

signals:
    // Emitted on the GUI thread to hand over a batch; the segment is written
    // on the composer's thread, batches in the order they were handed over.
    void requestConvertImagesToVideo(QVector<QImage> images, QString videoFile);
    // The same for a batch whose frames are files: slot i is read from
    // imageFiles[i] on the composer's thread, unless images[i] holds the
    // frame itself (one whose file could not be written). An empty path with
    // a null image, or a file that cannot be read, leaves its second empty.
    // Only one frame is held at a time, and a copy of the segment's size
    // never whole: it is decoded a band of rows at a time into that frame.
    void requestConvertImageFilesToVideo(QStringList imageFiles, QVector<QImage> images, QString videoFile);
    void imagesFromVideoReady(QVector<QImage> images, QString videoFile);

private slots:
    // Writes `videoFile` from the images, image i at i seconds (a null image
    // leaves its second empty), then deletes the segment's PNG files. False
    // when the segment could not be written completely; the PNGs stay then.
    bool convertImagesToVideo(const QVector<QImage> &images, const QString &videoFile);
    // The file batch of requestConvertImageFilesToVideo, on the calling thread.
    bool convertImageFilesToVideo(const QStringList &imageFiles, const QVector<QImage> &images,
                                  const QString &videoFile);

private:
    // The frames of one batch, slot by slot: an image in memory, else a file.
    struct BatchFrames
    {
        QStringList files;
        QVector<QImage> images;
        int slotCount() const { return qMax(files.size(), images.size()); }
    };

    void queueBatch(const QVector<QImage> &images, const QString &videoFile);
    void queueFileBatch(const QStringList &imageFiles, const QVector<QImage> &images, const QString &videoFile);
    bool writeSegment(const BatchFrames &frames, const QString &videoFile, const QSize &frameSize);
    bool removeFile(const QString &path);
    void deleteAlreadyConvertedImages(const QString &videoFile);
    bool settleTrimBackup(const QString &path);

    const int m_frameRate;
    // Directories of the batches handed over and not written yet, with how
    // many each has; and what the last write held.
    mutable QMutex m_queuedMutex;
    QHash<QString, int> m_queuedDirectories;
    SegmentWriteStatistics m_lastWrite;

    int m_slicesPerFrame = VIDEO_SLICES;
};
