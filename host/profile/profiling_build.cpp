/*
 * Loads a profiling library into this process, gives it a shared memory area to count in, and
 * turns the tree left there into a Profile. The constructor stores the area's address in the
 * library's own variable, so a child forked later writes to memory this process can read. reset
 * must run before a solve and read after it has ended, since both work on the one area. read
 * treats the area as possibly overwritten: node pointers, function records and sizes are checked
 * before they are used.
 */
#include "host/profile/profiling_build.hpp"

#include "entry/include/boundary/names.hpp"
#include "host/errors/errors.hpp"
#include "runtime/profile_area.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <vector>

namespace vek::host {
namespace {

using profile::AreaHeader;
using profile::ContextNode;
using profile::FunctionRecord;

// The deepest calling context shown; deeper ones (a runaway recursion) are refused, so
// that the host's own walks of the tree stay within its stack.
constexpr std::size_t max_depth = 10'000;

// The size test comes first, since the subtraction would wrap around for a tail longer than the
// text.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// The longer suffix is tested first because it also ends in .so; otherwise libx_profile.so would
// become libx_profile_profile.so. Plain libx.so loses its last three characters and becomes
// libx_profile.so.
std::string profiling_build_path(const std::string& plugin_path) {
    if (ends_with(plugin_path, "_profile.so")) {
        return plugin_path;
    }
    if (ends_with(plugin_path, ".so")) {
        return plugin_path.substr(0, plugin_path.size() - 3) + "_profile.so";
    }
    return plugin_path + "_profile.so";
}

ProfilingBuild::ProfilingBuild(const std::string& path, std::uint64_t area_bytes)
    : path_(path), area_bytes_(area_bytes) {
    // RTLD_NOW resolves symbols at once, so a missing function fails here with a message and not
    // later inside a child.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw InputError("cannot load the profiling build " + path + ": " +
                         (why != nullptr ? why : "unknown error") +
                         " (it is built beside each plug-in as lib<NAME>_profile.so)");
    }
    auto** word = static_cast<AreaHeader**>(dlsym(handle_, names::profile_area));
    if (word == nullptr) {
        dlclose(handle_);
        throw InputError(path + " is not a profiling build: it has no " +
                         std::string(names::profile_area) +
                         " (give the plug-in itself, whose lib<NAME>_profile.so lies beside it)");
    }
    // MAP_SHARED is what lets the parent see a child's writes; a private mapping would give the
    // child its own copies of the pages.
    void* mapped = mmap(nullptr, area_bytes, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
        // Saved before dlclose, which may change errno.
        const int error = errno;
        dlclose(handle_);
        throw RunFailure("cannot map the profile's counters (" + std::to_string(area_bytes) +
                         " bytes): " + std::strerror(error));
    }
    Dl_info info{};
    // read compares this base address with that of each record's library; if it stays null, read
    // refuses every node.
    if (dladdr(word, &info) != 0) {
        library_base_ = info.dli_fbase;
    }
    area_ = static_cast<AreaHeader*>(mapped);
    *word = area_;
    reset();
}

ProfilingBuild::~ProfilingBuild() {
    munmap(area_, area_bytes_);
    // The library stays loaded: a child forked from this process may still hold it.
}

void ProfilingBuild::reset() {
    const std::uint64_t used = area_->magic == profile::area_magic ? area_->used : area_bytes_;
    // Only what was used is cleared (and at most the whole area), so that pages never
    // touched stay unbacked.
    std::memset(static_cast<void*>(area_), 0, std::min(used, area_bytes_));
    area_->magic = profile::area_magic;
    area_->capacity = area_bytes_;
    area_->used = sizeof(AreaHeader);
}

