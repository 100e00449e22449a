/*
 * Turns what was kept of a batch child's standard error into a line for the record and a log file.
 * Bytes bound for the record pass through valid_utf8, which asks sequence_length how far each
 * character reaches; the log gets the bytes as captured. The log's name comes from the task alone,
 * so a rerun of a task overwrites or removes its earlier log. write_child_log does not create the
 * directory, so prepare_log_directory has to come first; that one throws on failure, while a
 * failed log is returned as a message.
 */
#include "host/batch/child_errors.hpp"

#include "host/core/output_file.hpp"
#include "host/errors/errors.hpp"

#include "host/errors/errors.hpp"
#include "host/readers/instance_io.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vek::host {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t sequence_length(std::string_view s) {
    // Read as unsigned, since plain char may be signed and the comparisons below would then fail.
    // The caller must not pass an empty view: byte(0) is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the allowed range of the second byte (no overlong forms,
    unsigned char high = 0xBF; // no surrogates, nothing above U+10FFFF)
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off by the end of the bytes, such as E2 82
    // alone, gives 0 without a read past them.
    if (s.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// 64-bit FNV-1a, wrapping modulo 2^64. Log names depend on it, so after a change to it a rerun
// would no longer find its old log.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : s) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return h;
}

} // namespace

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t n = sequence_length(bytes);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is dropped, so reading resumes at the next possible start: E2 41 gives
            // U+FFFD and then 'A'.
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

std::optional<std::string> first_error_line(const RunResult& result) {
    std::string_view rest = result.error_output;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        // Measured on the raw bytes, before any replacement. The cut may split a character, whose
        // leftover bytes then become U+FFFD, so the returned text can be longer than
        // max_error_line.
        const bool cut = line.size() > max_error_line;
        std::string text = valid_utf8(line.substr(0, max_error_line));
        if (cut) {
            text += "...";
        }
        return text;
    }
    return std::nullopt;
}

std::string child_log_name(const BatchTask& task) {
    if (task.generated()) {
        // Index 7 with 5000 variables at density 4200 gives "7-v5000-d4200.log".
        return std::to_string(*task.index) + "-v" + std::to_string(task.parameters.num_variables) +
               "-d" + std::to_string(task.parameters.clauses_per_1000_variables) + ".log";
    }
    // A file under a chosen seed adds the seed's index when it has one, else 16 hex digits
    // of a hash of it; the base name is cut shorter to make room, so that every name stays
    // under 100 characters. The hash covers the path and the seed, so names stay distinct.
    std::string seed;
    std::string hashed = task.file;
    if (task.file_seed) {
        const std::optional<std::uint64_t> index = satisfiability::index_of_seed(*task.file_seed);
        hashed += "\n" + satisfiability::seed_hex(*task.file_seed);
        char digits[17];
        std::snprintf(
            digits, sizeof digits, "%016llx",
            static_cast<unsigned long long>(fnv1a(satisfiability::seed_hex(*task.file_seed))));
        seed = "-s" + (index ? std::to_string(*index) : std::string(digits));
    }
    // With a seed the longest name is 5 + 44 + 1 + 16 + 2 + 20 + 4 = 92 characters, counting 20
    // digits for the largest index; without one it is 5 + 64 + 1 + 16 + 4 = 90.
    const std::size_t longest = task.file_seed ? 44 : 64;
    std::string name;
    for (char c : std::filesystem::path(task.file).filename().string()) {
        if (name.size() == longest) {
            break;
        }
        // Tested byte by byte and without the locale, so a two-byte UTF-8 letter becomes two
        // underscores.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        name += plain ? c : '_';
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(hashed)));
    return "file-" + name + "-" + hash + seed + ".log";
}

void prepare_log_directory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        throw InputError("cannot create the log directory " + dir + ": " + ec.message() +
                         " (give another --logs)");
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        throw InputError("--logs " + dir + " is not a directory (give a directory's path)");
    }
}

std::optional<std::string> write_child_log(const std::string& dir, const BatchTask& task,
                                           const RunResult& result) {
    const std::string path = (std::filesystem::path(dir) / child_log_name(task)).string();
    if (result.error_output.empty()) {
        // A log left from an earlier run would pass for this one's, so failing to remove it is
        // reported; having none to remove is fine.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            return "cannot remove the old log " + path + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    try {
        // Never a device or pipe there (opening a pipe would wait for a reader for ever).
        check_output_path(path, {"the log", false, false, {}});
    } catch (const InputError& e) {
        return e.what();
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return "cannot write the log " + path + ": " + std::strerror(errno);
    }
    bool ok = std::fwrite(result.error_output.data(), 1, result.error_output.size(), file) ==
              result.error_output.size();
    // The closing line starts on a line of its own even when the kept bytes stop mid-line. back()
    // is valid because empty output returned earlier.
    if (ok && result.error_output_dropped > 0) {
        ok = std::fprintf(file, "%s[vek: %llu more bytes of standard error were not kept]\n",
                          result.error_output.back() == '\n' ? "" : "\n",
                          static_cast<unsigned long long>(result.error_output_dropped)) > 0;
    }
    // Saved before fclose, which may change errno. fclose stands first in the test so that the
    // file is closed even after a failed write, and its own result counts because buffered bytes
    // may reach the disk only then.
    const int write_errno = errno;
    if (std::fclose(file) != 0 || !ok) {
        return "cannot write the log " + path + ": " + std::strerror(ok ? errno : write_errno);
    }
    return std::nullopt;
}

} // namespace vek::host
