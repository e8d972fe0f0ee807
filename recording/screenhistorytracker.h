#pragma once

#include "frameextractor.h"
#include "imagehelpers.h"
#include "screenshotdirectory.h"
#include "sharedtypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <functional>
#include <optional>

class AIAbilityProvider;
class DataEncryptor;
class DatabaseManager;
class QDate;
class QDBusServiceWatcher;
class VideoComposer;

constexpr double SIMILARITY_THRESHOLD = 0.8;
constexpr double CONTENT_CHANGE_THRESHOLD = 90.0;
constexpr int DEFAULT_CAPTURE_INTERVAL_MS = 5000;

// The capture engine. While recording is on, the capture timer (or, where
// the window manager reports content changes, the next change after a tick)
// takes a screenshot; a kept frame goes into the segment being recorded, as
// a PNG recovery copy beside it, as a row of the frame index, as an OCR
// request and as an image embedding in the vector store. Lives on the GUI
// thread; segments are encoded on a video thread of its own.
//
// Memory: the frames of the open segment are held as their recovery files;
// only a frame whose file could not be written stays in memory. The encoder
// and lookups of the open segment read the files.
class ScreenHistoryTracker : public QObject
{
    Q_OBJECT

public:
    // The clock every capture, day decision and deletion reads.
    using Clock = std::function<QDateTime()>;

    explicit ScreenHistoryTracker(QObject *parent = nullptr);
    // Test seam: the same engine on another clock.
    explicit ScreenHistoryTracker(Clock clock, QObject *parent = nullptr);
    ~ScreenHistoryTracker() override;

    QDateTime currentDateTime() const;
    // The day ("yyyy-MM-dd") the counters and the open segment belong to.
    QString currentDay() const;

    // Frame n (1-based) of a segment, by file name or full path; null when it
    // cannot be had. Any thread.
    QImage getImageFromVideoFile(const QString &videoName, uint frameIndexOfVideo);

    // The screenshot store.
    QString getScreenshotDirByDate(const QDate &date) const;
    bool hasEncryption() const;
    QString getVideoStorageDir() const;
    static QString findLatestFolder(const QString &root);
    static qint64 getDirectorySize(const QString &dir);
    quint64 getScreenshotsStorageSize() const;
    QString screenshotRoot() const;

    // Deletions. Each first waits until the batches handed to the video
    // thread are written, so no segment appears after its deletion; a day's
    // deletion waits only when a batch of that day is still queued.
    bool deleteScreenShotData(TimeRange range);
    // Everything from start (Unix seconds, 0 = all history) up to end. False
    // when a segment could not be trimmed or removed; a missing file counts
    // as removed. Segments are deleted newest first and the first one that
    // cannot be stops the deletion; *gone then holds the frames whose pixels
    // went all the same, in capture order (the frames of the segments done),
    // and the rows of exactly those must go too.
    bool deleteVideosWithinTime(qint64 start, qint64 end, QVector<ScreenShotData> *gone = nullptr);
    void deleteAllVideos();
    void deleteDataAtDate(const QString &day);
    QVector<ScreenShotData> getScreenshotsWithinTimeInOrder(qint64 start, qint64 end) const;

signals:
    void todayFrameNumberChanged(uint frameNumber);
    void activeAppChanged(QString appDesktopEntry);
    void requestCheckStorage();
    void backInTimeDetected();

public slots:
    void setRecordingMemory(bool isRecordingMemory);
    void setScreenshotInterval(uint interval);
    void onScreenLockSignal();
    void onScreenUnLockSignal();

private slots:
    void processScreenShot();
    void screenContentChangedSlot(double imageChangeRate);

private:
    bool shouldTakeScreenShot();
    QImage takeScreenShot();
    QImage getScreenShotFromWM();
    void screenshotReady(const QImage &image);
    QString getAppDesktopEntry() const;
    // Says why frames are not kept, once until a frame is kept again.
    void reportUnkeptFrames(const QString &reason) const;
    // The process of the focused window, as the window manager tells it.
    std::optional<uint> activeWindowPid() const;
    void sendContentChangeThreshold();

