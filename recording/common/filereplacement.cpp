#include "filereplacement.h"

#include "disksync.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

FileReplacement::FileReplacement(const QString &written, const QString &target)
    : m_written(written)
    , m_target(target)
{
}

bool FileReplacement::syncWritten()
{
    if (!m_synced)
        m_synced = syncFileToDisk(m_written);
    return m_synced;
}

FileReplacement::Outcome FileReplacement::commit()
{
    if (!syncWritten()
        || std::rename(QFile::encodeName(m_written).constData(), QFile::encodeName(m_target).constData()) != 0)
        return Outcome::NotReplaced;
    return syncDirectoryToDisk(QFileInfo(m_target).absolutePath()) ? Outcome::Durable : Outcome::Unsynced;
}

FileReplacement::Outcome replaceFile(const QString &written, const QString &target)
{
    return FileReplacement(written, target).commit();
}
