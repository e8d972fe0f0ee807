#pragma once

// How the process takes memory from the system. The recorder runs for hours
// beside the user's work and is idle between its frames: what it no longer
// holds should leave the resident set when it is freed, not stay for a
// quicker next allocation. The one exception is the capture's own working
// set, needed again at the same sizes every few seconds: its large matrices
// are recycled (MatBufferRecycler). Called first thing in main, before any
// thread starts; true when the system took both settings.
bool applyProcessMemoryPolicy();

// Blocks of this size and more (frames, the H.264 encoder's pictures and
// bitstream buffers) get mappings of their own, unmapped when freed.
constexpr int SEPARATELY_MAPPED_BYTES = 1024 * 1024;
