#pragma once

// Owners of SQLite's C handles, so that every exit path of an operation
// finalizes its statement and the last holder of a connection closes it.

#include <sqlite3.h>

#include <QString>

#include <atomic>
#include <memory>

// One open database file. Shared between the connection cache, the current
// month and every operation in progress; the file is closed when the last
// share goes.
class SQLite3Connection
{
public:
    // Opens the file at the UTF-8 path, creating it when absent unless
    // `create` is false. The handle is kept even when the open failed, so
    // its error message can be reported.
    explicit SQLite3Connection(const QByteArray &path, bool create = true);
    // How long a statement waits for another connection's lock before it
    // fails with "database is locked", unless a LockWaitBudget of its
    // thread allows less.
    static constexpr int BUSY_TIMEOUT_MS = 10000;
    ~SQLite3Connection();

    SQLite3Connection(const SQLite3Connection &) = delete;
    SQLite3Connection &operator=(const SQLite3Connection &) = delete;

    // Whether the open succeeded; a failed connection is never cached, so
    // the next caller tries again.
    bool isOpen() const { return opened; }
    QString errorMessage() const;
    // Logs the file and SQLite's error the first time a read on this
    // connection ends in an error instead of at the end of its rows: a
    // damaged file would otherwise read as an empty one, silently, on every
    // query of the timeline.
    void reportFailedRead(int code);

    // The handle sqlite3_open gave back: possibly in an error state, or null
    // when SQLite could not allocate one.
    sqlite3 *db = nullptr;

private:
    bool opened = false;
    QByteArray path;
    std::atomic<bool> failedReadReported{false};
};

// One prepared statement, finalized when the holder goes out of scope. It
// keeps a share of its connection, so the file cannot close under it.
// Parameters are numbered from 1 and columns from 0, as in SQLite.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    ~SqliteStatement();

    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // False when the statement cannot be prepared; errorMessage() then says why.
    bool prepare(const std::shared_ptr<SQLite3Connection> &connection, const char *sql);
    QString errorMessage() const;
    // The code the last prepare gave: SQLITE_OK, or why it failed.
    int prepareResult() const { return m_prepareResult; }

    void bindText(int index, const QString &text);
    void bindInt(int index, int value);
    void bindInt64(int index, qint64 value);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // For a read that stopped at `code`: anything but SQLITE_ROW and
    // SQLITE_DONE is reported through the connection, once.
    void reportFailedRead(int code) const;
    // Rewinds the statement and clears its parameters, so one preparation
    // serves many look-ups; also ends the read that an unfinished step holds.
    void reset();

    // A NULL or absent column reads as an empty text.
    QString columnText(int column) const;
    int columnInt(int column) const;
    qint64 columnInt64(int column) const;

private:
    std::shared_ptr<SQLite3Connection> m_connection;
    sqlite3_stmt *m_statement = nullptr;
    int m_prepareResult = SQLITE_OK;
};

// While it lives, the statements its thread runs on any connection wait for
// other connections' locks this long in all, not each for the busy timeout:
// a caller that must not stall (the capture on the GUI thread) fails soon
// instead, and one that asks several times (the start) waits once. Other
// threads are not affected. Budgets nest; the inner one cannot lend more
// than the outer one has left.
class LockWaitBudget
{
public:
    explicit LockWaitBudget(int milliseconds);
    ~LockWaitBudget();

    LockWaitBudget(const LockWaitBudget &) = delete;
    LockWaitBudget &operator=(const LockWaitBudget &) = delete;

    // The time a statement may still sleep for a lock, at most `wanted`;
    // what it takes is spent from every budget of the thread.
    static int take(int wanted);

private:
    int m_left;
    LockWaitBudget *m_outer;
};

// Runs SQL without parameters (the schema statements); on failure returns
// false and puts SQLite's error text into *error.
bool executeSql(sqlite3 *db, const char *sql, QString *error);
