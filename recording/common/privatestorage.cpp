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

// The process or the system has no descriptor left to give.
bool outOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// For an entry the walk could not open (its owner's own modes refuse it, a
// file 0266 or a directory 0377, or the descriptors ran out): the private
// mode set by name, relative to the descriptor of the directory it was
// listed in, so that it is the entry listed that changes. glibc refuses a
// link there only through a descriptor of its own; with none left, the name
// is changed as it stands where no one but the walk's user can have put a
// link in its place since it was listed: in a directory that is theirs and
// private. Failed, with errno set, when the mode cannot be changed.
ModeChange tightenByName(int parentFd, const char *name, const struct stat &info, bool parentOwnersOnly)
{
    const mode_t mode = privateModeOf(info);
    if (mode == (info.st_mode & 07777))
        return ModeChange::None;
    if (::fchmodat(parentFd, name, mode, AT_SYMLINK_NOFOLLOW) == 0)
        return changeOf(true, info);
    if (!outOfDescriptors(errno) || !parentOwnersOnly)
        return ModeChange::Failed;
    return changeOf(::fchmodat(parentFd, name, mode, 0) == 0, info);
}

// Gone by now, or made a link since it was listed: nothing of the history
// is left open there.
bool vanishedOrLink(int error)
{
    return error == ENOENT || error == ELOOP || error == ENOTDIR;
}

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

const char NOT_PRIVATE[] = "History entry not made private:";
const char NOT_WALKED[] = "History folder not walked:";

// Depth first with one open directory per level, each entered through its
// parent's descriptor with O_NOFOLLOW, so that no name is looked up again
// from the root and a link swapped in on the way is refused, not followed.
// A directory met when the descriptors have run out is made private by
// name, which closes what is below it to others, and walked once the levels
// above it are closed: reached again from the root one level at a time, it
// costs two descriptors. An entry whose mode cannot be changed (another
// user's, a read-only file system) and a directory that cannot be walked
// are logged once, with the path and the reason.
class PrivateTreeWalker
{
public:
    explicit PrivateTreeWalker(const QString &root)
        : m_root(root)
        , m_rootName(QFile::encodeName(root))
    {
    }

    PrivateTreeWalk run();

private:
    // The names that lead from the root to a directory, in order.
    using Route = std::vector<QByteArray>;
    struct Level
    {
        DirHandle listing;
        QString path;
        Route route;
        // No one but the walk's user can change its entries.
        bool ownersOnly;
    };
    struct Deferred
    {
        QString path;
        Route route;
    };

    void listNext();
    void visitDirectory(int parentFd, bool parentOwnersOnly, const char *name, const struct stat &info,
                        const QString &path, Route route);
    void visitFile(const Level &level, const char *name, const struct stat &info);
    void enter(UniqueFd directory, const QString &path, Route route);
    void enterDeferred(const Deferred &deferred);
    // The path of a file is put together only for the log line: most walks
    // change nothing and log nothing.
    void note(ModeChange change, int error, const QString &directory, const char *name = nullptr);
    void report(const char *what, const QString &path, int error);

    const QString m_root;
    const QByteArray m_rootName;
    PrivateTreeWalk m_walk;
    std::vector<Level> m_open;
    std::vector<Deferred> m_deferred;
};

PrivateTreeWalk PrivateTreeWalker::run()
{
    struct stat info;
    const bool found = ::fstatat(AT_FDCWD, m_rootName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
        if (found || errno != ENOENT)
            qWarning().noquote() << "History not made private, not a directory of its own:" << m_root;
        return m_walk;
    }
    ++m_walk.entries;
    visitDirectory(AT_FDCWD, false, m_rootName.constData(), info, m_root, {});
    for (;;) {
        while (!m_open.empty())
            listNext();
        if (m_deferred.empty())
            return m_walk;
        const Deferred next = std::move(m_deferred.back());
        m_deferred.pop_back();
        enterDeferred(next);
    }
}

void PrivateTreeWalker::listNext()
{
    Level &level = m_open.back();
    const dirent *entry = ::readdir(level.listing.get());
    if (!entry) {
        m_open.pop_back();
        return;
    }
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        return;
    const int parentFd = ::dirfd(level.listing.get());
    struct stat info;
    if (::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        note(ModeChange::Failed, errno, level.path, name);
        return;
    }
    ++m_walk.entries;
    if (!S_ISDIR(info.st_mode)) {
        visitFile(level, name, info);
        return;
    }
    Route route = level.route;
    route.emplace_back(name);
    // Entering it adds a level: `level` is not used past this.
    visitDirectory(parentFd, level.ownersOnly, name, info, level.path + QLatin1Char('/') + QFile::decodeName(name),
                   std::move(route));
}

