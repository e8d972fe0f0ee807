#include "sysinfo.h"
#include "sysinfocontrol.h"

#include <mutex>
#include <string>

namespace {

const char defaultProductionLine[] = "X11";

std::mutex settingMutex;
std::string productionLine = defaultProductionLine;
bool productionLineKnown = true;

} // namespace

const char *vdk_system_get_production_line(void)
{
    std::lock_guard<std::mutex> lock(settingMutex);
    return productionLineKnown ? productionLine.c_str() : nullptr;
}

void setStandInProductionLine(const char *text)
{
    std::lock_guard<std::mutex> lock(settingMutex);
    productionLineKnown = text != nullptr;
    productionLine = text ? text : "";
}

void resetStandInProductionLine()
{
    setStandInProductionLine(defaultProductionLine);
}
