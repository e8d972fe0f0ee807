#pragma once

#include "sharedtypes.h"
#include "storageroot.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class SQLite3Connection;
class SqliteStatement;

// The frame index: one SQLite file "yyyy-MM.db" per calendar month, each with
// the table `screenshots` holding one row per kept frame.
//
// Threads: inserts, OCR updates, day queries and deletions run on the main
// thread, which alone owns currentMonth and currentConnection. The text
// search and the look-up by segment run on search workers at the same time;
// they reach connections only through readDatabase, under connectionMutex,
// and hold them as shared handles for the length of the call.
class OcrScreenshotDatabase
{
public:
    // The directory follows the storage root of this run; tests pass their own.
    explicit OcrScreenshotDatabase(const QString &directory = frameIndexDirectoryPath());
    ~OcrScreenshotDatabase();

    OcrScreenshotDatabase(const OcrScreenshotDatabase &) = delete;
    OcrScreenshotDatabase &operator=(const OcrScreenshotDatabase &) = delete;

    using Connection = std::shared_ptr<SQLite3Connection>;

    // First and last second, in local time, of the day that the text
    // ("yyyy-MM-dd...") begins with; false when it begins with no valid day.
    static bool dayBounds(const QString &text, qint64 *first, qint64 *last);

    // Forgets every cached connection, ensures the directory, and opens
    // today's month file with its table as the current connection.
    void initDatabase();

    // The month's connection, opened (the file created when absent, unless
    // `create` is false) and cached; never null, but possibly in an error
    // state.
    Connection openDatabase(const QString &month, bool create = true) const;
    // The cached connection, else the existing file opened, else null. Never
    // creates a file, also when the file is removed while it is opened.
    Connection readDatabase(const QString &month) const;
    // The monthly files ("yyyy-MM.db"), newest month first.
    QList<QFileInfo> getDatabaseFileInfo() const;
    // The months ("yyyy-MM", oldest first) that the closed range [start, end]
    // touches.
    QVector<QString> getDatabasesInTimeRange(long start, long end);

    // Inserts the frame's row into the file of the frame's month; on
    // failure *failure, when given, says which file and why.
    bool saveScreenshotData(ScreenShotData data, QString *failure = nullptr);
    // Writes ocrText into the frame's row, in the file of the frame's month.
    bool updateScreenshotOCRText(ScreenShotData data);

    // Rows whose OCR text contains the keyword (all rows for an empty
    // keyword), within [startTime, endTime] unless endTime is 0, newest
    // first, at most count of them unless count is 0.
    QVector<ScreenShotData> getOcrScreenshotData(const SearchQuery &query) const;
    ScreenShotData getScreenShotDataOfVideo(const QString &videoName, quint32 frameIndexOfVideo) const;
    // The row of each hit (by videoName and frameIndexOfVideo), in the hits'
    // order; an empty record where a hit has no row or its month file
    // cannot be read.
    QVector<ScreenShotData> getScreenShotDataOfVideos(const QVector<ScreenShotData> &hits) const;

    // What the index says of one frame's row.
    struct RowAnswer
    {
        enum class Kind { Found, Absent, Unanswered };
        Kind kind = Kind::Absent;
        ScreenShotData row; // the whole row when found
        QString failure;    // when unanswered: the month file and why it could not be read
    };
    // As getScreenShotDataOfVideos, but a frame is Absent only when its
    // month can say so: it has no file, or its file has no such row. A file
    // that cannot answer (locked past the busy timeout, not a database,
    // damaged, without the table) leaves every frame of its month
    // Unanswered; it is asked once per call, and its failure is left to the
    // caller to report.
    QVector<RowAnswer> lookUpScreenShotRows(const QVector<ScreenShotData> &frames) const;
    ScreenShotData getScreenShotDataOfDay(const QString &day, quint32 frameIndexOfDay) const;
    // What the index says of a day's rows, or why it cannot say.
    struct DayTally
    {
        bool answered = false;
        quint32 highestFrameIndexOfDay = 0; // 0 for a day without rows
        QString lastApplication;            // of the day's last row that names one
        QString failure;                    // when unanswered: the month file and why
    };
    // The day's rows but those of the excluded frames (by videoName and
    // frameIndexOfVideo). A month without a file holds no rows; a file
    // that cannot be read (locked, not a database, damaged) leaves the
    // tally unanswered.
    DayTally tallyDay(const QString &day, const QVector<ScreenShotData> &excluded = {}) const;
    // The day's runs of consecutive frames of one application, in capture order.
    QList<ActiveAppInfo> getAppListOfDay(const QString &day);
    quint32 getFrameNumOfDay(const QString &day);
    // Capture time of the row inserted last into the newest month file that
    // holds any row; 0 when none does.
    qint64 getLastScreenshotRealTime();

    // Deletes the rows with start <= real_time <= end; start 0 deletes every
    // monthly file.
    bool deleteOcrDatabase(long start, long end);
    // Deletes the row of each frame (by videoName, frameIndexOfVideo and
    // realTime) and no other; a month's rows go all together or not at all.
    bool deleteScreenshotRows(const QVector<ScreenShotData> &frames);
    bool deleteAllDatabase();

private:
    QString monthFilePath(const QString &month) const;
    void createDatabaseDirectory();
    bool hasValidDatabaseAndTable();
    void initDatabaseTable();
    void createQueryIndexes();
    void switchCurrentMonth(const QString &month);
    void openCurrentMonth(bool createTable);
    void reopenCurrentMonthIfClosed();
    // Prepares sql on the file of the month that the text ("yyyy-MM-dd...")
    // begins with and binds the day's first and last second to the
    // parameters boundsAt and boundsAt + 1. Failures are logged at level.
    bool prepareDayQuery(const QString &text, const char *sql, int boundsAt, SqliteStatement &statement,
                         QtMsgType level) const;
    // What to do with a month whose file fails a look-up: ask it again for
    // each of its frames and report the failure once through its
    // connection, or give it up for the rest of the call and hand the
    // failure back.
    enum class OnFailure { RetryAndReport, GiveUpOnMonth };
    QVector<RowAnswer> lookUpRows(const QVector<ScreenShotData> &hits, OnFailure onFailure) const;
    // Why the month's file, which readDatabase did not give, cannot answer;
    // empty when there is no such file, which holds no row.
    QString unreadableReason(const QString &month) const;

    QString currentMonth;
    mutable std::mutex connectionMutex;
    QString databaseDir;
    Connection currentConnection;
    mutable std::unordered_map<std::string, Connection> connectionCache;
};
