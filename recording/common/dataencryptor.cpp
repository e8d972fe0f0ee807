#include "dataencryptor.h"

#include "storageroot.h"

#include <lokradm.h>

#include <QDebug>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

DataEncryptor *DataEncryptor::getInstance()
{
    static DataEncryptor instance;
    return &instance;
}

DataEncryptor::DataEncryptor(LokrdClient client)
    : lokrdClient(std::move(client))
{
    if (!isSystemSupportSafeBox()) {
        qWarning() << "safebox not supported in this system. running with no encryption.";
        return;
    }
    if (!createSafeDirectory()) {
        qWarning() << "SafeBox failed to create, running without safebox";
        return;
    }
    if (!upgradeBox())
        return;
    // The tool reporting success is not enough: writing the history into a
    // missing directory would leave it unencrypted where the box is mounted
    // later on.
    const QString directory = boxDirectoryPath();
    const QByteArray encoded = QFile::encodeName(directory);
    struct stat info;
    if (::stat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(encoded.constData(), W_OK | X_OK) != 0) {
        qWarning().noquote() << "SafeBox directory is not usable, running without safebox:" << directory;
        return;
    }
    mounted = true;
}

bool DataEncryptor::isSafeDirectoryMounted() const
{
    return mounted;
}

bool DataEncryptor::isSystemSupportSafeBox() const
{
    return box_enabled() != 0;
}

bool DataEncryptor::hasSafeDirectory(const std::string &name)
{
    return lokrdClient.getBoxInfo(name);
}

bool DataEncryptor::createSafeDirectory()
{
    return hasSafeDirectory(boxName) || lokrdClient.createBox(boxName, std::string());
}

bool DataEncryptor::upgradeBox()
{
    return lokrdClient.upgradeBox();
}

bool DataEncryptor::mountSafeDirectory()
{
    return createSafeDirectory() && lokrdClient.mountBox(boxName, std::string());
}

bool DataEncryptor::umountSafeDirectory()
{
    return lokrdClient.umountBox(boxName);
}
