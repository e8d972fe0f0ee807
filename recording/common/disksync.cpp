#include "disksync.h"

#include "uniquefd.h"

#include <QDebug>
#include <QFile>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<SyncObserver> syncObserver{nullptr};

bool reportSync(bool synced, const QString &path)
{
    if (!synced) {
        qDebug() << "Could not force to disk:" << path;
        return false;
    }
    if (const SyncObserver observer = syncObserver.load())
        observer(path);
    return true;
}

} // namespace

void setSyncObserverForTesting(SyncObserver observer)
{
    syncObserver = observer;
}

bool syncFileToDisk(const QString &path)
{
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return reportSync(fd.isValid() && ::fdatasync(fd.get()) == 0, path);
}

bool syncFileDataToDisk(int fd, const QString &path)
{
    return reportSync(::fdatasync(fd) == 0, path);
}

bool syncDirectoryToDisk(const QString &directory)
{
    const UniqueFd fd(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return reportSync(fd.isValid() && ::fsync(fd.get()) == 0, directory);
}
