#include "sqliteholders.h"

#include "privatestorage.h"

#include <QDebug>

#include <iterator>
#include <memory>

namespace {

thread_local LockWaitBudget *innermostBudget = nullptr;

// SQLite's own busy timeout, step by step, with the thread's budget asked
// before each sleep.
int waitForLock(void *, int attempt)
{
    static const int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int steps = int(std::size(delays));
    int waited = 0;
    for (int i = 0; i < attempt && i < steps; ++i)
        waited += delays[i];
    if (attempt > steps)
        waited += (attempt - steps) * delays[steps - 1];
    const int delay = attempt < steps ? delays[attempt] : delays[steps - 1];
    const int sleep = LockWaitBudget::take(qMin(delay, SQLite3Connection::BUSY_TIMEOUT_MS - waited));
    if (sleep <= 0)
        return 0;
    sqlite3_sleep(sleep);
    return 1;
}

} // namespace

LockWaitBudget::LockWaitBudget(int milliseconds) : m_left(qMax(0, milliseconds)), m_outer(innermostBudget)
{
    if (m_outer)
        m_left = qMin(m_left, m_outer->m_left);
    innermostBudget = this;
}

LockWaitBudget::~LockWaitBudget()
{
    innermostBudget = m_outer;
}

int LockWaitBudget::take(int wanted)
{
    int granted = qMax(0, wanted);
    for (const LockWaitBudget *budget = innermostBudget; budget; budget = budget->m_outer)
        granted = qMin(granted, budget->m_left);
    for (LockWaitBudget *budget = innermostBudget; budget; budget = budget->m_outer)
        budget->m_left -= granted;
    return granted;
}

SQLite3Connection::SQLite3Connection(const QByteArray &path, bool create) : path(path)
{
    // SQLite creates a database with the umask's mode and gives its journal
    // the database's mode, so a private database keeps its journal private.
    // A reader opens existing files only and makes none.
    if (create)
        createPrivateFile(QString::fromUtf8(path));
    // The full-mutex flag keeps the connection in serialized mode whatever
    // the library's default: the main thread inserts on the connection that a
    // search worker may be reading at the same moment.
    const int result = sqlite3_open_v2(path.constData(), &db,
                                       SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX,
                                       nullptr);
    opened = result == SQLITE_OK;
    // Another program reading the file (a second connection, a shell, a
    // backup) holds its lock for a moment; a write gives it that moment
    // instead of failing at once and losing the frame's row.
    if (opened)
        sqlite3_busy_handler(db, &waitForLock, nullptr);
}

SQLite3Connection::~SQLite3Connection()
{
    sqlite3_close(db);
}

QString SQLite3Connection::errorMessage() const
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

void SQLite3Connection::reportFailedRead(int code)
{
    if (failedReadReported.exchange(true))
        return;
    // The code's own text: the connection's last message may already be
    // another thread's.
    qWarning("Cannot read the frame index %s: %s (%d)", path.constData(), sqlite3_errstr(code), code);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::prepare(const std::shared_ptr<SQLite3Connection> &connection, const char *sql)
{
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_connection = connection;
    m_prepareResult = sqlite3_prepare_v2(connection->db, sql, -1, &m_statement, nullptr);
    return m_prepareResult == SQLITE_OK && m_statement;
}

QString SqliteStatement::errorMessage() const
{
    return m_connection ? m_connection->errorMessage() : QString();
}

void SqliteStatement::bindText(int index, const QString &text)
{
    sqlite3_bind_text(m_statement, index, text.toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

void SqliteStatement::bindInt(int index, int value)
{
    sqlite3_bind_int(m_statement, index, value);
}

void SqliteStatement::bindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

int SqliteStatement::step()
{
    return sqlite3_step(m_statement);
}

void SqliteStatement::reportFailedRead(int code) const
{
    if (code != SQLITE_ROW && code != SQLITE_DONE && m_connection)
        m_connection->reportFailedRead(code);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

QString SqliteStatement::columnText(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return text ? QString::fromUtf8(text) : QString();
}

int SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool executeSql(sqlite3 *db, const char *sql, QString *error)
{
    char *message = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, &sqlite3_free);
    if (result == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(owned ? owned.get() : sqlite3_errstr(result));
    return false;
}
