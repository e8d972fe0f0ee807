#include "ocrscreenshotdatabase.h"

#include "privatestorage.h"
#include "sqliteholders.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// The schema that every program reading these files relies on: both
// statements stay exactly as they are, so files move freely between
// versions. The table statement has no IF NOT EXISTS on purpose: on a file
// that has the table it fails, logs and changes nothing.
const char CREATE_TABLE_SQL[] =
    "CREATE TABLE screenshots (id INTEGER PRIMARY KEY AUTOINCREMENT,video_name TEXT NOT NULL,"
    "ocr_text TEXT,frame_index_of_video INTEGER NOT NULL,frame_index_of_day INTEGER NOT NULL,"
    "real_time INTEGER NOT NULL,desktop_file_path TEXT);";
const char CREATE_UNIQUE_INDEX_SQL[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_unique_screenshot ON screenshots(video_name, ocr_text, "
    "frame_index_of_video, frame_index_of_day, real_time, desktop_file_path);";

// Without these the day queries scan the whole month. They are an addition
// that older files may lack, so a file where they cannot be made is used
// as it is.
const char *const QUERY_INDEX_SQL[] = {
    "CREATE INDEX IF NOT EXISTS idx_screenshot_time_app ON screenshots(real_time, desktop_file_path);",
    "CREATE INDEX IF NOT EXISTS idx_screenshot_day_frame ON screenshots(frame_index_of_day, real_time);",
};

const QString MONTH_FORMAT = QStringLiteral("yyyy-MM");

QString monthOfTime(qint64 realTime)
{
    return QDateTime::fromSecsSinceEpoch(realTime).toString(MONTH_FORMAT);
}

QString dateOfTime(qint64 realTime)
{
    return QDateTime::fromSecsSinceEpoch(realTime).toString(QStringLiteral("yyyy-MM-dd"));
}

// Month texts reach the file system as part of a path, and some come from
// stored segment names, so only the "yyyy-MM" form is accepted.
bool isMonthText(const QString &month)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}$"));
    return pattern.match(month).hasMatch();
}

bool isMonthFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}\\.db$"));
    return pattern.match(name).hasMatch();
}

// Columns of "SELECT *": 0 id (never read), 1 video_name, 2 ocr_text,
// 3 frame_index_of_video, 4 frame_index_of_day, 5 real_time, 6 desktop_file_path.
ScreenShotData recordFromRow(const SqliteStatement &row)
{
    ScreenShotData data;
    data.videoName = row.columnText(1);
    data.ocrText = row.columnText(2);
    data.frameIndexOfVideo = static_cast<uint>(row.columnInt(3));
    data.frameIndexOfDay = static_cast<uint>(row.columnInt(4));
    data.realTime = row.columnInt64(5);
    data.desktopFilePath = row.columnText(6);
    return data;
}

} // namespace

bool OcrScreenshotDatabase::dayBounds(const QString &text, qint64 *first, qint64 *last)
{
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return false;
    // From the calendar date, not from clock readings: a day can begin
    // after a gap at midnight or have 25 hours, and 00:00:00 and 23:59:59
    // then name moments of other days or miss part of this one.
    *first = day.startOfDay().toSecsSinceEpoch();
    *last = day.addDays(1).startOfDay().toSecsSinceEpoch() - 1;
    return true;
}

