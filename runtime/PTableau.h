// PTableau<T>: growable 0-based array whose copies share storage until one of them
// changes (copy on write). Inserting or removing moves places, not elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// Holds one shared pointer to a vector: copying the array copies the pointer, reads go straight to
// the vector, and changes to elements go through writable(), which first makes a private copy if
// others share it. Indexes are not checked, so they must lie below Size().
template <typename T>
class PTableau {
public:
    PTableau() = default;

    std::size_t Size() const noexcept { return items_ ? items_->size() : 0; }
    int GetSize() const noexcept { return static_cast<int>(Size()); }
    bool IsEmpty() const noexcept { return Size() == 0; }
    const T& operator[](std::size_t i) const { return (*items_)[i]; }
    const T& GetAt(std::size_t i) const { return (*items_)[i]; }
    // Unshares even if the caller only reads. Don't keep the reference across a copy of the array:
    // writing through it would then change both.
    T& ElementAt(std::size_t i) { return (*writable())[i]; }
    void SetAt(std::size_t i, const T& value) { (*writable())[i] = value; }

    std::size_t Add(const T& value) {
        writable()->push_back(value);
        return Size() - 1;
    }
    std::size_t Add(T&& value) {
        writable()->push_back(std::move(value));
        return Size() - 1;
    }
    // i may equal Size(), which appends.
    void InsertAt(std::size_t i, const T& value) {
        auto* v = writable();
        v->insert(v->begin() + i, value);
    }
    void InsertAt(std::size_t i, T&& value) {
        auto* v = writable();
        v->insert(v->begin() + i, std::move(value));
    }
    void RemoveAt(std::size_t i, std::size_t count = 1) {
        auto* v = writable();
        v->erase(v->begin() + i, v->begin() + i + count);
    }
    // Lets go of this array's hold only; copies that share the storage keep their elements.
    void RemoveAll() { items_.reset(); }
    void Reserve(std::size_t n) { writable()->reserve(n); }
    void SetSize(std::size_t n) { writable()->resize(n); }
    void Append(const PTableau& other) {
        if (other.IsEmpty()) return;
        // keep holds a second reference, so for a self-append writable() copies the vector and the
        // insertion reads from the old one: [1, 2] becomes [1, 2, 1, 2].
        const PTableau keep(other);  // other may be this very array
        auto* v = writable();
        v->insert(v->end(), keep.begin(), keep.end());
    }

    // Stable sort, by T's less-than or by the given ordering.
    void Sort() {
        Sort([](const T& a, const T& b) { return a < b; });
    }
    template <typename Less>
    void Sort(Less less) {
        // Nothing to reorder, so shared storage is left shared.
        if (Size() < 2) return;
        auto* v = writable();
        std::stable_sort(v->begin(), v->end(), less);
    }

    // Writable elements (unshares the storage first).
    T* MutableBegin() { return IsEmpty() ? nullptr : writable()->data(); }
    T* MutableEnd() { return IsEmpty() ? nullptr : writable()->data() + Size(); }

    // Linear search; -1 when absent.
    int Find(const T& value) const {
        for (std::size_t i = 0; i < Size(); ++i)
            if ((*items_)[i] == value) return static_cast<int>(i);
        return -1;
    }

    const T* begin() const noexcept { return items_ ? items_->data() : nullptr; }
    const T* end() const noexcept { return items_ ? items_->data() + items_->size() : nullptr; }
    // False for two arrays without storage, although both pointers are null.
    bool SharesStorageWith(const PTableau& other) const noexcept { return items_ && items_ == other.items_; }

private:
    // After b = a the count is 2, so the first change to b copies the vector; a is then sole owner
    // and changes in place.
    std::vector<T>* writable() {
        if (!items_)
            items_ = std::make_shared<std::vector<T>>();
        else if (items_.use_count() > 1)
            items_ = std::make_shared<std::vector<T>>(*items_);
        return items_.get();
    }
    // Null until the first write and after RemoveAll; a non-null vector can be empty too, so
    // emptiness is judged by Size().
    std::shared_ptr<std::vector<T>> items_;
};
