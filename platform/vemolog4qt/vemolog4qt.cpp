#include "vemolog4qt.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex logMutex;
int logFd = -1;

// A line is written whole or the write is retried until it is; nothing is
// dropped on short writes or interrupted calls.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "Debug";
    case QtInfoMsg: return "Info";
    case QtWarningMsg: return "Warning";
    case QtCriticalMsg: return "Critical";
    case QtFatalMsg: return "Fatal";
    }
    return "Debug";
}

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
    line += " [";
    line += levelName(type);
    line += "] ";
    // One message, one line: embedded line breaks would split a record.
    QByteArray text = message.toUtf8();
    text.replace('\n', ' ');
    line += text;
    line += '\n';

    std::lock_guard<std::mutex> lock(logMutex);
    writeAll(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size()));
    if (logFd >= 0)
        writeAll(logFd, line.constData(), static_cast<size_t>(line.size()));
    if (type == QtFatalMsg)
        abort();
}

// The log tells what the owner did; its directories are the owner's alone
// whatever the umask. Existing directories are left as they are.
void makePrivateDirectories(const QByteArray &path)
{
    for (int end = 1; end <= path.size(); ++end) {
        if (end == path.size() || path.at(end) == '/')
            ::mkdir(path.left(end).constData(), 0700);
    }
}

} // namespace

QString vemoLogFilePath(const QString &applicationId)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache + QLatin1Char('/') + applicationId + QStringLiteral("/log/") + applicationId + QStringLiteral(".log");
}

void initVemoLog4qt(const QString &applicationId)
{
    const QString path = vemoLogFilePath(applicationId);
    makePrivateDirectories(QFile::encodeName(QFileInfo(path).absolutePath()));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (logFd >= 0)
            ::close(logFd);
        logFd = fd;
    }
    qInstallMessageHandler(handler);
}