OcrScreenshotDatabase::OcrScreenshotDatabase(const QString &directory)
    : databaseDir(directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/'))
{
    initDatabase();
}

// Members go in reverse order: the cache first, then the current connection,
// so each file closes as its last share is dropped.
OcrScreenshotDatabase::~OcrScreenshotDatabase() = default;

QString OcrScreenshotDatabase::monthFilePath(const QString &month) const
{
    return databaseDir + month + QStringLiteral(".db");
}

void OcrScreenshotDatabase::initDatabase()
{
    {
        const std::lock_guard<std::mutex> lock(connectionMutex);
        connectionCache.clear();
    }
    currentMonth = QDate::currentDate().toString(MONTH_FORMAT);
    openCurrentMonth(false);
}

void OcrScreenshotDatabase::createDatabaseDirectory()
{
    // A failure shows up as a failed open right after.
    makePrivatePath(databaseDir);
}

// createTable runs the schema statements without looking first, as for the
// first frame of a later month; otherwise only a file without the table
// gets them.
void OcrScreenshotDatabase::openCurrentMonth(bool createTable)
{
    createDatabaseDirectory();
    currentConnection = openDatabase(currentMonth);
    if (!currentConnection->isOpen())
        return; // logged by openDatabase; the next insert or update tries again
    if (createTable || !hasValidDatabaseAndTable())
        initDatabaseTable();
    createQueryIndexes();
}

bool OcrScreenshotDatabase::hasValidDatabaseAndTable()
{
    SqliteStatement statement;
    if (!statement.prepare(currentConnection,
                           "SELECT name FROM sqlite_master WHERE type='table' AND name='screenshots';")) {
        qDebug("Error checking table existence: %s", qUtf8Printable(statement.errorMessage()));
        return false;
    }
    if (statement.step() != SQLITE_ROW) {
        qDebug("Warning: Table 'screenshots' not found!");
        return false;
    }
    return true;
}

void OcrScreenshotDatabase::initDatabaseTable()
{
    QString error;
    if (!executeSql(currentConnection->db, CREATE_TABLE_SQL, &error)) {
        qDebug("Error creating table: %s", qUtf8Printable(error));
        return;
    }
    if (!executeSql(currentConnection->db, CREATE_UNIQUE_INDEX_SQL, &error))
        qDebug("Error creating unique index: %s", qUtf8Printable(error));
}

void OcrScreenshotDatabase::createQueryIndexes()
{
    for (const char *sql : QUERY_INDEX_SQL) {
        QString error;
        if (!executeSql(currentConnection->db, sql, &error))
            qDebug("Error creating query index: %s", qUtf8Printable(error));
    }
}

OcrScreenshotDatabase::Connection OcrScreenshotDatabase::openDatabase(const QString &month, bool create) const
{
    const std::lock_guard<std::mutex> lock(connectionMutex);
    const std::string key = month.toStdString();
    const auto cached = connectionCache.find(key);
    if (cached != connectionCache.end())
        return cached->second;

    auto connection = std::make_shared<SQLite3Connection>(monthFilePath(month).toUtf8(), create);
    if (!connection->isOpen()) {
        // Not cached, so that the next caller opens the file again instead
        // of failing on this handle for the rest of the run.
        qDebug("Can't open existing database: %s", qUtf8Printable(connection->errorMessage()));
        return connection;
    }
    connectionCache.emplace(key, connection);
    return connection;
}

OcrScreenshotDatabase::Connection OcrScreenshotDatabase::readDatabase(const QString &month) const
{
    if (!isMonthText(month)) {
        qDebug("Not a month: %s", qUtf8Printable(month));
        return {};
    }
    {
        const std::lock_guard<std::mutex> lock(connectionMutex);
        const auto cached = connectionCache.find(month.toStdString());
        if (cached != connectionCache.end())
            return cached->second;
    }
    const QString path = monthFilePath(month);
    if (!QFileInfo::exists(path)) {
        qDebug("Database file does not exist: %s", qUtf8Printable(path));
        return {};
    }
    // Without the create flag: a delete-all may remove the file between the
    // test above and the open, and a reader must not bring it back empty.
    Connection connection = openDatabase(month, false);
    return connection->isOpen() ? connection : Connection();
}

QList<QFileInfo> OcrScreenshotDatabase::getDatabaseFileInfo() const
{
    QList<QFileInfo> files;
    const QFileInfoList entries =
        QDir(databaseDir).entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (isMonthFileName(entry.fileName()))
            files.append(entry);
    }
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.fileName() > b.fileName();
    });
    return files;
}

QVector<QString> OcrScreenshotDatabase::getDatabasesInTimeRange(long start, long end)
{
    QDateTime from = QDateTime::fromSecsSinceEpoch(start);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(end);
    qDebug() << "Deleting time range: " << from << to;

    // The range includes its end, so the month holding the end second is
    // touched even when that second is the month's very first.
    QVector<QString> months;
    while (from <= to) {
        months.append(from.toString(MONTH_FORMAT));
        const QDate day = from.date();
        from = QDate(day.year(), day.month(), 1).addMonths(1).startOfDay();
    }
    qDebug() << "Related databases: " << months;
    return months;
}