    bool updateVideoFile(const QImage &image);
    bool initNewVideoFile();
    bool shouldTurnToTomorrow() const;
    void convertRemainedImagesToVideo();
    void resetVideoStates();
    void releaseCaptureBuffers();
    void initTodayData();
    // Whether m_todayFrameNum holds the highest day number today's rows
    // have; asks the frame index when it does not, and says once why no
    // frame is kept while the index cannot answer.
    bool learnTodaysFrames();
    // How long a capture may wait for another program's lock on the frame
    // index in all.
    int captureLockWaitMs() const;
    // Takes the frame just filed out of the open segment again: its slot,
    // its recovery copy and its day number.
    void withdrawLastFrame(const QString &recoveryCopy);
    // Removes the segments and recovery copies named within [start, end]
    // that the rows did not lead to and whose frames the index knows no row
    // of; `indexed` names the segments the rows led to.
    bool removeUnindexedFiles(qint64 start, qint64 end, const QSet<QString> &indexed);
    void recoverLeftoverFrames();
    // The segments whose copies must wait for a later start.
    QSet<QString> removeCopiesWithoutRows(const QStringList &dayDirectories);
    // Hands the first frameCount frames of the open segment to the encoder.
    void handOverBatch(int frameCount);
    // Records where frame `slot` of the open segment lives: its file, or
    // the image itself when the file could not be written.
    void recordRecoveryFile(int slot, const QString &path);
    QImage pendingFrame(int slot) const;
    bool isSegmentNameTaken(const QString &dir, const QString &name) const;
    // The segment's path from its name; empty for a name not of the form.
    QString segmentPath(const QString &name) const;
    // Removes the recovery files of a segment from frame `fromIndex` on.
    bool removeRecoveryFiles(const QString &name, uint fromIndex) const;
    void waitForEncoder();
    // Every deletion and segment replacement forgets the decoded frame.
    void clearFrameCache();

    bool m_captureRequested = false;
    bool m_contentChangeSupported = false;
    bool m_isWayland;
    bool m_screenLocked = false;
    quint32 m_todayFrameNum = 0;
    // m_todayFrameNum is what the index holds for today, not a guess: false
    // from a start or a deletion whose question the index could not answer
    // until the next capture that can ask it.
    bool m_todayFrameNumKnown = false;
    quint32 m_framesInCurrentVideo = 0;
    quint32 m_maxFramesPerVideo;
    QTimer m_captureTimer;
    QString m_videoStorageDir;
    QString m_currentVideoFilePath;
    QString m_today;
    QString m_activeApp;
    quint32 m_cachedFrameIndex = 0;
    QImage m_cachedFrameImage;
    QString m_cachedVideoName;
    QImage m_lastKeptImage;
    // The last kept frame's similarity features, analysed once for every
    // frame it is compared with.
    FrameFeatures m_lastKeptFeatures;
    QThread m_videoThread;
    VideoComposer *m_videoComposer;
    // Per frame of the open segment: the image only when its recovery file
    // could not be written (null otherwise), and the file's path (empty
    // when it could not be written).
    QVector<QImage> m_pendingImages;
    QStringList m_pendingImageFiles;
    AIAbilityProvider *m_aiAbilityProvider;
    DatabaseManager *m_databaseManager;
    FrameExtractor m_frameExtractor;
    DataEncryptor *m_dataEncryptor;
    QDateTime m_lastCaptureTime;
    // The focused window's process asked for just before the screenshot
    // being filed was taken.
    std::optional<uint> m_pidBeforeScreenshot;
    // The log already says why frames are not kept; the next kept frame
    // clears it.
    mutable bool m_unkeptFramesReported = false;

    Clock m_clock;
    ScreenshotDirectory m_directory;
    // Segments handed to the encoder; a new segment never takes one of
    // their names, whether or not it is written yet.
    QSet<QString> m_handedOverSegments;
    QDBusServiceWatcher *m_windowManagerWatcher = nullptr;
    // Guards the lookup's cache and decoder and the open segment's frames,
    // path and count. Never held while a signal is emitted.
    mutable QMutex m_lookupMutex;
};
