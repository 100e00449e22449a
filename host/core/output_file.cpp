/*
 * Decides whether a path may be written and carries one output through its life. The constructor
 * checks the path, open() checks it again and picks one of three routes (standard output, a device
 * or pipe in place, or a temporary file beside the target), and commit() finishes that route. A
 * regular target changes only at the rename in commit(), so callers must call open(), write, then
 * commit(). Whether temporary_ is empty tells commit() and the destructor if there is a file to
 * rename or remove.
 */
#include "host/core/output_file.hpp"

#include "host/errors/errors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace vek::host {

namespace fs = std::filesystem;

namespace {

// Compares identity rather than spelling, so hard links, symbolic links and differently written
// paths to one file all match.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes an input path and the output's status; returns the input file that is the output
// (the input itself, or a file beneath an input folder), or an empty string.
std::string input_that_is(const std::string& input, const struct stat& output) {
    struct stat st {};
    // stat follows symbolic links, so an input that links to the output counts as the output. An
    // input that cannot be examined matches nothing.
    if (::stat(input.c_str(), &st) != 0) {
        return {};
    }
    if (same_file(st, output)) {
        return input;
    }
    if (!S_ISDIR(st.st_mode)) {
        return {};
    }
    std::error_code ec;
    // The error_code overloads keep the walk from throwing: an error ends the loop, and folders
    // without read permission are skipped.
    for (fs::recursive_directory_iterator
             it(input, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        struct stat inner {};
        if (::stat(it->path().c_str(), &inner) == 0 && same_file(inner, output)) {
            return it->path().string();
        }
    }
    return {};
}

// The permissions a new file gets from the process's umask, as open(O_CREAT, 0666) gives.
mode_t created_mode() {
    // The umask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644.
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(std::string path, OutputRules rules)
    : path_(std::move(path)), rules_(std::move(rules)) {
    check_output_path(path_, rules_);
}

OutputFile::~OutputFile() {
    // The stream is closed before its file is removed. After a successful commit temporary_ is
    // empty, so nothing is removed.
    stream_.reset();
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
    }
}

bool OutputFile::is_standard_output() const {
    // A "-" that the rules do not allow is not standard output; check_output_path throws for it.
    return rules_.standard_output && path_ == "-";
}

void check_output_path(const std::string& path, const OutputRules& rules) {
    if (path.empty()) {
        throw InputError(rules.what + ": an empty path; give the file to write");
    }
    if (path == "-") {
        if (rules.standard_output) {
            return;
        }
        throw InputError(rules.what +
                         ": '-' (standard output) cannot take it here; give a file's path");
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Created when it is written, in a folder that must be there.
        const fs::path folder = fs::path(path).parent_path();
        std::error_code ec;
        // A bare file name has an empty parent, which means the current folder and needs no check.
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            throw InputError("cannot create " + rules.what + " " + path + ": the folder " +
                             folder.string() +
                             " does not exist (create it first, or give another path)");
        }
        return;
    }
    const std::string named = rules.what + " " + path;
    if (S_ISDIR(st.st_mode)) {
        throw InputError(named + " is a folder; give the path of a file to write");
    }
    if (!S_ISREG(st.st_mode)) {
        // Only these two kinds can be written in place; a block device or socket is refused even
        // when special_files is set.
        const bool in_place = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
        if (!in_place || !rules.special_files) {
            throw InputError(named + " is not a regular file (" +
                             (S_ISBLK(st.st_mode)    ? "a block device"
                              : S_ISCHR(st.st_mode)  ? "a character device"
                              : S_ISFIFO(st.st_mode) ? "a named pipe"
                              : S_ISSOCK(st.st_mode) ? "a socket"
                                                     : "not a file") +
                             "), which is never written or replaced; give the path of a "
                             "regular file");
        }
    }
    // Reached only when the output already exists, since a path with no file behind it cannot be
    // an input.
    for (const std::string& input : rules.inputs) {
        if (const std::string same = input_that_is(input, st); !same.empty()) {
            // The input is named only when its path is spelled differently from the output, as for
            // a file found inside an input folder.
            throw InputError(named + " is " + (same == path ? "" : same + ", ") +
                             "one of the command's inputs, which writing it would destroy; "
                             "give another path");
        }
    }
}

std::ostream& OutputFile::open() {
    check_output_path(path_, rules_);
    if (is_standard_output()) {
        return std::cout;
    }
    struct stat st {};
    // Anything not regular that passed the check is a character device or a named pipe. temporary_
    // stays empty on this route, so commit() only closes the stream and renames nothing.
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or named pipe (check allowed it): written in place.
        auto file = std::make_unique<std::ofstream>(path_, std::ios::binary);
        if (!*file) {
            throw RunFailure("cannot open " + rules_.what + " " + path_ + ": " +
                             std::strerror(errno));
        }
        stream_ = std::move(file);
        return *stream_;
    }
    // A regular file (or none yet): the links are followed, so that a symbolic link keeps
    // pointing where it did, and the new text goes to a fresh file in the same folder.
    std::error_code ec;
    const fs::path resolved = fs::exists(path_, ec) ? fs::canonical(path_, ec) : fs::path(path_);
    target_ = ec ? path_ : resolved.string();
    // The temporary file must share the target's folder because rename cannot cross file systems.
    // For out/page.html the pattern is out/.page.html.partial-XXXXXX.
    const fs::path folder = fs::path(target_).parent_path();
    std::string pattern = ((folder.empty() ? fs::path(".") : folder) /
                           ("." + fs::path(target_).filename().string() + ".partial-XXXXXX"))
                              .string();
    // mkstemp replaces the X's in pattern with a unique name and creates the file readable by its
    // owner only, which is why the mode is set afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        const std::string why =
            "cannot create " + rules_.what + " " + path_ + ": " + std::strerror(errno);
        // A full disk or quota is a failure of the run; other errors are treated as a problem with
        // the path given.
        if (errno == ENOSPC || errno == EDQUOT) {
            throw RunFailure(why + " (free some space and run the command again)");
        }
        throw InputError(why + " (check that the folder is writable)");
    }
    // The file it replaces keeps its permissions; a new one gets the umask's.
    struct stat old {};
    ::fchmod(fd, ::stat(target_.c_str(), &old) == 0 ? old.st_mode & 07777 : created_mode());
    ::close(fd);
    // Recorded before the stream is opened, so that the destructor removes the file if the next
    // step throws.
    temporary_ = pattern;
    auto file = std::make_unique<std::ofstream>(temporary_, std::ios::binary | std::ios::trunc);
    if (!*file) {
        throw RunFailure("cannot write " + rules_.what + " " + path_ + ": " + std::strerror(errno));
    }
    stream_ = std::move(file);
    return *stream_;
}

void OutputFile::commit() {
    const std::string failed = "cannot write " + rules_.what + " " + path_;
    if (is_standard_output()) {
        std::cout.flush();
        if (!std::cout) {
            throw RunFailure(failed + " to standard output");
        }
        return;
    }
    // The cast gives null when open() was not called, because stream_ is then empty.
    auto* file = dynamic_cast<std::ofstream*>(stream_.get());
    if (file == nullptr) {
        throw RunFailure(failed + ": it was never opened");
    }
    // Closing flushes the last buffered bytes, so the failure state is read only afterwards; a
    // full disk may show up no earlier.
    file->close();
    const bool written = !file->fail();
    stream_.reset();
    if (!written) {
        throw RunFailure(failed + " (is the disk or the device full?)");
    }
    if (temporary_.empty()) {
        return;
    }
    // The rename replaces the old file in one step, so readers see either the old text or the
    // whole new one. If it fails, temporary_ is still set and the destructor cleans up.
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw RunFailure(failed + ": " + std::strerror(errno));
    }
    temporary_.clear();
}

void write_output_file(const std::string& path, const OutputRules& rules, std::string_view text) {
    OutputFile file(path, rules);
    file.open() << text;
    file.commit();
}

} // namespace vek::host
