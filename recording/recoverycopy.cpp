#include "recoverycopy.h"

#include "disksync.h"
#include "fastpng.h"
#include "privatestorage.h"
#include "uniquefd.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <fcntl.h>
#include <future>

bool writeRecoveryFile(const QString &path, const QByteArray &bytes)
{
    UniqueFd fd(openPrivateFile(path, O_WRONLY | O_TRUNC));
    QFile file;
    if (!fd.isValid() || !file.open(fd.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return false;
    fd.release();
    // The frame's row is stored once this returns: after a power cut it must
    // not point to a copy whose bytes never reached the disk, nor to one
    // whose name in its folder never did.
    const bool written = file.write(bytes) == bytes.size() && file.flush()
        && syncFileDataToDisk(file.handle(), path) && syncDirectoryToDisk(QFileInfo(path).absolutePath());
    file.close();
    if (!written)
        QFile::remove(path);
    return written;
}

RecoveryCopy writeRecoveryCopy(const QImage &image, const QString &path, const std::function<void()> &meanwhile)
{
    // With both policies a thread that cannot be had makes the copy run on
    // this thread once `meanwhile` is done, instead of failing the frame.
    std::future<RecoveryCopy> copy = std::async(std::launch::async | std::launch::deferred, [image, path] {
        RecoveryCopy result;
        QString error;
        result.png = encodeFastPng(image, &error);
        if (result.png.isEmpty())
            qWarning().noquote() << "Cannot encode the recovery copy" << path << ":" << error;
        else
            result.saved = writeRecoveryFile(path, result.png);
        return result;
    });
    meanwhile();
    return copy.get();
}