void OcrScreenshotDatabase::reopenCurrentMonthIfClosed()
{
    // A month file that failed to open is tried again by the next write.
    if (!currentConnection->isOpen())
        openCurrentMonth(false);
}

void OcrScreenshotDatabase::switchCurrentMonth(const QString &month)
{
    // Going back (the clock was set back) continues in the month's file when
    // it is there; any other month is opened as a new one.
    const bool earlierOnFile = month < currentMonth && QFileInfo::exists(monthFilePath(month));
    currentMonth = month;
    openCurrentMonth(!earlierOnFile);
}

bool OcrScreenshotDatabase::saveScreenshotData(ScreenShotData data, QString *failure)
{
    const QString month = monthOfTime(data.realTime);
    // A time outside the years 0000 to 9999 would make a file ("10000-01.db",
    // "-0003-01.db") that no reader lists: its rows could never be found.
    if (!isMonthText(month)) {
        qWarning("Frame not indexed, its time %lld is outside the years 0000 to 9999: %s",
                 static_cast<long long>(data.realTime), qUtf8Printable(data.videoName));
        if (failure)
            *failure = QStringLiteral("the frame's time is outside the years 0000 to 9999");
        return false;
    }
    if (month != currentMonth)
        switchCurrentMonth(month);
    else
        reopenCurrentMonthIfClosed();

    SqliteStatement statement;
    if (!statement.prepare(currentConnection,
                           "INSERT OR IGNORE INTO screenshots (video_name, ocr_text, frame_index_of_video, "
                           "frame_index_of_day, real_time, desktop_file_path) VALUES (?, ?, ?, ?, ?, ?);")) {
        qDebug("Error preparing statement: %s", qUtf8Printable(statement.errorMessage()));
        if (failure)
            *failure = monthFilePath(month) + QStringLiteral(": ") + statement.errorMessage();
        return false;
    }
    statement.bindText(1, data.videoName);
    statement.bindText(2, data.ocrText);
    statement.bindInt(3, static_cast<int>(data.frameIndexOfVideo));
    statement.bindInt(4, static_cast<int>(data.frameIndexOfDay));
    statement.bindInt64(5, data.realTime);
    statement.bindText(6, data.desktopFilePath);
    const int step = statement.step();
    if (step != SQLITE_DONE) {
        qDebug("Error executing statement: %s", qUtf8Printable(statement.errorMessage()));
        if (failure)
            *failure = monthFilePath(month) + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errstr(step));
        return false;
    }
    return true;
}

bool OcrScreenshotDatabase::updateScreenshotOCRText(ScreenShotData data)
{
    // OCR answers arrive late: the last frames of a month are often answered
    // after the next month's first insert, and their rows stay where they were.
    const QString month = monthOfTime(data.realTime);
    Connection connection;
    if (month == currentMonth) {
        reopenCurrentMonthIfClosed();
        connection = currentConnection;
    } else {
        connection = readDatabase(month);
    }
    if (!connection) { // only readDatabase gives none
        qDebug("Database not initialized!");
        return false;
    }

    SqliteStatement statement;
    if (!statement.prepare(connection,
                           "UPDATE screenshots SET ocr_text = ? WHERE video_name = ? AND "
                           "frame_index_of_video = ? AND real_time = ?;")) {
        qDebug("Error preparing update statement: %s", qUtf8Printable(statement.errorMessage()));
        return false;
    }
    statement.bindText(1, data.ocrText);
    statement.bindText(2, data.videoName);
    statement.bindInt(3, static_cast<int>(data.frameIndexOfVideo));
    statement.bindInt64(4, data.realTime);
    if (statement.step() != SQLITE_DONE) {
        qDebug("Error executing update statement: %s", qUtf8Printable(statement.errorMessage()));
        return false;
    }
    return true;
}

