#include "localhttpserver.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

QByteArray reason(int status)
{
    return status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
}

} // namespace

QByteArray modelAnswer(const QByteArray &modelResponse)
{
    QJsonObject root;
    root.insert(QStringLiteral("modelResponse"), QString::fromUtf8(modelResponse));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer()
{
    if (m_wakePipe[1] >= 0) {
        const char byte = 'x';
        (void)::write(m_wakePipe[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_listenFd, m_wakePipe[0], m_wakePipe[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool LocalHttpServer::start()
{
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return false;
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 8) != 0)
        return false;
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread(&LocalHttpServer::run, this);
    return true;
}

void LocalHttpServer::setAnswer(const QByteArray &body, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_body = body;
    m_status = status;
}

void LocalHttpServer::setNeverAnswer(bool never)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_neverAnswer = never;
}

void LocalHttpServer::setBodyDelivery(BodyDelivery delivery)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delivery = delivery;
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

quint16 LocalHttpServer::unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// False when the server is being stopped.
bool LocalHttpServer::waitReadable(int fd, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (fds[1].revents & POLLIN))
            return false;
        return true;
    }
}

void LocalHttpServer::run()
{
    while (waitReadable(m_listenFd, -1)) {
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        serve(client);
        ::close(client);
    }
}

void LocalHttpServer::serve(int client)
{
    QByteArray data;
    Request request;
    int headerEnd = -1;
    qsizetype contentLength = 0;
    bool continued = false;
    for (;;) {
        if (headerEnd >= 0 && data.size() - (headerEnd + 4) >= contentLength)
            break;
        if (!waitReadable(client, 10000))
            return;
        char buffer[65536];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        data.append(buffer, static_cast<int>(n));
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                continue;
            const QList<QByteArray> lines = data.left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            contentLength = request.headers.value("content-length").toLongLong();
        }
        if (!continued && request.headers.value("expect").toLower() == "100-continue") {
            continued = true;
            writeAll(client, "HTTP/1.1 100 Continue\r\n\r\n");
        }
    }
    request.body = data.mid(headerEnd + 4, contentLength);

    QByteArray body;
    int status;
    bool never;
    BodyDelivery delivery;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.append(request);
        body = m_body;
        status = m_status;
        never = m_neverAnswer;
        delivery = m_delivery;
    }
    if (never) {
        // Until the client gives up (or the server stops).
        char buffer[256];
        while (waitReadable(client, -1) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        return;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    response += "Content-Type: application/json\r\nConnection: close\r\n";
    if (delivery == BodyDelivery::Endless) {
        // The start of an answer whose text never closes.
        response += "\r\n";
        const QByteArray opening = "{\"modelResponse\": \"";
        if (!writeAll(client, response + opening))
            return;
        m_bodyBytesSent += opening.size();
        const QByteArray chunk(64 * 1024, 'a');
        pollfd wake = {m_wakePipe[0], POLLIN, 0};
        while (::poll(&wake, 1, 0) == 0 && writeAll(client, chunk))
            m_bodyBytesSent += chunk.size();
        return;
    }
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    const QByteArray sent = delivery == BodyDelivery::CutShort ? body.left(body.size() / 2) : body;
    if (writeAll(client, response + sent))
        m_bodyBytesSent += sent.size();
}
