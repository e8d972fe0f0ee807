#pragma once

#include <QString>

// Where the recorded history lives in this run. Both follow the encrypted-box
// decision, which is taken once per run; every reader and writer of the
// history builds its paths from these.

// Root of the screenshot store (month and day directories, segments, PNG
// files), ending with "/". Evaluated on every call.
QString screenshotRootPath();

// Directory of the monthly SQLite frame index files, ending with "/".
QString frameIndexDirectoryPath();

// The same two for a given box decision.
QString screenshotRootPath(bool boxMounted);
QString frameIndexDirectoryPath(bool boxMounted);

// The directory through which the box tool exposes the program's open box,
// ending with "/".
QString boxDirectoryPath();
