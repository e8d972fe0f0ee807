#pragma once

// The desktop's control center program; it is also the name of its package.
inline constexpr char CONTROL_CENTER_PROGRAM[] = "vemo-control-center";

// Opens the control center on its AI subsystem page, where the user installs
// the missing subsystem. Whether it started is not reported: nothing the
// caller could do about it.
void openAiSubsystemInstallPage();
