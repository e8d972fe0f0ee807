#pragma once

// Paths, newest day and size of the screenshot store: one "yyyy-MM" directory
// per month below the root, one "yyyy-MM-dd" directory per day below that,
// holding the day's segments and the PNG recovery files of the segment being
// recorded.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class DataEncryptor;
class QDate;

class ScreenshotDirectory
{
public:
    // encryptor decides the root (a seam for tests; the capture engine passes
    // the process-wide instance).
    explicit ScreenshotDirectory(const DataEncryptor *encryptor);

    // The screenshot root of the box decision, ending with "/".
    QString rootPath() const;
    // Root + "yyyy-MM" + "/" + "yyyy-MM-dd" of the date; nothing is created.
    QString getScreenshotDirByDate(const QDate &date) const;
    bool hasEncryption() const;
    // The day directory of today.
    QString getVideoStorageDir() const;
    // Bytes below the screenshot root.
    qint64 getScreenshotsStorageSize() const;

    // Absolute path of the greatest day directory in the greatest month
    // directory below root, or a null string (with a warning).
    static QString findLatestFolder(const QString &root);
    // Absolute paths of the day directories below root, oldest first: only
    // "yyyy-MM-dd" days inside their own "yyyy-MM" month count.
    static QStringList dayDirectories(const QString &root);
    // Bytes of the regular files below dir, the directory itself followed
    // when it is a link, no link below it; 0 (with a warning) when missing.
    static qint64 getDirectorySize(const QString &dir);

private:
    const DataEncryptor *m_encryptor;
};
