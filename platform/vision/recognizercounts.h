#pragma once

namespace visionstandin {

// What the Tesseract models of one kind (one language, or all of a pool's
// languages at once) of one recogniser pool cost: instances holding such a
// model now; loads and releases since the pool started; and the CPU and
// wall time of all those loads.
struct RecognizerCounts
{
    int holding = 0;
    int loads = 0;
    int releases = 0;
    double loadCpuSeconds = 0;
    double loadWallSeconds = 0;
};

} // namespace visionstandin
