#pragma once

// Stand-in for the desktop's AI common library.

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the desktop's AI services are installed and initialised: here,
// whether the OCR data of the vision stand-in ("eng" and "chi_sim") is
// installed. The environment setting LUMENTRAC_STANDIN_AI_UNAVAILABLE=1
// forces false.
bool is_ai_subsystem_inited(void);

#ifdef __cplusplus
}
#endif
