#pragma once

// Lines of recently recognised bands, found again by their pixels. Scrolled
// text moves a line's band to another row but keeps its pixels, so the key is
// the band's content alone; a band shifted sideways has other pixels and is
// recognised anew.

#include "recognizerpool.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace visionstandin::detail {

class BandCache
{
public:
    // The lines of a band with exactly these pixels, if one of the last two
    // frames held it; the lines are relative to the first row of the band's
    // writing.
    const std::vector<RecognisedLine> *find(const std::string &pixels);
    void insert(std::string pixels, std::vector<RecognisedLine> lines);
    // Forgets every band that neither this frame nor the one before used.
    void endFrame();

private:
    struct Entry
    {
        std::vector<RecognisedLine> lines;
        unsigned lastFrame = 0;
    };
    std::unordered_map<std::string, Entry> m_entries;
    unsigned m_frame = 0;
};

} // namespace visionstandin::detail
