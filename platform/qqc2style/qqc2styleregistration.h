#pragma once

// Registers StyleHelper and QoIcon under the module's URI (the plugin's
// registerTypes).
void registerQqc2StyleTypes(const char *uri = "org.vemo.qqc2style.private");
