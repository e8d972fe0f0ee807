#pragma once

// The recorded history holds every screen the owner saw, recognised text
// included, so it is for the owner alone: its directories are created 0700
// and its files 0600 whatever the umask, by giving the mode to the call that
// creates them (a chmod afterwards would leave a moment in which others can
// open them). History written by earlier versions, with the umask's modes,
// is tightened by a walk at start-up.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

constexpr mode_t PRIVATE_DIRECTORY_MODE = 0700;
constexpr mode_t PRIVATE_FILE_MODE = 0600;

// Like QDir::mkpath: creates the directory with every missing parent, each
// new one 0700; directories that exist already are left as they are (the
// box's own directory keeps what its tool gave it). True when the directory
// exists afterwards.
bool makePrivatePath(const QString &path);

// Opens path for writing (flags as for open(2), O_CREAT added), creating it
// 0600. An existing file loses its group and other access before anything
// is written through the descriptor. -1 on failure, with errno set.
int openPrivateFile(const QString &path, int flags);

// For writers that open by name (FFmpeg, SQLite): makes sure that path is a
// private file before they open it. A file created here is empty, which
// both take for a new file; an existing one keeps its contents.
bool createPrivateFile(const QString &path);

struct PrivateTreeWalk
{
    qint64 entries = 0;   // files, directories and links seen below the root, the root included
    qint64 tightened = 0; // of them, the ones that had group or other access
    qint64 reported = 0;  // log lines: entries left as they were, directories not walked
};

// Takes group and other access away from root and from every directory and
// regular file below it, in one pass. No symbolic link is followed, not even
// a root that is one: a link may lead out of the history, and nothing outside
// it is changed. A missing root is no error. An entry that cannot be opened
// (its owner's own modes, no descriptor left) is changed by name; one that
// keeps its access all the same, and a directory whose entries cannot be
// reached, is named in the log with the reason, once.
PrivateTreeWalk tightenPrivateTree(const QString &root);

// The directories that hold this run's history and what earlier runs left:
// the program's directories in the cache location (screenshots, frame index,
// log, and history of runs without the box), and with the box, the history
// directories inside it (not the box's own directory).
QStringList privateHistoryRoots(bool boxMounted);

// The start-up walk over privateHistoryRoots() of this run's box decision.
void tightenPrivateHistory();
