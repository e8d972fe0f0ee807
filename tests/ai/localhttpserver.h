#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <atomic>
#include <mutex>
#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 that runs on a thread of its own (the
// client under test blocks its caller). Every request is recorded and gets
// the configured answer, or none at all.
// An answer of the multimodal service: {"modelResponse": <text>}.
QByteArray modelAnswer(const QByteArray &modelResponse);

class LocalHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    bool start();
    quint16 port() const { return m_port; }
    void setAnswer(const QByteArray &body, int status = 200);
    // Reads the request and then keeps the connection open without a word.
    void setNeverAnswer(bool never);

    enum class BodyDelivery {
        Whole,
        // A body without a length that never ends, until the client closes.
        Endless,
        // The configured body's length is announced, half of it is sent,
        // then the connection is closed.
        CutShort,
    };
    void setBodyDelivery(BodyDelivery delivery);
    // Body bytes sent on the connections served so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    QList<Request> requests() const;

    // A port on 127.0.0.1 on which nothing listens.
    static quint16 unusedPort();

private:
    void run();
    void serve(int client);
    bool waitReadable(int fd, int timeoutMs);

    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QByteArray m_body;
    int m_status = 200;
    bool m_neverAnswer = false;
    BodyDelivery m_delivery = BodyDelivery::Whole;
    std::atomic<qint64> m_bodyBytesSent{0};
    QList<Request> m_requests;
};
