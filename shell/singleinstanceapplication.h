#pragma once

#include "uniquefd.h"

#include <QApplication>
#include <QString>

class QLocalServer;
class QLocalSocket;

// A QApplication that runs once per user and program path. The first
// instance holds an flock() on a lock file and listens on a local socket,
// both in the user's runtime directory; a later start finds the lock taken
// and hands its message over through the socket. The kernel drops the lock
// when a process dies, so a crashed instance never blocks the next start.
class SingleInstanceApplication : public QApplication
{
    Q_OBJECT

public:
    // The GUI is always enabled: the program has no console mode, and the
    // flag only keeps the form of the constructor that callers use.
    SingleInstanceApplication(int &argc, char **argv, bool guiEnabled = true);
    ~SingleInstanceApplication() override;

    // True while another instance holds the guard. When no instance holds it,
    // this one takes it and starts listening for messages.
    bool isRunning();

    // Hands the message to the running instance and waits for its receipt,
    // at most timeout milliseconds. False when no other instance runs or it
    // did not confirm in time.
    bool sendMessage(const QString &message, int timeout = 5000);

    // The directory of the lock file and the socket: XDG_RUNTIME_DIR when it
    // is a private directory of this user, else a private directory of our
    // own in the temporary directory. Empty when neither can be had.
    static QString guardDirectory();

Q_SIGNALS:
    void messageReceived(const QString &message);

private:
    enum class GuardState { Unknown, Primary, HeldByOther, Unavailable };

    void takeGuard();
    void startServer();
    void readMessage(QLocalSocket *socket);

    QString m_lockPath;
    QString m_socketPath;
    GuardState m_state = GuardState::Unknown;
    UniqueFd m_lock;
    QLocalServer *m_server = nullptr;
};