QVector<ScreenShotData> OcrScreenshotDatabase::getOcrScreenshotData(const SearchQuery &query) const
{
    QVector<ScreenShotData> result;
    if (query.count == 0)
        qWarning("request 0 result, will actually return all available data");

    const bool byKeyword = !query.keyword.isEmpty();
    const bool byTime = query.endTime != 0;
    const bool limited = query.count != 0;
    QByteArray sql = "SELECT * FROM screenshots";
    if (byKeyword)
        sql += " WHERE ocr_text LIKE ?";
    if (byTime)
        sql += byKeyword ? " AND real_time >= ? AND real_time <= ?" : " WHERE real_time >= ? AND real_time <= ?";
    sql += " ORDER BY real_time DESC, id DESC";
    if (limited)
        sql += " LIMIT ?";
    const QString pattern = QLatin1Char('%') + query.keyword + QLatin1Char('%');

    for (const QFileInfo &file : getDatabaseFileInfo()) {
        const QString month = file.fileName().left(7);
        const Connection connection = readDatabase(month);
        if (!connection) {
            qDebug("Open database failed: %s", qUtf8Printable(month));
            continue;
        }
        qDebug("Searching ocr database: %s", qUtf8Printable(month));

        // A file that is no database or lacks the table is passed over; the
        // older months are still searched.
        SqliteStatement statement;
        if (!statement.prepare(connection, sql.constData())) {
            qDebug("Error preparing statement: %s", qUtf8Printable(statement.errorMessage()));
            continue;
        }
        int parameter = 1;
        if (byKeyword)
            statement.bindText(parameter++, pattern);
        if (byTime) {
            statement.bindInt64(parameter++, query.startTime);
            statement.bindInt64(parameter++, query.endTime);
        }
        if (limited)
            statement.bindInt64(parameter++, qint64(query.count) - result.size());

        int step;
        while ((step = statement.step()) == SQLITE_ROW) {
            ScreenShotData data = recordFromRow(statement);
            data.date = dateOfTime(data.realTime);
            result.append(data);
            if (limited && uint(result.size()) >= query.count)
                return result;
        }
        statement.reportFailedRead(step);
    }
    return result;
}

bool OcrScreenshotDatabase::prepareDayQuery(const QString &text, const char *sql, int boundsAt,
                                            SqliteStatement &statement, QtMsgType level) const
{
    const auto report = [level](const QByteArray &message) {
        if (level == QtWarningMsg)
            qWarning("%s", message.constData());
        else
            qDebug("%s", message.constData());
    };
    const Connection connection = readDatabase(text.left(7));
    qint64 first = 0;
    qint64 last = 0;
    if (!connection || !dayBounds(text, &first, &last)) {
        report("Database not initialized!");
        return false;
    }
    if (!statement.prepare(connection, sql)) {
        report("Error preparing statement: " + statement.errorMessage().toUtf8());
        return false;
    }
    statement.bindInt64(boundsAt, first);
    statement.bindInt64(boundsAt + 1, last);
    return true;
}

ScreenShotData OcrScreenshotDatabase::getScreenShotDataOfVideo(const QString &videoName,
                                                               quint32 frameIndexOfVideo) const
{
    ScreenShotData hit;
    hit.videoName = videoName;
    hit.frameIndexOfVideo = frameIndexOfVideo;
    return getScreenShotDataOfVideos({hit}).constFirst();
}

QVector<ScreenShotData> OcrScreenshotDatabase::getScreenShotDataOfVideos(const QVector<ScreenShotData> &hits) const
{
    const QVector<RowAnswer> answers = lookUpRows(hits, OnFailure::RetryAndReport);
    QVector<ScreenShotData> rows(hits.size());
    for (int i = 0; i < answers.size(); ++i)
        rows[i] = answers.at(i).row;
    return rows;
}

QVector<OcrScreenshotDatabase::RowAnswer>
OcrScreenshotDatabase::lookUpScreenShotRows(const QVector<ScreenShotData> &frames) const
{
    return lookUpRows(frames, OnFailure::GiveUpOnMonth);
}

