#include "lokrdclient.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

LokrdClient::LokrdClient(std::string toolPath, std::chrono::milliseconds timeout)
    : m_toolPath(std::move(toolPath)), m_timeout(timeout)
{
}

bool LokrdClient::isLokrdInstalled() const
{
    struct stat info;
    return ::stat(m_toolPath.c_str(), &info) == 0;
}

bool LokrdClient::executeCommand(const std::vector<std::string> &args) const
{
    if (!isLokrdInstalled())
        return false;
    QStringList arguments;
    for (const std::string &arg : args)
        arguments << QString::fromStdString(arg);

    // The tool runs during start-up on the main thread; its output goes where
    // ours goes, so a chatty tool cannot block on a full pipe.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString program = QString::fromStdString(m_toolPath);
    QDeadlineTimer deadline(m_timeout.count());
    process.start(program, arguments);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        qWarning().noquote() << "box tool could not be started:" << program << process.errorString();
        return false;
    }
    if (!process.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
        qWarning().noquote() << "box tool did not finish in time, stopped:" << program << arguments.join(QLatin1Char(' '));
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool LokrdClient::getBoxInfo(const std::string &name) const
{
    return executeCommand({"-i", name});
}

bool LokrdClient::createBox(const std::string &name, const std::string &) const
{
    return executeCommand({"-c", name});
}

bool LokrdClient::upgradeBox() const
{
    return executeCommand({"--upgrade"});
}

bool LokrdClient::mountBox(const std::string &name, const std::string &) const
{
    return executeCommand({"-m", name});
}

bool LokrdClient::umountBox(const std::string &name) const
{
    return executeCommand({"-t", name});
}
