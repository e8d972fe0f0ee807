#include "aicommon.h"

#include "tessdatadir.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

bool isRegularFile(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

extern "C" bool is_ai_subsystem_inited(void)
{
    const char *forced = std::getenv("LUMENTRAC_STANDIN_AI_UNAVAILABLE");
    if (forced && *forced && std::strcmp(forced, "0") != 0)
        return false;
    const std::string dir = platformstandin::tessdataDir();
    return isRegularFile(dir + "/eng.traineddata") && isRegularFile(dir + "/chi_sim.traineddata");
}
