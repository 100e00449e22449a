/*
 * Loads a solver library, looks up its functions and counters, and runs one solve through its
 * entry point. During the call the plug-in hands each solution to collect_report, which finds the
 * host's result through the context pointer and stores a copy. The function and counter pointers
 * lead into the loaded library, so they are valid only while the Plugin object lives.
 */
#include "host/core/plugin.hpp"

#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/names.hpp"
#include "host/errors/errors.hpp"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace vek::host {

namespace {

template <class T>
T* find_word(void* handle, const char* name) {
    return static_cast<T*>(dlsym(handle, name));
}

struct CallbackState {
    // Both pointers refer to objects of the running call_entry_point, so the state must not be
    // used after that call returns.
    CallResult* result;
    const std::function<void(const std::vector<std::uint8_t>&)>* on_report;
};

ErrorValue* collect_report(void* context, const satisfiability::Solution* solution) {
    auto* state = static_cast<CallbackState*>(context);
    const auto& a = solution->assignment;
    // Copies the assignment, so the report does not depend on the plug-in's solution object. The
    // observer below gets a reference to this copy, which a later report can invalidate when the
    // vector grows.
    state->result->reports.emplace_back(a.begin(), a.end());
    if (*state->on_report) {
        (*state->on_report)(state->result->reports.back());
    }
    return nullptr;
}

} // namespace

Plugin::Plugin(const std::string& path) : path_(path) {
    // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and
    // not in the middle of a solve.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw InputError(std::string("cannot load plug-in: ") + dlerror());
    }
    entry_point_ = reinterpret_cast<EntryPointFn>(dlsym(handle_, names::entry_point));
    help_ = reinterpret_cast<HelpFn>(dlsym(handle_, names::help));
    if (entry_point_ == nullptr || help_ == nullptr) {
        // A destructor does not run for an object whose constructor throws, so the handle must be
        // closed here.
        dlclose(handle_);
        throw InputError("cannot use plug-in " + path + ": it does not export " +
                         names::entry_point + " and " + names::help);
    }
    // These words are optional: dlsym gives null for a missing one and loading still succeeds, so
    // users of the counters must test each pointer.
    counters_.fuel_remaining = find_word<std::int64_t>(handle_, names::fuel_remaining);
    counters_.runtime_signature = find_word<std::uint64_t>(handle_, names::runtime_signature);
    counters_.curr_memory_usage = find_word<std::int64_t>(handle_, names::curr_memory_usage);
    counters_.total_memory_usage = find_word<std::int64_t>(handle_, names::total_memory_usage);
    counters_.max_memory_usage = find_word<std::int64_t>(handle_, names::max_memory_usage);
}

Plugin::~Plugin() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

CallResult
call_entry_point(const Plugin& plugin, const satisfiability::Challenge& challenge,
                 const std::optional<std::string>& hyperparameters,
                 const std::function<void(const std::vector<std::uint8_t>&)>& on_report) {
    CallResult result;
    CallbackState state{&result, &on_report};
    const CallbackTable operations = make_callback_table(&collect_report);

    HyperparametersRecord record{hyperparameters_absent, nullptr, 0};
    if (hyperparameters) {
        const std::string& text = *hyperparameters;
        record.capacity = text.size();
        record.length = text.size();
        if (text.empty()) {
            // An empty text is still present, unlike hyperparameters_absent: length and capacity
            // are 0, nothing is allocated, and the pointer is merely non-null and must not be
            // read.
            record.data = reinterpret_cast<const char*>(1);
        } else {
            auto* storage = static_cast<char*>(host_allocate(text.size(), 1));
            std::memcpy(storage, text.data(), text.size());
            record.data = storage;
        }
    }
    ErrorValue* error = plugin.entry_point()(&challenge, &state, operations.data(), &record);
    if (error != nullptr) {
        // The message is copied out before release_error gives the value back; the other order
        // would read released memory.
        result.error = std::string(error->begin(), error->end());
        release_error(error);
    }
    return result;
}

} // namespace vek::host
