// DynArray<T>: the growable array whose layout crosses the plug-in boundary, the words of
// ArrayRecord<T> (entry/include/boundary/records.hpp), checked below. An array with
// capacity 0 holds no storage, so zero-byte requests never reach the host.
//
// Elements are relocated by the host's realloc when the array grows, so T must be
// trivially relocatable: plain values, or DynArray itself.
#pragma once

#include "entry/include/boundary/records.hpp"
#include "runtime/failure.hpp"
#include "runtime/host_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vek {

template <class T>
class DynArray {
public:
    DynArray() noexcept = default;

    // Takes n; returns an empty array with room for n elements.
    static DynArray with_capacity(std::uint64_t n) {
        DynArray a;
        a.reserve(n);
        return a;
    }

    // Takes n; returns an array of n zero-valued elements (zero-filled by the host).
    static DynArray zeroed(std::uint64_t n) requires std::is_trivial_v<T> {
        DynArray a;
        if (n != 0) {
            a.data_ = static_cast<T*>(host_allocate_zeroed(bytes_for(n), alignof(T)));
            a.capacity_ = n;
            a.length_ = n;
        }
        return a;
    }

    // Takes n and a value; returns an array of n copies of the value.
    static DynArray filled(std::uint64_t n,
                           const T& value) requires std::is_trivially_copyable_v<T> {
        DynArray a = with_capacity(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            a.data_[i] = value;
        }
        a.length_ = n;
        return a;
    }

    DynArray(DynArray&& other) noexcept
        : capacity_(std::exchange(other.capacity_, 0)),
          data_(std::exchange(other.data_, dangling())), length_(std::exchange(other.length_, 0)) {}

    DynArray& operator=(DynArray&& other) noexcept {
        if (this != &other) {
            release();
            capacity_ = std::exchange(other.capacity_, 0);
            data_ = std::exchange(other.data_, dangling());
            length_ = std::exchange(other.length_, 0);
        }
        return *this;
    }

    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;

    // Destroys the elements first to last, then releases the storage.
    ~DynArray() { release(); }

    std::uint64_t size() const noexcept { return length_; }
    std::uint64_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return length_ == 0; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + length_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + length_; }
    T& operator[](std::uint64_t i) noexcept { return data_[i]; }
    const T& operator[](std::uint64_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[length_ - 1]; }

    // Takes n; afterwards capacity() >= n (the storage grows to exactly n if it must).
    void reserve(std::uint64_t n) {
        if (n > capacity_) {
            regrow(n);
        }
    }

    // Appends a value, doubling the capacity when the array is full.
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (length_ == capacity_) {
            regrow(capacity_ == 0 ? initial_capacity() : capacity_ * 2);
        }
        T* slot = new (data_ + length_) T(std::forward<Args>(args)...);
        ++length_;
        return *slot;
    }
    void push_back(const T& value) requires std::is_trivially_copyable_v<T> { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // True when the words stand where ArrayRecord<T> puts them (checked below the class).
    static consteval bool has_record_layout() {
        using Record = ArrayRecord<T>;
        return sizeof(DynArray) == sizeof(Record) && alignof(DynArray) == alignof(Record) &&
               offsetof(DynArray, capacity_) == offsetof(Record, capacity) &&
               offsetof(DynArray, data_) == offsetof(Record, data) &&
               offsetof(DynArray, length_) == offsetof(Record, length);
    }

    // Removes the last element (the array must not be empty).
    void pop_back() noexcept {
        --length_;
        data_[length_].~T();
    }

    // Cuts the storage to size() elements (none when empty): memory an array filled
    // short of its first estimate no longer holds.
    void shrink_to_fit() requires std::is_trivially_copyable_v<T> {
        if (length_ == capacity_) {
            return;
        }
        if (length_ == 0) {
            release();
            return;
        }
        data_ = static_cast<T*>(
            host_reallocate(data_, capacity_ * sizeof(T), alignof(T), length_ * sizeof(T)));
        capacity_ = length_;
    }

    // Takes n <= size(); destroys the elements from n on.
    void truncate(std::uint64_t n) noexcept {
        while (length_ > n) {
            pop_back();
        }
    }

private:
    static_assert(std::is_trivially_copyable_v<T> || std::is_nothrow_move_constructible_v<T>,
                  "DynArray elements are moved by realloc");

    static T* dangling() noexcept { return reinterpret_cast<T*>(alignof(T)); }

    static constexpr std::uint64_t initial_capacity() noexcept {
        return sizeof(T) == 1 ? 8 : (sizeof(T) <= 1024 ? 4 : 1);
    }

    // Byte size of n elements; a size beyond the signed 64-bit range is a failure.
    static std::uint64_t bytes_for(std::uint64_t n) {
        if (n > static_cast<std::uint64_t>(INT64_MAX) / sizeof(T)) {
            fail("capacity overflow");
        }
        return n * sizeof(T);
    }

    void regrow(std::uint64_t n) {
        const std::uint64_t bytes = bytes_for(n);
        if (capacity_ == 0) {
            data_ = static_cast<T*>(host_allocate(bytes, alignof(T)));
        } else {
            data_ =
                static_cast<T*>(host_reallocate(data_, capacity_ * sizeof(T), alignof(T), bytes));
        }
        capacity_ = n;
    }

    void release() noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::uint64_t i = 0; i < length_; ++i) {
                data_[i].~T();
            }
        }
        if (capacity_ != 0) {
            host_release(data_, capacity_ * sizeof(T), alignof(T));
        }
        capacity_ = 0;
        data_ = dangling();
        length_ = 0;
    }

    std::uint64_t capacity_ = 0;
    T* data_ = dangling();
    std::uint64_t length_ = 0;
};

static_assert(DynArray<char>::has_record_layout());
static_assert(DynArray<DynArray<std::int32_t>>::has_record_layout());

} // namespace vek
