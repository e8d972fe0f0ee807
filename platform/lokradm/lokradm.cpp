#include "lokradm.h"

#include <cstdlib>

int box_enabled(void)
{
    const char *value = std::getenv("LOKRADM_BOX_ENABLED");
    return value && std::atoi(value) != 0 ? 1 : 0;
}
