#pragma once

#include <QString>

// Forcing what was written to the disk, where a power cut could otherwise
// lose history or bring deleted history back. Each returns false when the
// system could not, and names the path in a debug line.

// The data of the file at path: its bytes and the size that reaches them;
// its times are left to the system.
bool syncFileToDisk(const QString &path);
// The same for a file open as fd (path names it in messages).
bool syncFileDataToDisk(int fd, const QString &path);
// A directory's entries: what was created, renamed or removed in it.
bool syncDirectoryToDisk(const QString &directory);

// Test seam: told the path of every file and directory forced to disk, right
// after the sync, on the syncing thread; null stops it.
using SyncObserver = void (*)(const QString &path);
void setSyncObserverForTesting(SyncObserver observer);
