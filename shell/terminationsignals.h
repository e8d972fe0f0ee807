#pragma once

#include "uniquefd.h"

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the event loop.
// The handler only writes the signal number into a pipe; the main thread
// reads it, logs "Interrupt signal ( N ) received." and calls
// QCoreApplication::exit(0), which ends every running event loop, a modal
// dialog's included. One object at a time; it must live on the main thread.
class TerminationSignalForwarder : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignalForwarder(QObject *parent = nullptr);
    // Puts back the signal dispositions that were in place before install().
    ~TerminationSignalForwarder() override;

    // Creates the pipe and installs signalHandler for SIGTERM, SIGINT and
    // SIGHUP, in this order. False, with a warning, when the pipe or a
    // handler cannot be set up.
    bool install();

private:
    void readSignals();
    void restoreHandlers();

    UniqueFd m_readEnd;
    UniqueFd m_writeEnd;
    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};

// The handler installed for the termination signals; async-signal-safe.
void signalHandler(int signum);