QString OcrScreenshotDatabase::unreadableReason(const QString &month) const
{
    // A name that begins with no month cannot have a row in any file.
    if (!isMonthText(month))
        return QString();
    struct stat info;
    if (::stat(QFile::encodeName(monthFilePath(month)).constData(), &info) == 0)
        return QStringLiteral("the file cannot be opened");
    // Only a file known not to be there holds no row: a folder that cannot
    // be searched says nothing about it.
    const int error = errno;
    return error == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

QVector<OcrScreenshotDatabase::RowAnswer> OcrScreenshotDatabase::lookUpRows(const QVector<ScreenShotData> &hits,
                                                                          OnFailure onFailure) const
{
    // Segment names begin with their day ("yyyy-MM-dd_hh-mm-ss.mp4"). Hits
    // come best first, not by day, so each month's statement and each day's
    // bounds are kept for the whole call.
    struct Bounds
    {
        bool valid = false;
        qint64 first = 0;
        qint64 last = 0;
    };
    QHash<QString, std::shared_ptr<SqliteStatement>> statements;
    QHash<QString, QString> failedMonths;
    QHash<QString, Bounds> days;
    QVector<RowAnswer> answers(hits.size());
    for (int i = 0; i < hits.size(); ++i) {
        const QString &videoName = hits.at(i).videoName;
        const QString month = videoName.left(7);
        RowAnswer &answer = answers[i];
        const auto fail = [&](const QString &reason) {
            answer.kind = RowAnswer::Kind::Unanswered;
            answer.failure = monthFilePath(month) + QStringLiteral(": ") + reason;
            if (onFailure == OnFailure::GiveUpOnMonth)
                failedMonths.insert(month, answer.failure);
        };
        const auto failed = failedMonths.constFind(month);
        if (failed != failedMonths.constEnd()) {
            answer.kind = RowAnswer::Kind::Unanswered;
            answer.failure = failed.value();
            continue;
        }
        std::shared_ptr<SqliteStatement> statement = statements.value(month);
        // A month with a statement has its connection cached: reading it
        // again would only give the same handle back.
        const Connection connection = statement ? Connection() : readDatabase(month);

        const QString day = videoName.left(10);
        auto bounds = days.constFind(day);
        if (bounds == days.constEnd()) {
            Bounds found;
            found.valid = dayBounds(day, &found.first, &found.last);
            bounds = days.insert(day, found);
        }
        if ((!statement && !connection) || !bounds->valid) {
            qDebug("Database not initialized!");
            const QString reason = bounds->valid ? unreadableReason(month) : QString();
            if (!reason.isEmpty())
                fail(reason);
            continue;
        }
        if (!statement) {
            auto prepared = std::make_shared<SqliteStatement>();
            if (!prepared->prepare(connection,
                                   "SELECT * FROM screenshots WHERE real_time >= ? AND real_time <= ? AND "
                                   "video_name = ? AND frame_index_of_video = ?")) {
                qDebug("Error preparing statement: %s", qUtf8Printable(prepared->errorMessage()));
                fail(QStringLiteral("%1 (%2)").arg(prepared->errorMessage()).arg(prepared->prepareResult()));
                continue;
            }
            statement = prepared;
            statements.insert(month, prepared);
        }
        statement->bindInt64(1, bounds->first);
        statement->bindInt64(2, bounds->last);
        statement->bindText(3, videoName);
        statement->bindInt(4, static_cast<int>(hits.at(i).frameIndexOfVideo));
        const int step = statement->step();
        if (step == SQLITE_ROW) {
            answer.kind = RowAnswer::Kind::Found;
            answer.row = recordFromRow(*statement);
            answer.row.date = dateOfTime(answer.row.realTime);
        } else if (step != SQLITE_DONE) {
            fail(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(step))).arg(step));
            if (onFailure == OnFailure::RetryAndReport)
                statement->reportFailedRead(step);
        }
        statement->reset();
    }
    return answers;
}

