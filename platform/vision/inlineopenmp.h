#pragma once

namespace visionstandin::detail {

// Whether the OpenMP parallel regions that Tesseract opens on the calling
// thread run right there, as plain calls, instead of through the OpenMP
// runtime. A recogniser reads with one thread: the runtime would still make,
// end and free a team of one for each region (Tesseract's LSTM opens one
// for each step of each layer), with a system call to wake the team's
// other threads, of which there are none.
void runOpenMpRegionsInline(bool inlined);
// Regions run inline so far, on any thread.
unsigned long openMpRegionsRunInline();

} // namespace visionstandin::detail
