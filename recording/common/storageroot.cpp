#include "storageroot.h"

#include <QDir>
#include <QStandardPaths>

// Provisional: no encrypted box yet; the box decision replaces this.
QString screenshotRootPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
         + QStringLiteral("/tavex-ai-lumentrac/screenshots/");
}

QString frameIndexDirectoryPath()
{
    return QDir::homePath() + QStringLiteral("/.cache/tavex-ai-lumentrac/traditional_database/");
}
