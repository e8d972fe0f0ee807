#include "cholders.h"

#include "privatestorage.h"

#include "dataencryptor.h"
#include "storageroot.h"
#include "uniquefd.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr mode_t OTHERS_ACCESS = S_IRWXG | S_IRWXO;

// Group and other access taken away through the open descriptor, so that
// the file changed is the one opened, whatever its name leads to by now.
bool tightenDescriptor(int fd, const struct stat &info)
{
    if ((info.st_mode & OTHERS_ACCESS) == 0)
        return false;
    return ::fchmod(fd, info.st_mode & 07777 & ~OTHERS_ACCESS) == 0;
}

} // namespace

bool makePrivatePath(const QString &path)
{
    const QByteArray target = QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath()));
    struct stat info;
    if (::stat(target.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // From the top down: mkdir gives each missing directory its mode, and
    // one that exists answers EEXIST and is left alone.
    for (int end = 1; end <= target.size(); ++end) {
        if (end < target.size() && target.at(end) != '/')
            continue;
        const QByteArray prefix = target.left(end);
        if (::mkdir(prefix.constData(), PRIVATE_DIRECTORY_MODE) != 0 && errno != EEXIST)
            return false;
    }
    return ::stat(target.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

int openPrivateFile(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CREAT | O_CLOEXEC, PRIVATE_FILE_MODE);
    if (fd < 0)
        return -1;
    // A file left by an earlier version carries the umask's mode; it is made
    // private before it gets the new contents.
    struct stat info;
    if (::fstat(fd, &info) == 0 && (info.st_mode & OTHERS_ACCESS) && !tightenDescriptor(fd, info))
        qWarning().noquote() << "Cannot make the file private:" << path;
    return fd;
}

bool createPrivateFile(const QString &path)
{
    const UniqueFd fd(openPrivateFile(path, O_WRONLY));
    return fd.isValid();
}

// Depth first with one open directory per level, each entered through its
// parent's descriptor with O_NOFOLLOW, so that no name is looked up again
// from the root and a link swapped in on the way is refused, not followed.
PrivateTreeWalk tightenPrivateTree(const QString &root)
{
    PrivateTreeWalk walk;
    std::vector<DirHandle> open;
    const auto enter = [&](int fd) {
        UniqueFd directory(fd);
        struct stat info;
        if (::fstat(directory.get(), &info) != 0)
            return;
        ++walk.entries;
        if (tightenDescriptor(directory.get(), info))
            ++walk.tightened;
        DIR *listing = ::fdopendir(directory.get());
        if (listing) {
            directory.release();
            open.emplace_back(listing);
        }
    };

    const int rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (rootFd < 0) {
        if (errno != ENOENT)
            qWarning().noquote() << "History not made private, not a directory of its own:" << root;
        return walk;
    }
    enter(rootFd);

    while (!open.empty()) {
        DIR *listing = open.back().get();
        const dirent *entry = ::readdir(listing);
        if (!entry) {
            open.pop_back();
            continue;
        }
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const int parentFd = ::dirfd(listing);
        struct stat info;
        if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                enter(fd);
            continue;
        }
        ++walk.entries;
        if (!S_ISREG(info.st_mode) || (info.st_mode & OTHERS_ACCESS) == 0)
            continue;
        // Non-blocking, so that a FIFO swapped in cannot stall the start.
        const UniqueFd file(::openat(parentFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        if (file.isValid() && ::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode)
            && tightenDescriptor(file.get(), opened))
            ++walk.tightened;
    }
    return walk;
}

QStringList privateHistoryRoots(bool boxMounted)
{
    QStringList roots;
    const auto add = [&roots](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        if (!roots.contains(clean))
            roots.append(clean);
    };
    // The parents of the unboxed stores are the program's own directories;
    // the box's directory belongs to its tool, so inside it only the stores
    // are walked.
    add(QFileInfo(QDir::cleanPath(screenshotRootPath(false))).path());
    add(QFileInfo(QDir::cleanPath(frameIndexDirectoryPath(false))).path());
    if (boxMounted) {
        add(screenshotRootPath(true));
        add(frameIndexDirectoryPath(true));
    }
    return roots;
}

void tightenPrivateHistory()
{
    for (const QString &root : privateHistoryRoots(DataEncryptor::getInstance()->isSafeDirectoryMounted())) {
        const PrivateTreeWalk walk = tightenPrivateTree(root);
        if (walk.tightened > 0)
            qDebug().noquote() << "Made older history private:" << walk.tightened << "of" << walk.entries
                               << "entries below" << root;
    }
}
