#include "bandcache.h"

#include <cstring>

namespace visionstandin::detail {

namespace {

constexpr uint64_t kPrime1 = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kPrime2 = 0xc2b2ae3d27d4eb4full;

uint64_t rotate(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

uint64_t finish(uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ull;
    value ^= value >> 33;
    return value;
}

} // namespace

void BandKeyHasher::add(const uint8_t *data, size_t size)
{
    m_size += size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        m_first = rotate(m_first ^ (word * kPrime2), 31) * kPrime1;
        m_second = rotate(m_second + (word * kPrime1), 27) * kPrime2 + 0x52dce729;
    }
    if (i < size) {
        uint64_t word = 0;
        std::memcpy(&word, data + i, size - i);
        m_first = rotate(m_first ^ (word * kPrime2), 31) * kPrime1;
        m_second = rotate(m_second + (word * kPrime1), 27) * kPrime2 + 0x52dce729;
    }
}

BandKey BandKeyHasher::key() const
{
    return {finish(m_first ^ m_size), finish(m_second + rotate(m_size, 17))};
}

BandCache::BandCache(size_t budgetBytes)
    : m_budget(budgetBytes)
{
}

size_t BandCache::bytesOf(const Entry &entry)
{
    // The entry, its list node and its slot in the index, and its lines.
    size_t bytes = sizeof(Entry) + 4 * sizeof(void *) + sizeof(std::pair<BandKey, void *>) + 2 * sizeof(void *);
    for (const RecognisedLine &line : entry.lines)
        bytes += sizeof(RecognisedLine) + line.text.capacity();
    return bytes;
}

const std::vector<RecognisedLine> *BandCache::find(const BandKey &key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, found->second);
    return &found->second->lines;
}

void BandCache::insert(const BandKey &key, std::vector<RecognisedLine> lines)
{
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        m_bytes -= found->second->bytes;
        m_recent.erase(found->second);
        m_entries.erase(found);
    }
    m_recent.push_front({key, std::move(lines), 0});
    m_recent.front().bytes = bytesOf(m_recent.front());
    m_bytes += m_recent.front().bytes;
    m_entries.emplace(key, m_recent.begin());
    while (m_bytes > m_budget && m_recent.size() > 1) {
        m_bytes -= m_recent.back().bytes;
        m_entries.erase(m_recent.back().key);
        m_recent.pop_back();
    }
}

} // namespace visionstandin::detail
