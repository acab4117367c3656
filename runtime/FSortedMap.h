// FSortedMap<K, V>: a map kept as an array of (key, value) pairs sorted by key
// (K's less-than or the given ordering; for Chaine keys, unsigned byte order).
// Lookups are binary searches. Copies share storage until one of them changes.
#pragma once

#include "runtime/PTableau.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

template <typename K, typename V, typename Less = std::less<K>>
class FSortedMap {
public:
    using Pair = std::pair<K, V>;

    // The four lookup modes.
    enum _eLookup {
        eExact,         // position of the key, -1 when absent
        eFirstGreater,  // position of the first key greater than the key (Size() when none)
        ePrevious,      // position of the last key less than the key (-1 when none)
        eFindOrInsert,  // position of the key, inserted with a default value when absent
    };

    FSortedMap() = default;
    explicit FSortedMap(Less less) : less_(std::move(less)) {}

    std::size_t Size() const noexcept { return items_.Size(); }
    int GetSize() const noexcept { return items_.GetSize(); }
    bool IsEmpty() const noexcept { return items_.IsEmpty(); }
    const K& KeyAt(std::size_t i) const { return items_[i].first; }
    const V& ValueAt(std::size_t i) const { return items_[i].second; }
    V& ValueAt(std::size_t i) { return items_.ElementAt(i).second; }
    const Pair& operator[](std::size_t i) const { return items_[i]; }
    const Pair* begin() const noexcept { return items_.begin(); }
    const Pair* end() const noexcept { return items_.end(); }
    bool SharesStorageWith(const FSortedMap& other) const noexcept { return items_.SharesStorageWith(other.items_); }

    int Find(const K& key) const {
        const std::size_t pos = LowerBound(key);
        return pos < Size() && !less_(key, items_[pos].first) ? static_cast<int>(pos) : -1;
    }
    int FindFirstGreater(const K& key) const { return static_cast<int>(UpperBound(key)); }
    int FindPrevious(const K& key) const { return static_cast<int>(LowerBound(key)) - 1; }
    int FindOrInsert(const K& key) {
        const std::size_t pos = LowerBound(key);
        if (pos == Size() || less_(key, items_[pos].first)) items_.InsertAt(pos, Pair(key, V{}));
        return static_cast<int>(pos);
    }

    int Lookup(const K& key, _eLookup mode) {
        switch (mode) {
        case eExact: return Find(key);
        case eFirstGreater: return FindFirstGreater(key);
        case ePrevious: return FindPrevious(key);
        case eFindOrInsert: return FindOrInsert(key);
        }
        return -1;
    }

    bool Contains(const K& key) const { return Find(key) >= 0; }
    // Copies the value of key into value; false when absent.
    bool Lookup(const K& key, V& value) const {
        const int pos = Find(key);
        if (pos < 0) return false;
        value = items_[static_cast<std::size_t>(pos)].second;
        return true;
    }
    // The value of key, inserted with a default value when absent.
    V& operator[](const K& key) { return ValueAt(static_cast<std::size_t>(FindOrInsert(key))); }
    // Sets the value of key (inserting the key when absent); returns its position.
    int SetAt(const K& key, const V& value) {
        const int pos = FindOrInsert(key);
        ValueAt(static_cast<std::size_t>(pos)) = value;
        return pos;
    }
    bool RemoveKey(const K& key) {
        const int pos = Find(key);
        if (pos < 0) return false;
        items_.RemoveAt(static_cast<std::size_t>(pos));
        return true;
    }
    void RemoveAt(std::size_t i) { items_.RemoveAt(i); }
    void RemoveAll() { items_.RemoveAll(); }

private:
    std::size_t LowerBound(const K& key) const {
        const Pair* first = items_.begin();
        if (!first) return 0;
        return static_cast<std::size_t>(
            std::lower_bound(first, items_.end(), key,
                             [this](const Pair& p, const K& k) { return less_(p.first, k); }) -
            first);
    }
    std::size_t UpperBound(const K& key) const {
        const Pair* first = items_.begin();
        if (!first) return 0;
        return static_cast<std::size_t>(
            std::upper_bound(first, items_.end(), key,
                             [this](const K& k, const Pair& p) { return less_(k, p.first); }) -
            first);
    }

    PTableau<Pair> items_;
    Less less_{};
};