ScreenShotData OcrScreenshotDatabase::getScreenShotDataOfDay(const QString &day, quint32 frameIndexOfDay) const
{
    ScreenShotData result;
    SqliteStatement statement;
    if (!prepareDayQuery(day,
                         "SELECT * FROM screenshots WHERE frame_index_of_day = ? AND real_time >= ? AND "
                         "real_time <= ? ORDER BY id LIMIT 1",
                         2, statement, QtDebugMsg))
        return result;
    statement.bindInt(1, static_cast<int>(frameIndexOfDay));
    const int step = statement.step();
    if (step == SQLITE_ROW)
        result = recordFromRow(statement);
    statement.reportFailedRead(step);
    return result;
}

OcrScreenshotDatabase::DayTally OcrScreenshotDatabase::tallyDay(const QString &day,
                                                               const QVector<ScreenShotData> &excluded) const
{
    DayTally tally;
    const QString month = day.left(7);
    qint64 first = 0;
    qint64 last = 0;
    if (!dayBounds(day, &first, &last)) {
        tally.failure = QStringLiteral("not a day: ") + day;
        return tally;
    }
    const auto fail = [&](const QString &reason) {
        tally.failure = monthFilePath(month) + QStringLiteral(": ") + reason;
        return tally;
    };
    const Connection connection = readDatabase(month);
    if (!connection) {
        const QString reason = unreadableReason(month);
        if (!reason.isEmpty())
            return fail(reason);
        tally.answered = true;
        return tally;
    }
    SqliteStatement statement;
    if (!statement.prepare(connection,
                           "SELECT frame_index_of_day, desktop_file_path, video_name, frame_index_of_video FROM "
                           "screenshots WHERE real_time >= ? AND real_time <= ? ORDER BY id"))
        return fail(statement.errorMessage());
    statement.bindInt64(1, first);
    statement.bindInt64(2, last);
    QSet<QPair<QString, uint>> left;
    for (const ScreenShotData &frame : excluded)
        left.insert({frame.videoName, frame.frameIndexOfVideo});
    int step;
    while ((step = statement.step()) == SQLITE_ROW) {
        if (!left.isEmpty() && left.contains({statement.columnText(2), static_cast<uint>(statement.columnInt(3))}))
            continue;
        tally.highestFrameIndexOfDay =
            std::max(tally.highestFrameIndexOfDay, static_cast<quint32>(std::max(0, statement.columnInt(0))));
        const QString application = statement.columnText(1);
        if (!application.isEmpty())
            tally.lastApplication = application;
    }
    if (step != SQLITE_DONE)
        return fail(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(step))).arg(step));
    tally.answered = true;
    return tally;
}

QList<ActiveAppInfo> OcrScreenshotDatabase::getAppListOfDay(const QString &day)
{
    QList<ActiveAppInfo> runs;
    SqliteStatement statement;
    if (!prepareDayQuery(day, "SELECT desktop_file_path FROM screenshots WHERE real_time >= ? AND real_time <= ? ORDER BY id",
                         1, statement, QtDebugMsg))
        return runs;

    // A frame without a path never makes a run of its own: it is counted
    // into the run that follows it.
    QString current;
    int count = 0;
    int step;
    while ((step = statement.step()) == SQLITE_ROW) {
        const QString path = statement.columnText(0);
        if (current.isEmpty()) {
            current = path;
            ++count;
        } else if (path == current) {
            ++count;
        } else {
            runs.append({current, count});
            current = path;
            count = 1;
        }
    }
    statement.reportFailedRead(step);
    if (!current.isEmpty())
        runs.append({current, count});
    return runs;
}

quint32 OcrScreenshotDatabase::getFrameNumOfDay(const QString &day)
{
    SqliteStatement statement;
    if (!prepareDayQuery(day,
                         "SELECT frame_index_of_day FROM screenshots WHERE real_time >= ? AND "
                         "real_time <= ? ORDER BY real_time DESC",
                         1, statement, QtWarningMsg))
        return 0;
    const int step = statement.step();
    statement.reportFailedRead(step);
    return step == SQLITE_ROW ? static_cast<quint32>(statement.columnInt(0)) : 0;
}

