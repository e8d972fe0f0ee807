#include "singleinstanceapplication.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A message on the socket: its length as a big-endian 32-bit number, then
// that many bytes of UTF-8. The receiver answers with the receipt.
constexpr int lengthFieldSize = 4;
// Messages are a command-line argument or a program path; anything longer
// is not from a start of this program.
constexpr quint32 maxMessageBytes = 1 << 20;
const QByteArray receipt = QByteArrayLiteral("ok");
constexpr int connectRetryMs = 50;

bool isPrivateDirectory(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString guardBaseName()
{
    // Every copy of the program at one path is one program; another build
    // elsewhere may run beside it. Kept short: a socket path has at most
    // 107 bytes.
    const QByteArray pathHash = QCryptographicHash::hash(QFile::encodeName(QCoreApplication::applicationFilePath()),
                                                         QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(12);
    return QStringLiteral("lumentrac-%1-%2").arg(QString::fromLatin1(pathHash)).arg(::geteuid());
}

} // namespace

SingleInstanceApplication::SingleInstanceApplication(int &argc, char **argv, bool guiEnabled)
    : QApplication(argc, argv)
{
    Q_UNUSED(guiEnabled)
    const QString directory = guardDirectory();
    if (directory.isEmpty()) {
        qWarning("single instance: no private runtime directory, running without the guard");
        m_state = GuardState::Unavailable;
        return;
    }
    const QString base = directory + QLatin1Char('/') + guardBaseName();
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".socket");
}

SingleInstanceApplication::~SingleInstanceApplication()
{
    // The socket goes before the lock: once the lock is free a new instance
    // may create its own socket at the same path, which ours must not remove.
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
}

QString SingleInstanceApplication::guardDirectory()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateDirectory(runtime))
        return runtime;

    const QString fallback = QDir::tempPath() + QStringLiteral("/lumentrac-runtime-%1").arg(::geteuid());
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // Someone else may have made the directory first; it is used only when
    // it is ours alone.
    return isPrivateDirectory(fallback) ? fallback : QString();
}

bool SingleInstanceApplication::isRunning()
{
    if (m_state == GuardState::Unknown || m_state == GuardState::HeldByOther)
        takeGuard();
    return m_state == GuardState::HeldByOther;
}

void SingleInstanceApplication::takeGuard()
{
    UniqueFd lock(::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.isValid()) {
        qWarning("single instance: cannot open %s: %s, running without the guard", qPrintable(m_lockPath),
                 std::strerror(errno));
        m_state = GuardState::Unavailable;
        return;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            m_state = GuardState::HeldByOther;
        } else {
            qWarning("single instance: cannot lock %s: %s, running without the guard", qPrintable(m_lockPath),
                     std::strerror(errno));
            m_state = GuardState::Unavailable;
        }
        return;
    }
    m_lock = std::move(lock);
    m_state = GuardState::Primary;
    startServer();
}

void SingleInstanceApplication::startServer()
{
    // A socket left by a crashed instance is removed only now that the lock
    // is ours, so a live instance's socket is never taken away.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        }
    });
}

void SingleInstanceApplication::readMessage(QLocalSocket *socket)
{
    // Bytes stay in the socket's buffer until the whole message is there.
    if (socket->bytesAvailable() < lengthFieldSize)
        return;
    uchar lengthField[lengthFieldSize];
    socket->peek(reinterpret_cast<char *>(lengthField), lengthFieldSize);
    const quint32 length = qFromBigEndian<quint32>(lengthField);
    if (length > maxMessageBytes) {
        qWarning("single instance: refused a message of %u bytes", length);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(lengthFieldSize) + length)
        return;
    socket->skip(lengthFieldSize);
    const QString message = QString::fromUtf8(socket->read(length));
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->write(receipt);
    socket->disconnectFromServer();
    Q_EMIT messageReceived(message);
}

bool SingleInstanceApplication::sendMessage(const QString &message, int timeout)
{
    if (!isRunning())
        return false;
    const QByteArray payload = message.toUtf8();
    if (quint32(payload.size()) > maxMessageBytes)
        return false;

    QDeadlineTimer deadline(qMax(timeout, 0));
    auto remainingMs = [&deadline] { return int(qMax<qint64>(deadline.remainingTime(), 0)); };

    // The running instance takes the lock a moment before it listens.
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(remainingMs()))
            break;
        if (deadline.hasExpired())
            return false;
        socket.abort();
        QThread::msleep(qMin(connectRetryMs, remainingMs()));
    }

    QByteArray frame(lengthFieldSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs()))
            return false;
    }
    QByteArray answer;
    while (answer.size() < receipt.size() && socket.waitForReadyRead(remainingMs()))
        answer += socket.readAll();
    return answer.startsWith(receipt);
}
