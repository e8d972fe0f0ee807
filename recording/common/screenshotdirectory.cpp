#include "cholders.h"

#include "screenshotdirectory.h"

#include "dataencryptor.h"
#include "storageroot.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString monthFormat = QStringLiteral("yyyy-MM");
const QString dayFormat = QStringLiteral("yyyy-MM-dd");

// Only names the store itself writes count; a stray directory ("backup",
// "2024-13") must not hide the real newest month or day.
bool hasDateForm(const QString &name, const QString &format)
{
    return name.size() == format.size() && QDate::fromString(name, format).isValid();
}

// The subdirectories of parent named by a date of the format, ascending.
QStringList datedSubdirectories(const QString &parent, const QString &format)
{
    QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString &name) { return !hasDateForm(name, format); }),
                names.end());
    return names;
}

QString greatestDatedSubdirectory(const QString &parent, const QString &format)
{
    const QStringList names = datedSubdirectories(parent, format);
    return names.isEmpty() ? QString() : names.last();
}

} // namespace

ScreenshotDirectory::ScreenshotDirectory(const DataEncryptor *encryptor)
    : m_encryptor(encryptor)
{
}

bool ScreenshotDirectory::hasEncryption() const
{
    return m_encryptor->isSafeDirectoryMounted();
}

QString ScreenshotDirectory::rootPath() const
{
    return screenshotRootPath(hasEncryption());
}

QString ScreenshotDirectory::getScreenshotDirByDate(const QDate &date) const
{
    return rootPath() + date.toString(monthFormat) + QLatin1Char('/') + date.toString(dayFormat);
}

QString ScreenshotDirectory::getVideoStorageDir() const
{
    return getScreenshotDirByDate(QDate::currentDate());
}

qint64 ScreenshotDirectory::getScreenshotsStorageSize() const
{
    return getDirectorySize(rootPath());
}

QString ScreenshotDirectory::findLatestFolder(const QString &root)
{
    if (!QFileInfo::exists(root)) {
        qWarning().noquote() << "screenshots directory does not exist:" << root;
        return QString();
    }
    const QString month = greatestDatedSubdirectory(root, monthFormat);
    if (month.isEmpty()) {
        qWarning() << "No month folders found.";
        return QString();
    }
    const QString monthPath = QDir(root).filePath(month);
    const QString day = greatestDatedSubdirectory(monthPath, dayFormat);
    if (day.isEmpty()) {
        qWarning() << "No date folders found in the latest month.";
        return QString();
    }
    return QDir(monthPath).absoluteFilePath(day);
}

QStringList ScreenshotDirectory::dayDirectories(const QString &root)
{
    QStringList days;
    const QDir rootDir(root);
    for (const QString &month : datedSubdirectories(root, monthFormat)) {
        const QString monthPath = rootDir.absoluteFilePath(month);
        for (const QString &day : datedSubdirectories(monthPath, dayFormat)) {
            // A day filed under another month is not where the store looks
            // for it, so it could never be deleted by its name.
            if (day.startsWith(month))
                days.append(QDir(monthPath).absoluteFilePath(day));
        }
    }
    return days;
}

// Walks with an explicit list of directories instead of recursion and never
// enters a link below the root, so a link loop cannot run away. Hidden
// entries are not part of the store and are not counted.
qint64 ScreenshotDirectory::getDirectorySize(const QString &dir)
{
    const QByteArray rootPath = QFile::encodeName(dir);
    struct stat rootInfo;
    if (::stat(rootPath.constData(), &rootInfo) != 0) {
        qWarning().noquote() << "Directory does not exist:" << dir;
        return 0;
    }
    if (!S_ISDIR(rootInfo.st_mode))
        return 0;

    qint64 total = 0;
    std::vector<QByteArray> pending{rootPath};
    while (!pending.empty()) {
        const QByteArray path = std::move(pending.back());
        pending.pop_back();
        DirHandle handle(::opendir(path.constData()));
        if (!handle)
            continue;
        const int dirFd = ::dirfd(handle.get());
        while (const dirent *entry = ::readdir(handle.get())) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat info;
            if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                pending.push_back(path + '/' + entry->d_name);
            else if (S_ISREG(info.st_mode))
                total += info.st_size;
        }
    }
    return total;
}
