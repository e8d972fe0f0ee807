#include "storageroot.h"

#include "dataencryptor.h"

#include <QDir>
#include <QStandardPaths>

QString boxDirectoryPath()
{
    return QDir::homePath() + QStringLiteral("/.box/tavex-ai-lumentrac/");
}

QString screenshotRootPath(bool boxMounted)
{
    if (boxMounted)
        return boxDirectoryPath() + QStringLiteral("screenshots/");
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
         + QStringLiteral("/tavex-ai-lumentrac/screenshots/");
}

// Unlike the screenshot store, the frame index does not follow a cache
// directory moved by the environment: its place is fixed under the home.
QString frameIndexDirectoryPath(bool boxMounted)
{
    if (boxMounted)
        return boxDirectoryPath() + QStringLiteral("traditional_database/");
    return QDir::homePath() + QStringLiteral("/.cache/tavex-ai-lumentrac/traditional_database/");
}

QString screenshotRootPath()
{
    return screenshotRootPath(DataEncryptor::getInstance()->isSafeDirectoryMounted());
}

QString frameIndexDirectoryPath()
{
    return frameIndexDirectoryPath(DataEncryptor::getInstance()->isSafeDirectoryMounted());
}
