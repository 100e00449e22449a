#include "host/batch/results_file.hpp"

#include "host/errors/errors.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/stream_parser.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

namespace vek::host {

namespace {

std::string read_whole(int fd, const std::string& path) {
    std::string data;
    char buffer[65536];
    if (lseek(fd, 0, SEEK_SET) < 0) {
        throw InputError("cannot read " + path + ": " + std::strerror(errno));
    }
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return data;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw InputError("cannot read " + path + ": " + std::strerror(errno));
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

// True when `tail` (what follows the last newline) is the start of a JSON object cut short:
// what a batch killed in the middle of its write leaves. Anything else there was put
// by someone else, and is not for a batch to remove.
bool is_torn_record(std::string_view tail) {
    if (tail.empty() || tail.front() != '{') {
        return false;
    }
    boost::json::stream_parser parser;
    boost::system::error_code ec;
    parser.write_some(tail.data(), tail.size(), ec);
    return !ec && !parser.done();
}

} // namespace

ResultsFile::ResultsFile(const std::string& path) : path_(path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw InputError("cannot open the results file " + path + ": " + std::strerror(errno));
    }
    // A device or a pipe can neither be read back for resuming (/dev/zero never ends) nor
    // hold its lines.
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd_);
        throw InputError("the results file " + path +
                         " is not a regular file; give the path of a file to create or extend");
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        close(fd_);
        throw InputError("the results file " + path +
                         " is in use by another vek batch; wait for it or choose another --out");
    }
    const std::string data = read_whole(fd_, path);
    const std::size_t last_newline = data.rfind('\n');
    const std::size_t complete = last_newline == std::string::npos ? 0 : last_newline + 1;
    const std::string_view tail = std::string_view(data).substr(complete);
    ReadResults read;
    std::istringstream in(data.substr(0, complete));
    read_results(in, read);
    // The last line without its newline: a record cut short, a whole record (written by
    // hand, say; the next record then starts on a line of its own), or foreign bytes.
    const std::optional<ResultRecord> last =
        tail.empty() ? std::nullopt : ResultRecord::from_json(std::string(tail));
    const bool torn = !tail.empty() && !last && is_torn_record(tail);
    if (read.skipped > 0 || (!tail.empty() && !last && !torn)) {
        close(fd_);
        throw InputError(path + " holds lines that are not result records; it is not a vek "
                                "results file, so nothing was added to it: choose another --out");
    }
    if (last) {
        std::istringstream last_line{std::string(tail)};
        read_results(last_line, read);
        newline_first_ = true;
    }
    if (torn && ftruncate(fd_, static_cast<off_t>(complete)) != 0) {
        close(fd_);
        throw InputError("cannot drop the torn last line of " + path + ": " + std::strerror(errno));
    }
    existing_ = std::move(read.records);
}

ResultsFile::~ResultsFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string ResultsFile::append(const boost::json::object& record) {
    std::string line = (newline_first_ ? "\n" : "") + boost::json::serialize(record) + "\n";
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw RunFailure("cannot write to the results file " + path_ + ": " +
                             std::strerror(errno) +
                             "; free space and rerun the same command to carry on");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    line.pop_back();
    if (newline_first_) {
        newline_first_ = false;
        line.erase(0, 1);
    }
    return line;
}

void ResultsFile::sync() {
    sync_to_disk(fd_, path_);
}

void sync_to_disk(int fd, const std::string& path) {
    if (fsync(fd) != 0) {
        throw RunFailure("cannot save the results file " + path +
                         " to disk: " + std::strerror(errno) +
                         "; its last records may be lost: rerun the same command to carry on");
    }
}

void read_results(std::istream& in, ReadResults& into) {
    std::unordered_set<std::string> seen;
    for (const ResultRecord& r : into.records) {
        seen.insert(run_key(r));
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::optional<ResultRecord> record = ResultRecord::from_json(line);
        if (!record) {
            ++into.skipped;
        } else if (!seen.insert(run_key(*record)).second) {
            ++into.duplicates;
        } else {
            into.records.push_back(std::move(*record));
        }
    }
}

} // namespace vek::host
