#pragma once

// Stand-in for the desktop's encrypted-box library.

#ifdef __cplusplus
extern "C" {
#endif

// Non-zero when the system supports encrypted boxes. The stand-in answers 0
// unless LOKRADM_BOX_ENABLED is set to a non-zero number in the environment
// (see lokradm_testcontrol.h).
int box_enabled(void);

#ifdef __cplusplus
}
#endif
