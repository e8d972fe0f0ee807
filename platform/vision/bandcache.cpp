#include "bandcache.h"

namespace visionstandin::detail {

const std::vector<RecognisedLine> *BandCache::find(const std::string &pixels)
{
    const auto found = m_entries.find(pixels);
    if (found == m_entries.end())
        return nullptr;
    found->second.lastFrame = m_frame;
    return &found->second.lines;
}

void BandCache::insert(std::string pixels, std::vector<RecognisedLine> lines)
{
    m_entries[std::move(pixels)] = {std::move(lines), m_frame};
}

void BandCache::endFrame()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.lastFrame + 1 < m_frame)
            it = m_entries.erase(it);
        else
            ++it;
    }
    ++m_frame;
}

} // namespace visionstandin::detail
