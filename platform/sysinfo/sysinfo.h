#pragma once

// Stand-in for the desktop's system-information library.

#ifdef __cplusplus
extern "C" {
#endif

// The production line of this system as UTF-8 text, or null when it is not
// known. The text lies in the library's static storage; callers copy it and
// never free it.
const char *vdk_system_get_production_line(void);

#ifdef __cplusplus
}
#endif
