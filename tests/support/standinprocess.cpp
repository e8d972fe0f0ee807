#include "standinprocess.h"

#include "testpaths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

StandInProcess::StandInProcess(const QString &executable, const QString &busName, const QStringList &arguments)
    : m_executable(executable), m_busName(busName), m_arguments(arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
}

StandInProcess::~StandInProcess()
{
    stop();
}

QString StandInProcess::path(const QString &executable)
{
    return QStringLiteral(LUMENTRAC_STANDIN_BIN_DIR) + QLatin1Char('/') + executable;
}

bool StandInProcess::start(int timeoutMs)
{
    m_process.start(path(m_executable), m_arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The name must be this process's: the one stopped just before may
        // still hold it until the bus notices it is gone, and the new one
        // then fails to take it and exits.
        const QDBusReply<uint> owner = bus->servicePid(m_busName);
        if (owner.isValid() && qint64(owner.value()) == m_process.processId())
            return true;
        if (m_process.state() != QProcess::Running)
            return false;
        QThread::msleep(10);
    }
    return false;
}

void StandInProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}
