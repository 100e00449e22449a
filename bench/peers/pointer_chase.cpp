// Measures the latency of one dependent load from a working set of each given size: a
// chase through a random cycle (Sattolo's shuffle) over 64-byte lines, once on ordinary
// 4 KiB pages (the memory marked against huge pages) and once on 2 MiB pages (a mapping
// aligned to 2 MiB and marked for transparent huge pages, as the host allocator maps the
// solver's large arrays). bench/peers/bench-peers runs it beside the solvers so that
// their flip rates can be set against the machine's memory latency on either page size.
//
//   pointer_chase [SIZE_KIB ...]     prints "SIZE_KIB NS_PER_LOAD_4K NS_PER_LOAD_2M"
//                                    per size (-1 where the memory could not be mapped)
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t line = 64;
constexpr std::size_t huge_page = std::size_t{1} << 21;

// The chase's own mapping: `bytes` from a 2 MiB boundary, so that with huge pages every
// whole 2 MiB of the working set can take one.
class Mapping {
public:
    Mapping(std::size_t bytes, bool huge) : length_(bytes + huge_page) {
        void* memory =
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            return;
        }
        memory_ = memory;
        const auto at = reinterpret_cast<std::uintptr_t>(memory);
        base_ = reinterpret_cast<char*>((at + huge_page - 1) / huge_page * huge_page);
        madvise(base_, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (memory_ != nullptr) {
            munmap(memory_, length_);
        }
    }
    char* base() const { return base_; }

private:
    std::size_t length_;
    void* memory_ = nullptr;
    char* base_ = nullptr;
};

double chase_nanoseconds(std::size_t bytes, bool huge) {
    const std::size_t lines = bytes / line;
    const Mapping mapping(bytes, huge);
    char* const base = mapping.base();
    if (base == nullptr) {
        return -1.0;
    }
    std::vector<std::size_t> order(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        order[i] = i;
    }
    std::mt19937_64 gen(12345);
    for (std::size_t i = lines - 1; i > 0; --i) {
        std::swap(order[i], order[std::uniform_int_distribution<std::size_t>(0, i - 1)(gen)]);
    }
    for (std::size_t i = 0; i < lines; ++i) {
        *reinterpret_cast<void**>(base + order[i] * line) = base + order[(i + 1) % lines] * line;
    }
    const std::size_t loads = std::size_t{1} << 24;
    void* p = base;
    for (std::size_t i = 0; i < lines; ++i) { // one round to warm the caches and TLB
        p = *static_cast<void**>(p);
    }
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < loads; ++i) {
        p = *static_cast<void**>(p);
    }
    const auto stop = std::chrono::steady_clock::now();
    if (p == nullptr) {
        std::puts("unreachable");
    }
    return std::chrono::duration<double, std::nano>(stop - start).count() /
           static_cast<double>(loads);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes_kib;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long long kib = std::strtoull(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || kib == 0 || kib > (std::size_t{1} << 24)) {
            std::fprintf(stderr, "pointer_chase: '%s' is not a size in KiB from 1 to 2^24\n",
                         argv[i]);
            return 2;
        }
        sizes_kib.push_back(kib);
    }
    if (sizes_kib.empty()) {
        sizes_kib = {32, 512, 4096, 32768, 262144};
    }
    for (const std::size_t kib : sizes_kib) {
        const double small = chase_nanoseconds(kib * 1024, false);
        const double huge = chase_nanoseconds(kib * 1024, true);
        std::printf("%zu %.2f %.2f\n", kib, small, huge);
    }
    return 0;
}