qint64 OcrScreenshotDatabase::getLastScreenshotRealTime()
{
    const QList<QFileInfo> files = getDatabaseFileInfo();
    if (files.isEmpty()) {
        qWarning("No database file found");
        return 0;
    }
    // The newest month's file is still empty right after the first start in
    // a new month; the clock check then needs the last frame before it.
    for (const QFileInfo &file : files) {
        const QString month = file.fileName().left(7);
        const Connection connection = readDatabase(month);
        if (!connection) {
            qWarning("Failed to read database %s", qUtf8Printable(month));
            continue;
        }
        SqliteStatement statement;
        if (!statement.prepare(connection, "SELECT real_time FROM screenshots ORDER BY id DESC LIMIT 1;")) {
            qWarning("Error preparing statement: %s", qUtf8Printable(statement.errorMessage()));
            continue;
        }
        const int step = statement.step();
        if (step == SQLITE_ROW)
            return statement.columnInt64(0);
        statement.reportFailedRead(step);
    }
    qWarning("Error retrieving last screenshot real time");
    return 0;
}

bool OcrScreenshotDatabase::deleteOcrDatabase(long start, long end)
{
    if (start == 0)
        return deleteAllDatabase();

    bool ok = true;
    for (const QString &month : getDatabasesInTimeRange(start, end)) {
        const Connection connection = readDatabase(month);
        if (!connection)
            continue;
        SqliteStatement statement;
        if (!statement.prepare(connection, "DELETE FROM screenshots WHERE real_time >= ? AND real_time <= ?;")) {
            qDebug("Error preparing statement: %s", qUtf8Printable(statement.errorMessage()));
            ok = false;
            continue;
        }
        statement.bindInt64(1, start);
        statement.bindInt64(2, end);
        if (statement.step() != SQLITE_DONE) {
            qDebug("Error executing statement: %s", qUtf8Printable(statement.errorMessage()));
            ok = false;
        }
    }
    return ok;
}

bool OcrScreenshotDatabase::deleteScreenshotRows(const QVector<ScreenShotData> &frames)
{
    // A row lies in the file of its frame's month; each month's rows go in
    // one transaction.
    QHash<QString, QVector<const ScreenShotData *>> months;
    for (const ScreenShotData &frame : frames)
        months[monthOfTime(frame.realTime)].append(&frame);
    bool ok = true;
    for (auto month = months.cbegin(); month != months.cend(); ++month) {
        const Connection connection = readDatabase(month.key());
        if (!connection)
            continue;
        QString error;
        if (!executeSql(connection->db, "BEGIN;", &error)) {
            qDebug("Error executing statement: %s", qUtf8Printable(error));
            ok = false;
            continue;
        }
        bool monthOk = true;
        {
            SqliteStatement statement;
            monthOk = statement.prepare(connection,
                                        "DELETE FROM screenshots WHERE video_name = ? AND frame_index_of_video = ? "
                                        "AND real_time = ?;");
            if (!monthOk)
                qDebug("Error preparing statement: %s", qUtf8Printable(statement.errorMessage()));
            for (const ScreenShotData *frame : month.value()) {
                if (!monthOk)
                    break;
                statement.bindText(1, frame->videoName);
                statement.bindInt(2, static_cast<int>(frame->frameIndexOfVideo));
                statement.bindInt64(3, frame->realTime);
                monthOk = statement.step() == SQLITE_DONE;
                if (!monthOk)
                    qDebug("Error executing statement: %s", qUtf8Printable(statement.errorMessage()));
                statement.reset();
            }
        }
        if (!executeSql(connection->db, monthOk ? "COMMIT;" : "ROLLBACK;", &error)) {
            qDebug("Error executing statement: %s", qUtf8Printable(error));
            executeSql(connection->db, "ROLLBACK;", &error);
            monthOk = false;
        }
        ok = ok && monthOk;
    }
    return ok;
}

bool OcrScreenshotDatabase::deleteAllDatabase()
{
    // Searches still holding a connection finish on the file they have open.
    bool ok = true;
    for (const QFileInfo &file : getDatabaseFileInfo()) {
        if (file.isFile() && !QFile::remove(file.absoluteFilePath()))
            ok = false;
    }
    initDatabase();
    return ok;
}
