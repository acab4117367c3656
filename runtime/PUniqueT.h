// PUniqueT<T>: a PTableau kept sorted by T's less-than (or the given ordering),
// without duplicates; lookups are binary searches. Copies share storage until one
// of them changes.
#pragma once

#include "runtime/PTableau.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

template <typename T, typename Less = std::less<T>>
class PUniqueT {
public:
    PUniqueT() = default;
    explicit PUniqueT(Less less) : less_(std::move(less)) {}

    std::size_t Size() const noexcept { return items_.Size(); }
    int GetSize() const noexcept { return items_.GetSize(); }
    bool IsEmpty() const noexcept { return items_.IsEmpty(); }
    const T& operator[](std::size_t i) const { return items_[i]; }
    const T& GetAt(std::size_t i) const { return items_[i]; }
    const T* begin() const noexcept { return items_.begin(); }
    const T* end() const noexcept { return items_.end(); }
    const PTableau<T>& Items() const noexcept { return items_; }
    bool SharesStorageWith(const PUniqueT& other) const noexcept { return items_.SharesStorageWith(other.items_); }

    // Position of value, or -1.
    int Find(const T& value) const {
        const std::size_t pos = LowerBound(value);
        return pos < Size() && !less_(value, items_[pos]) ? static_cast<int>(pos) : -1;
    }
    bool Contains(const T& value) const { return Find(value) >= 0; }

    // Inserts value at its sorted place unless an equal one is there: the position
    // of the element, and whether it was inserted.
    std::pair<std::size_t, bool> Add(const T& value) {
        const std::size_t pos = LowerBound(value);
        if (pos < Size() && !less_(value, items_[pos])) return {pos, false};
        items_.InsertAt(pos, value);
        return {pos, true};
    }

    bool Remove(const T& value) {
        const int pos = Find(value);
        if (pos < 0) return false;
        items_.RemoveAt(static_cast<std::size_t>(pos));
        return true;
    }
    void RemoveAt(std::size_t i, std::size_t count = 1) { items_.RemoveAt(i, count); }
    void RemoveAll() { items_.RemoveAll(); }

private:
    std::size_t LowerBound(const T& value) const {
        const T* first = items_.begin();
        return first ? static_cast<std::size_t>(std::lower_bound(first, items_.end(), value, less_) - first) : 0;
    }

    PTableau<T> items_;
    Less less_{};
};
