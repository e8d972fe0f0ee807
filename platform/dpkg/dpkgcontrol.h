#pragma once

// Test control of the dpkg / dpkg-query stand-ins: the package list they
// answer from, the calls they recorded, and PATH set up for either the
// stand-ins or the real tools. Production code never includes this.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace DpkgStandInControl {

inline QString packageListPath()
{
    const QString chosen = qEnvironmentVariable("LUMENTRAC_STANDIN_DPKG_PACKAGES");
    if (!chosen.isEmpty())
        return chosen;
    return qEnvironmentVariable("XDG_RUNTIME_DIR", QStringLiteral("/tmp")) + QStringLiteral("/dpkg-standin.packages");
}

// Installed packages as "name version" pairs; an empty list installs none.
inline bool setInstalled(const QList<QPair<QString, QString>> &packages)
{
    QFile list(packageListPath());
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    for (const auto &package : packages)
        list.write((package.first + QLatin1Char(' ') + package.second + QLatin1Char('\n')).toUtf8());
    return true;
}

// Each call as "tool arguments...".
inline QStringList recordedCalls()
{
    QFile calls(packageListPath() + QStringLiteral(".calls"));
    if (!calls.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline void clearRecordedCalls()
{
    QFile::remove(packageListPath() + QStringLiteral(".calls"));
}

// PATH with `firstDirectories` ahead of the system's directories; with the
// stand-in directory among them the stand-ins answer, else the real tools.
inline void setPath(const QStringList &firstDirectories)
{
    QStringList path = firstDirectories;
    path << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/bin") << QStringLiteral("/bin")
         << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    qputenv("PATH", path.join(QLatin1Char(':')).toLocal8Bit());
}

inline QString standInDirectory()
{
    return QStringLiteral(LUMENTRAC_DPKG_STANDIN_DIR);
}

} // namespace DpkgStandInControl
