#pragma once

#include <QByteArray>

// How one screenshot is written into the caller's pipe. The defaults write
// the whole payload at once; tests split, slow down, stall or cut it.
struct WritePlan
{
    QByteArray payload;        // header and pixels, exactly as written
    int headerSplit = 0;       // > 0: the first write carries this many bytes
    int chunkSize = 0;         // > 0: later writes carry at most this many bytes
    int chunkDelayMs = 0;      // pause before every write after the first
    qint64 stallAfter = -1;    // >= 0: pause once after this many bytes...
    int stallMs = 0;           // ...for this long
    qint64 truncateAfter = -1; // >= 0: close the pipe after this many bytes
};

// Writes the plan into the descriptor from a detached thread and closes it.
// The descriptor is the writer's own duplicate.
void startScreenshotWriter(int fd, const WritePlan &plan);