void PrivateTreeWalker::visitDirectory(int parentFd, bool parentOwnersOnly, const char *name,
                                       const struct stat &info, const QString &path, Route route)
{
    UniqueFd directory(::openat(parentFd, name, DIRECTORY_FLAGS));
    if (!directory.isValid()) {
        const int openError = errno;
        if (vanishedOrLink(openError))
            return;
        // By name first: that lets its owner open a directory 0377, and
        // closes what is below it to others whether or not it is walked now.
        const ModeChange change = tightenByName(parentFd, name, info, parentOwnersOnly);
        note(change, errno, path);
        if (change == ModeChange::Failed)
            return;
        int error = openError;
        if (!outOfDescriptors(openError)) {
            directory.reset(::openat(parentFd, name, DIRECTORY_FLAGS));
            error = errno;
        }
        if (!directory.isValid()) {
            if (outOfDescriptors(error))
                m_deferred.push_back({path, std::move(route)});
            else if (!vanishedOrLink(error))
                report(NOT_WALKED, path, error);
            return;
        }
    }
    enter(std::move(directory), path, std::move(route));
}

void PrivateTreeWalker::visitFile(const Level &level, const char *name, const struct stat &info)
{
    if (!S_ISREG(info.st_mode) || (info.st_mode & OTHERS_ACCESS) == 0)
        return;
    const int parentFd = ::dirfd(level.listing.get());
    // Non-blocking, so that a FIFO swapped in cannot stall the start.
    const UniqueFd file(::openat(parentFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.isValid()) {
        struct stat opened;
        if (::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode)) {
            const ModeChange change = tightenDescriptor(file.get(), opened);
            note(change, errno, level.path, name);
        }
        return;
    }
    if (vanishedOrLink(errno))
        return;
    // Its owner may not read it (0266), or no descriptor is left.
    const ModeChange change = tightenByName(parentFd, name, info, level.ownersOnly);
    note(change, errno, level.path, name);
}

void PrivateTreeWalker::enter(UniqueFd directory, const QString &path, Route route)
{
    struct stat info;
    if (::fstat(directory.get(), &info) != 0) {
        report(NOT_WALKED, path, errno);
        return;
    }
    const ModeChange change = tightenDescriptor(directory.get(), info);
    note(change, errno, path);
    DIR *listing = ::fdopendir(directory.get());
    if (!listing) {
        if (change != ModeChange::Failed)
            report(NOT_WALKED, path, errno);
        return;
    }
    directory.release();
    const bool ownersOnly = change != ModeChange::Failed && info.st_uid == ::geteuid();
    m_open.push_back({DirHandle(listing), path, std::move(route), ownersOnly});
}

void PrivateTreeWalker::enterDeferred(const Deferred &deferred)
{
    UniqueFd directory(::openat(AT_FDCWD, m_rootName.constData(), DIRECTORY_FLAGS));
    int error = errno;
    for (const QByteArray &name : deferred.route) {
        if (!directory.isValid())
            break;
        UniqueFd below(::openat(directory.get(), name.constData(), DIRECTORY_FLAGS));
        error = errno;
        directory = std::move(below);
    }
    if (directory.isValid())
        enter(std::move(directory), deferred.path, deferred.route);
    else if (!vanishedOrLink(error))
        report(NOT_WALKED, deferred.path, error);
}

void PrivateTreeWalker::note(ModeChange change, int error, const QString &directory, const char *name)
{
    if (change == ModeChange::Tightened)
        ++m_walk.tightened;
    else if (change == ModeChange::Failed && !vanishedOrLink(error))
        report(NOT_PRIVATE, name ? directory + QLatin1Char('/') + QFile::decodeName(name) : directory, error);
}

void PrivateTreeWalker::report(const char *what, const QString &path, int error)
{
    ++m_walk.reported;
    qWarning().noquote() << what << path << ::strerror(error);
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

PrivateTreeWalk tightenPrivateTree(const QString &root)
{
    return PrivateTreeWalker(root).run();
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
