#pragma once

// Where the stand-ins find Tesseract's language data. The check for the AI
// subsystem and the recognition itself must look in the same folder, or the
// subsystem would report data that recognition then cannot load.

#include <cstdlib>
#include <string>

namespace platformstandin {

// TESSDATA_PREFIX when set, else the folder found when the stand-ins were built.
inline std::string tessdataDir()
{
    if (const char *prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    return LUMENTRAC_TESSDATA_DIR;
}

} // namespace platformstandin
