#pragma once

// Test control of the encrypted-box stand-in; production code never
// includes this header.

#include <QString>

namespace LokradmTestControl {

// What box_enabled() answers from now on in this process (and in children
// started afterwards, which inherit the environment).
void setBoxEnabled(bool enabled);

// Path of the box-tool stand-in in the build tree. The tool appends one line
// per run to the file named by LOKRD_STANDIN_LOG (its arguments joined by
// blanks) and then exits with the status configured for the option:
// LOKRD_STANDIN_EXIT_INFO ("-i"), _CREATE ("-c"), _UPGRADE ("--upgrade"),
// _MOUNT ("-m"), _UMOUNT ("-t"), 0 by default. With LOKRD_STANDIN_HANG it
// instead hangs for that many seconds (until killed). After a successful
// "--upgrade" it creates the directory LOKRD_STANDIN_UPGRADE_MKDIR when that
// is set.
QString toolPath();

}
