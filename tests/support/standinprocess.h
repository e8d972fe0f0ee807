#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts a stand-in service of the desktop (an executable of the build
// tree's platform-bin directory) on the test's private session bus and waits
// until it owns its bus name. The process is stopped when the object dies.
class StandInProcess
{
public:
    StandInProcess(const QString &executable, const QString &busName, const QStringList &arguments = {});
    ~StandInProcess();
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    // False when the process did not start or did not take its name in time.
    bool start(int timeoutMs = 10000);
    void stop();
    QProcess &process() { return m_process; }

    static QString path(const QString &executable);

private:
    QString m_executable;
    QString m_busName;
    QStringList m_arguments;
    QProcess m_process;
};

// Number of descriptors this process has open.
int openDescriptorCount();
