#pragma once

#include "embeddingscreenshotdatabase.h"
#include "ocrscreenshotdatabase.h"
#include "sharedtypes.h"

#include <QList>
#include <QString>
#include <QVector>

#include <optional>

class QDateTime;

// The one entry to both stores of the recorded history: the monthly frame
// index and the vector store. Every call runs on the caller's thread; the
// two searches run on search workers while the main thread writes, which
// the stores allow.
class DatabaseManager
{
public:
    static DatabaseManager *getInstance();
    ~DatabaseManager() = default;
    DatabaseManager(const DatabaseManager &) = delete;
    DatabaseManager &operator=(const DatabaseManager &) = delete;

    // Unix seconds; both ends belong to the span.
    struct DeletionSpan
    {
        long start = 0;
        long end = 0;
    };
    // What a user deletion of `range` removes, read once from `now`: from
    // the range's start up to now, and for all history from 0 to the largest
    // time (a clock set behind the history must not spare the frames that
    // look later than now). Empty for an unknown range. The caller deletes
    // the files with the same span, so rows, vectors and frames agree.
    static std::optional<DeletionSpan> userDeletionSpan(TimeRange range, const QDateTime &now);

    // On failure *failure, when given, says why the row was not stored.
    bool saveScreenShotData(ScreenShotData data, QString *failure = nullptr);
    bool updateScreenshotOCRText(ScreenShotData data);
    bool saveScreenShotEmbedding(QVector<float> embedding, ScreenShotData data);

    QVector<ScreenShotData> getOcrScreenShotData(const SearchQuery &query) const;
    // The frames whose images are nearest to the keyword, best first, each
    // with its frame-index row; hits whose row is gone are left out.
    QVector<ScreenShotData> getVisualScreenShotData(const SearchQuery &query) const;
    // The row of each frame (by videoName and frameIndexOfVideo), in the
    // frames' order, telling a frame without a row from one whose month
    // file could not answer.
    QVector<OcrScreenshotDatabase::RowAnswer> lookUpScreenShotRows(const QVector<ScreenShotData> &frames) const;
    ScreenShotData getScreenShotDataOfDay(const QString &day, quint32 frameIndexOfDay);
    QList<ActiveAppInfo> getAppListOfDay(const QString &day);
    OcrScreenshotDatabase::DayTally tallyDay(const QString &day, const QVector<ScreenShotData> &excluded = {}) const;
    quint32 getFrameNumOfDay(const QString &day);
    qint64 getLastScreenshotRealTime();

    // The frame index first; the vectors only when that succeeded, so a
    // failure never leaves vectors without rows to be found by. The vectors
    // go up to end, or to what was stored by now where end lies later.
    bool deleteDatabase(long start, long end);
    // The rows of exactly these frames (in capture order), then the vectors
    // from the first one's second up to end.
    bool deleteFrames(const QVector<ScreenShotData> &frames, long end);
    // A user deletion over the span that the caller computed with
    // userDeletionSpan and used for the files.
    bool deleteUserData(const DeletionSpan &span);
    // One day, 00:00:00 to 23:59:59 local time (the storage limit's unit).
    void deleteDataAtDate(const QString &day);

protected:
    // The program uses getInstance; tests build managers over their own
    // frame-index directory.
    explicit DatabaseManager(const QString &frameIndexDirectory = frameIndexDirectoryPath());

    OcrScreenshotDatabase ocrDatabase;
    EmbeddingScreenshotDatabase embeddingDatabase;
};
