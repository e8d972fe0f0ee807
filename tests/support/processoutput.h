#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

// Waits until a program's standard error, gathered into *seen, holds the
// text; false when the program ended or the time ran out first.
inline bool waitForOutput(QProcess &process, const QByteArray &text, int timeoutMs, QByteArray *seen)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (seen->contains(text))
            return true;
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(100);
        *seen += process.readAllStandardError();
    }
    *seen += process.readAllStandardError();
    return seen->contains(text);
}
