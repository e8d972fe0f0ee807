#pragma once

// Permission bits as the file system holds them, for the tests of the
// history's privacy.

#include <QFile>
#include <QString>

#include <sys/stat.h>

// Permission bits (with set-id and sticky bits) of the entry itself, a link
// not followed; -1 when there is none.
inline int modeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}
