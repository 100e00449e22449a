/*
 * Builds and frees error values as two host allocations, the record and its message bytes.
 */
#include "entry/include/boundary/values.hpp"
#include "runtime/dyn_array.hpp"

#include <new>

namespace vek {

ErrorValue* make_error(std::string_view message) {
    DynArray<char> text = DynArray<char>::with_capacity(message.size());
    for (char c : message) {
        text.push_back(c);
    }
    void* record = host_allocate(sizeof(ErrorValue), alignof(ErrorValue));
    // The record takes over the buffer, so the message outlives `text`.
    return new (record) ErrorValue(std::move(text));
}

void release_error(ErrorValue* error) noexcept {
    if (error != nullptr) {
        // Frees the message while the record holding its address still exists.
        error->~ErrorValue();
        host_release(error, sizeof(ErrorValue), alignof(ErrorValue));
    }
}

} // namespace vek
