#pragma once

// Lines of recently recognised bands, found again by their pixels. Scrolled
// text moves a line's band to another row but keeps its pixels, and a window
// or page that comes back shows the pixels it showed before, so the key is
// the band's content and its place across the frame alone; a band shifted
// sideways has another key and is recognised anew.
//
// Entries are kept by a hash of those pixels, not the pixels themselves, and
// the least recently used go once the cache holds its budget of bytes: a
// few megabytes hold the lines of every band of hundreds of screens.

#include "recognizerpool.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace visionstandin::detail {

struct BandKey
{
    uint64_t first = 0;
    uint64_t second = 0;
    bool operator==(const BandKey &other) const { return first == other.first && second == other.second; }
};

// Hashes bytes into a BandKey: two independent 64-bit lanes, so that two
// different bands share a key with a chance of about 2^-128.
class BandKeyHasher
{
public:
    void add(const uint8_t *data, size_t size);
    BandKey key() const;

private:
    uint64_t m_first = 0x243f6a8885a308d3ull;
    uint64_t m_second = 0x13198a2e03707344ull;
    uint64_t m_size = 0;
};

class BandCache
{
public:
    explicit BandCache(size_t budgetBytes = kDefaultBudgetBytes);

    // The lines of a band with this key, if the cache still holds it; the
    // lines are relative to the band's top left corner. Valid until the
    // next insert.
    const std::vector<RecognisedLine> *find(const BandKey &key);
    void insert(const BandKey &key, std::vector<RecognisedLine> lines);
    size_t bytes() const { return m_bytes; }
    size_t size() const { return m_entries.size(); }

    static constexpr size_t kDefaultBudgetBytes = 4u << 20;

private:
    struct Entry
    {
        BandKey key;
        std::vector<RecognisedLine> lines;
        size_t bytes = 0;
    };
    struct KeyHash
    {
        size_t operator()(const BandKey &key) const { return static_cast<size_t>(key.first); }
    };
    static size_t bytesOf(const Entry &entry);

    const size_t m_budget;
    size_t m_bytes = 0;
    std::list<Entry> m_recent; // most recently used first
    std::unordered_map<BandKey, std::list<Entry>::iterator, KeyHash> m_entries;
};

} // namespace visionstandin::detail
