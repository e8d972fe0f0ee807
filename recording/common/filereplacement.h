#pragma once

#include <QString>

// Puts a file written beside its target in the target's place, so that after
// a power cut the target's name holds either what it held before or all of
// the new file. The new file's data reach the disk before the rename: the
// rename alone may reach it first and leave an empty or short file. Its
// directory follows after the rename: without that the old file can come
// back. Every writer that replaces state by a rename goes through here.
class FileReplacement
{
public:
    enum class Outcome {
        NotReplaced, // the target is as it was: the data could not be synced or the rename failed
        Unsynced,    // in place, but its directory could not be forced to the disk
        Durable,     // in place, and so it stays
    };

    FileReplacement(const QString &written, const QString &target);

    // Forces the written file's data to the disk now, for a caller that must
    // know they are there before it goes on; commit() does it otherwise.
    // The data are synced once.
    bool syncWritten();
    // Renames the written file over the target and syncs the directory.
    Outcome commit();

private:
    const QString m_written;
    const QString m_target;
    bool m_synced = false;
};

// Syncs, renames and syncs the directory in one go.
FileReplacement::Outcome replaceFile(const QString &written, const QString &target);
