#pragma once

#include "ffmpegholders.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <sys/stat.h>

#include <vector>

// Keeps one segment file open and decodes single frames of it. Not
// thread-safe: its owner serialises each setAbsoluteVideoName /
// requestGetFrame pair.
class FrameExtractor : public QObject
{
    Q_OBJECT

public:
    explicit FrameExtractor(QObject *parent = nullptr);
    ~FrameExtractor() override;

    // Makes `name` (a full path) the open segment; nothing happens when it
    // already is. A failed open leaves no name, so the next call retries.
    void setAbsoluteVideoName(const QString &name);

    // The frame at `index` seconds of the open segment (the next later one
    // when that second holds none) as a Format_RGB32 image of the frame's
    // size; null when nothing is open or no such frame exists. A segment
    // whose file was replaced or changed since it was opened is opened again
    // first, so a trimmed segment never serves its deleted frames.
    QImage requestGetFrame(int index);
    // The frame presented exactly at `index` seconds; null when that second
    // holds none (a frame lost when the segment was written), so the lookup
    // of a frame never shows a later frame's image.
    QImage requestGetExactFrame(int index);

    QString getAbsoluteVideoName() const;
    void clearVideoFile();

    // Threads that decode the slices of a frame and convert it to RGB; by
    // default one per core, at most VIDEO_SLICES. 1 decodes and converts on
    // the calling thread alone. Takes effect when a segment is next opened.
    void setThreadCount(int threads);
    int threadCount() const;

    // Whether a lookup that seeks leaves out what its frame does not need:
    // the frames before it that no frame refers to, and the frames after it
    // that the decoder's reordering would decode before handing it out; and
    // whether opening a segment skips probing it, which decodes its first
    // frame (from the next open on). The pixels are the same either way; off
    // decodes as segments were decoded before, which the benchmarks compare
    // against. On by default.
    void setSkipsUnneededFrames(bool skips);

private:
    // What identifies the file that was opened; a trim or a rewrite puts a
    // new file in its place.
    struct FileIdentity
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified = {};
        bool operator==(const FileIdentity &other) const;
    };
    static bool identify(const QString &path, FileIdentity &identity);

    bool loadResource();
    bool unloadResource();
    void reloadIfFileChanged();
    // Seeks to the key frame of the group that holds the target (or the
    // first later frame) and reads that group's first packet, which the
    // caller decodes first when `read` is set.
    bool seekToGroupOf(int64_t target, AVPacket *packet, bool *read);
    QImage convertFrame(const AVFrame *frame);
    bool convertBand(const AVFrame *frame, int band, int firstRow, int rows, uint8_t *pixels, int stride);

    QString m_productionLine;
    bool m_loaded = false;
    QString m_absoluteVideoName;
    int m_videoStreamIndex = -1;
    AVStream *m_videoStream = nullptr;
    ffmpeg::CodecContextPtr m_codecContext;
    ffmpeg::InputContextPtr m_formatContext;
    ffmpeg::SwsContextPtr m_swsContext;
    int m_threadCount = 1;
    // Bands of rows beyond the first, converted on the pool's threads, each
    // with a scaler of its own.
    std::vector<ffmpeg::SwsContextPtr> m_bandScalers;
    QThreadPool m_convertPool;
    FileIdentity m_fileIdentity;
    // Time stamp of the last frame handed out while the decoder can go on
    // from it; AV_NOPTS_VALUE when the next lookup must seek.
    int64_t m_decodedUpTo = AV_NOPTS_VALUE;
    // Time stamp of the frame the last lookup handed out.
    int64_t m_lastFrameTimestamp = AV_NOPTS_VALUE;
    // The key frame before which the decoder was drained; decoding goes on
    // with it. Empty when the decoder was not drained.
    ffmpeg::PacketPtr m_heldKeyPacket;
    bool m_skipsUnneededFrames = true;
    // Time stamp of the frame handed out by a lookup that drained the
    // decoder right after it; AV_NOPTS_VALUE when the last one did not.
    int64_t m_drainedAfter = AV_NOPTS_VALUE;
};
