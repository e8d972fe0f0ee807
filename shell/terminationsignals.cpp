#include "terminationsignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> forwardedSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe as the handler sees it; -1 while none is set up.
volatile sig_atomic_t signalWriteFd = -1;

struct sigaction previousActions[forwardedSignals.size()];

} // namespace

void signalHandler(int signum)
{
    // Only write(2) here; errno is kept because the interrupted code may be
    // about to read it.
    const int savedErrno = errno;
    const int fd = signalWriteFd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signum);
        // When the pipe is full a signal is already waiting to be handled.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

TerminationSignalForwarder::TerminationSignalForwarder(QObject *parent) : QObject(parent) {}

TerminationSignalForwarder::~TerminationSignalForwarder()
{
    restoreHandlers();
}

bool TerminationSignalForwarder::install()
{
    if (m_installed)
        return true;
    if (signalWriteFd >= 0) {
        qWarning("termination signals: another forwarder is installed");
        return false;
    }
    int fds[2];
    // Close-on-exec, so programs started from here do not inherit the pipe;
    // non-blocking, so the handler never waits on a full pipe.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        qWarning("termination signals: pipe2 failed: %s", std::strerror(errno));
        return false;
    }
    m_readEnd.reset(fds[0]);
    m_writeEnd.reset(fds[1]);
    m_notifier = new QSocketNotifier(m_readEnd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalForwarder::readSignals);
    signalWriteFd = m_writeEnd.get();
    m_installed = true;

    struct sigaction action = {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < forwardedSignals.size(); ++i) {
        if (::sigaction(forwardedSignals[i], &action, &previousActions[i]) != 0) {
            qWarning("termination signals: sigaction(%d) failed: %s", forwardedSignals[i], std::strerror(errno));
            restoreHandlers();
            return false;
        }
    }
    return true;
}

void TerminationSignalForwarder::readSignals()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t count = ::read(m_readEnd.get(), numbers, sizeof numbers);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            qDebug() << "Interrupt signal (" << int(numbers[i]) << ") received.";
        QCoreApplication::exit(0);
    }
}

void TerminationSignalForwarder::restoreHandlers()
{
    if (!m_installed)
        return;
    // Handlers that were replaced get their old disposition back before the
    // pipe closes, so no handler writes into a closed descriptor.
    for (std::size_t i = 0; i < forwardedSignals.size(); ++i) {
        struct sigaction current = {};
        if (::sigaction(forwardedSignals[i], nullptr, &current) == 0 && current.sa_handler == signalHandler)
            ::sigaction(forwardedSignals[i], &previousActions[i], nullptr);
    }
    signalWriteFd = -1;
    delete m_notifier;
    m_notifier = nullptr;
    m_readEnd.reset();
    m_writeEnd.reset();
    m_installed = false;
}