ProfilingBuild::Reading ProfilingBuild::read() const {
    Reading reading;
    const auto* base = reinterpret_cast<const char*>(area_);
    // The child can write this figure, so it is capped at the mapping's size; the bounds checks
    // below rest on it.
    const std::uint64_t used = std::min(area_->used, area_bytes_);
    const auto node_at = [&](const ContextNode* node) -> const ContextNode* {
        const auto* at = reinterpret_cast<const char*>(node);
        const auto offset = static_cast<std::uint64_t>(at - base);
        if (at < base + sizeof(AreaHeader) || offset % alignof(ContextNode) != 0 ||
            offset + sizeof(ContextNode) > used) {
            throw RunFailure("the profile's counters are damaged (a context lies outside "
                             "their area): the plug-in wrote over them");
        }
        return node;
    };
    // A node's function must be one of this library's records, and its counters within
    // what was used.
    const auto record_of = [&](const ContextNode* node) -> const FunctionRecord* {
        Dl_info info{};
        if (node->function == nullptr || dladdr(node->function, &info) == 0 ||
            info.dli_fbase != library_base_) {
            throw RunFailure("the profile's counters are damaged (a context of an unknown "
                             "function): the plug-in wrote over them");
        }
        const FunctionRecord* record = node->function;
        const auto offset = static_cast<std::uint64_t>(reinterpret_cast<const char*>(node) - base);
        // A node takes its header words and one 8-byte counter per site, with at least one slot:
        // site counts 0 and 1 both need one, 3 needs three.
        const std::uint64_t words =
            names::profile_node_header_words + std::max<std::uint64_t>(record->site_count, 1);
        // The division bounds site_count before the product with 8 is relied on: with 80 bytes
        // left, a count above 10 is refused at once, so a huge one cannot pass by overflow.
        if (record->site_count > (used - offset) / 8 || offset + words * 8 > used) {
            throw RunFailure("the profile's counters are damaged (a context beyond their "
                             "area): the plug-in wrote over them");
        }
        return record;
    };

    // Depth first without recursion; each node is visited at most once (the area holds
    // at most used / sizeof(ContextNode) of them), so a damaged list cannot loop.
    std::uint64_t budget = used / sizeof(ContextNode) + 1;
    struct Pending {
        const ContextNode* node;
        std::size_t parent;
        std::size_t depth;
    };
    std::vector<Pending> pending;
    // node_at throws on a bad pointer before the loop step reads next_sibling through it.
    for (const ContextNode* n = area_->roots; n != nullptr; n = n->next_sibling) {
        pending.push_back({node_at(n), Profile::root, 1});
        if (--budget == 0) {
            break;
        }
    }
    Profile& profile = reading.profile;
    while (!pending.empty() && budget > 0) {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.depth > max_depth) {
            throw RunFailure("the profile's calling contexts nest deeper than " +
                             std::to_string(max_depth) + " calls (a runaway recursion?)");
        }
        const FunctionRecord* record = record_of(next.node);
        const std::size_t function = profile.function(
            record->name, record->file != nullptr ? record->file : "", record->line);
        // The parent's context was created before its children were pushed, so next.parent is
        // already valid.
        const std::size_t context = profile.child(next.parent, function);
        std::int64_t self = 0;
        for (std::uint64_t s = 0; s < record->site_count; ++s) {
            const std::uint64_t count = next.node->counts[s];
            if (count == 0) {
                continue;
            }
            const profile::SiteRecord& site = record->sites[s];
            // Sites counted 3 times at fuel 5 and twice at fuel 4 give 15 + 8 = 23.
            self += static_cast<std::int64_t>(count) * site.fuel;
            for (std::uint64_t l = 0; l < site.line_count; ++l) {
                const profile::LineCharge& line = record->lines[site.first_line + l];
                profile.add_line(function, line.file, line.line,
                                 static_cast<std::int64_t>(count) * line.fuel);
            }
        }
        profile.add(context, next.node->calls, self);
        for (const ContextNode* c = next.node->first_child; c != nullptr && budget > 0;
             c = c->next_sibling, --budget) {
            pending.push_back({node_at(c), context, next.depth + 1});
        }
    }
    reading.lost_contexts = area_->lost_contexts;
    // The acquire load keeps the read of remaining_at_exhaustion from moving ahead of the flag;
    // while the flag is zero the optional stays empty.
    if (__atomic_load_n(&area_->exhausted, __ATOMIC_ACQUIRE) != 0) {
        reading.remaining_at_exhaustion = area_->remaining_at_exhaustion;
    }
    return reading;
}

} // namespace vek::host
