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
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr mode_t OTHERS_ACCESS = S_IRWXG | S_IRWXO;

// Without group and other access. A directory also keeps (or gets) its
// owner's read and search access: without them the walk could not list it
// or reach what is below it, and the history below would stay as it is.
mode_t privateModeOf(const struct stat &info)
{
    const mode_t mode = info.st_mode & 07777 & ~OTHERS_ACCESS;
    return S_ISDIR(info.st_mode) ? mode | S_IRUSR | S_IXUSR : mode;
}

enum class ModeChange { None, Tightened, Failed };

ModeChange changeOf(bool changed, const struct stat &info)
{
    if (!changed)
        return ModeChange::Failed;
    return (info.st_mode & OTHERS_ACCESS) ? ModeChange::Tightened : ModeChange::None;
}

// The private mode set through the open descriptor, so that the file
// changed is the one opened, whatever its name leads to by now.
ModeChange tightenDescriptor(int fd, const struct stat &info)
{
    if (privateModeOf(info) == (info.st_mode & 07777))
        return ModeChange::None;
    return changeOf(::fchmod(fd, privateModeOf(info)) == 0, info);
}

// For an entry the walk could not open, its owner's own modes refusing it (a
// file 0266, a directory 0377): the private mode set by name, relative to
// the descriptor of the directory it was listed in and without following a
// link, so that it is the entry listed that changes. Failed, with errno
// set, when the mode cannot be changed.
ModeChange tightenRefusedEntry(int parentFd, const char *name, const struct stat &info)
{
    return changeOf(::fchmodat(parentFd, name, privateModeOf(info), AT_SYMLINK_NOFOLLOW) == 0, info);
}

// Gone by now, or made a link since it was listed: nothing of the history
// is left open there.
bool vanishedOrLink(int error)
{
    return error == ENOENT || error == ELOOP || error == ENOTDIR;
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
    if (::fstat(fd, &info) == 0 && tightenDescriptor(fd, info) == ModeChange::Failed)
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
// An entry whose mode cannot be changed (another user's, a read-only file
// system) is logged with its path: it may stay open to others.
PrivateTreeWalk tightenPrivateTree(const QString &root)
{
    PrivateTreeWalk walk;
    std::vector<DirHandle> open;
    std::vector<QString> openPaths;
    // The path is put together only for the log line: most walks change
    // nothing and log nothing.
    const auto count = [&walk](ModeChange change, const QString &directory, const char *name = nullptr) {
        if (change == ModeChange::Tightened)
            ++walk.tightened;
        else if (change == ModeChange::Failed && !vanishedOrLink(errno))
            qWarning().noquote() << "History entry not made private:"
                                 << (name ? directory + QLatin1Char('/') + QFile::decodeName(name) : directory)
                                 << ::strerror(errno);
    };
    const auto enter = [&](int fd, const QString &path) {
        UniqueFd directory(fd);
        struct stat info;
        if (::fstat(directory.get(), &info) != 0)
            return;
        ++walk.entries;
        count(tightenDescriptor(directory.get(), info), path);
        DIR *listing = ::fdopendir(directory.get());
        if (listing) {
            directory.release();
            open.emplace_back(listing);
            openPaths.push_back(path);
        }
    };
    // A directory its owner may not open (0377) is given its private mode by
    // name first, which lets the walk open it and go on below it.
    const auto openDirectory = [&](int parentFd, const char *name, const struct stat &info, const QString &path) {
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != EACCES)
            return fd;
        const ModeChange change = tightenRefusedEntry(parentFd, name, info);
        count(change, path);
        if (change == ModeChange::Failed)
            return -1;
        return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };

    const QByteArray rootName = QFile::encodeName(root);
    struct stat rootInfo;
    int rootFd = -1;
    errno = ENOTDIR;
    if (::fstatat(AT_FDCWD, rootName.constData(), &rootInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(rootInfo.st_mode))
        rootFd = openDirectory(AT_FDCWD, rootName.constData(), rootInfo, root);
    if (rootFd < 0) {
        if (errno != ENOENT)
            qWarning().noquote() << "History not made private, not a directory of its own:" << root;
        return walk;
    }
    enter(rootFd, root);

    while (!open.empty()) {
        DIR *listing = open.back().get();
        const dirent *entry = ::readdir(listing);
        if (!entry) {
            open.pop_back();
            openPaths.pop_back();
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
            const QString path = openPaths.back() + QLatin1Char('/') + QFile::decodeName(name);
            const int fd = openDirectory(parentFd, name, info, path);
            if (fd >= 0)
                enter(fd, path);
            continue;
        }
        ++walk.entries;
        if (!S_ISREG(info.st_mode) || (info.st_mode & OTHERS_ACCESS) == 0)
            continue;
        // Non-blocking, so that a FIFO swapped in cannot stall the start.
        const UniqueFd file(::openat(parentFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.isValid()) {
            struct stat opened;
            if (::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode))
                count(tightenDescriptor(file.get(), opened), openPaths.back(), name);
        } else if (errno == EACCES) {
            // A file its owner may not read (0266): changed by name instead.
            count(tightenRefusedEntry(parentFd, name, info), openPaths.back(), name);
        }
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
