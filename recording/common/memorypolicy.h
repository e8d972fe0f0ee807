#pragma once

// How the process takes memory from the system. The recorder runs for hours
// beside the user's work and is idle between its frames: what it no longer
// holds should leave the resident set when it is freed, not stay for a
// quicker next allocation. Called first thing in main, before any thread
// starts; true when the system took both settings.
bool applyProcessMemoryPolicy();
