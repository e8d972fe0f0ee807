#pragma once

// Test control of the system-information stand-in; production code never
// includes this header.

// Sets the text that vdk_system_get_production_line() returns; null makes it
// return null. Pointers returned before the call are no longer valid.
void setStandInProductionLine(const char *text);

// Back to the default text, "X11".
void resetStandInProductionLine();
