#pragma once

// Test control of the control-center stand-in: where it records its starts
// and what it recorded. Production code never includes this.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

namespace ControlCenterStandInControl {

// LUMENTRAC_STANDIN_CONTROL_CENTER_RECORD, else a file in the test's
// runtime directory.
inline QString recordPath()
{
    const QString chosen = qEnvironmentVariable("LUMENTRAC_STANDIN_CONTROL_CENTER_RECORD");
    if (!chosen.isEmpty())
        return chosen;
    return qEnvironmentVariable("XDG_RUNTIME_DIR", QStringLiteral("/tmp")) + QStringLiteral("/vemo-control-center.record");
}

inline QStringList recordedStarts()
{
    QFile record(recordPath());
    if (!record.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Started programs run detached: waits until `count` starts are recorded.
inline QStringList waitForStarts(int count, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    QStringList starts = recordedStarts();
    while (starts.size() < count && timer.elapsed() < timeoutMs) {
        QThread::msleep(10);
        starts = recordedStarts();
    }
    return starts;
}

inline void clearRecord()
{
    QFile::remove(recordPath());
}

} // namespace ControlCenterStandInControl
