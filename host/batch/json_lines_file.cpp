/*
 * Keeps a line-per-object file that one run at a time may extend. Opening does the checks in a
 * fixed order: regular file, lock, read back, judge each line, and only then cut off a torn end,
 * so a refused file keeps its bytes. Appending and syncing use the same descriptor, which holds
 * the lock until the destructor closes it. The constructor also leaves a flag for the first append
 * when the last line lacks its newline.
 */
#include "host/batch/json_lines_file.hpp"

#include "host/errors/errors.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/stream_parser.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
            // A signal that interrupts the read before it has any bytes is no failure, so the read
            // is tried again.
            if (errno == EINTR) {
                continue;
            }
            throw InputError("cannot read " + path + ": " + std::strerror(errno));
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

} // namespace

// Feeds the tail to a parser without telling it that the input has ended. {"a":1 gives no error
// and is not done, so it is torn; {"a":1} is done, and {a is an error, so neither counts as torn.
// An empty tail is not torn either.
bool is_torn_object(std::string_view tail) {
    if (tail.empty() || tail.front() != '{') {
        return false;
    }
    boost::json::stream_parser parser;
    boost::system::error_code ec;
    parser.write_some(tail.data(), tail.size(), ec);
    return !ec && !parser.done();
}

JsonLinesFile::JsonLinesFile(const std::string& path, const JsonLinesRole& role,
                             const std::function<bool(const std::string&)>& belongs)
    : path_(path), role_(role) {
    const std::string named = this->named();
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw InputError("cannot open " + named + ": " + std::strerror(errno));
    }
    // A constructor that throws never reaches the destructor, so the descriptor, and the lock with
    // it, must be given up here.
    const auto refuse = [&](const std::string& message) {
        close(fd_);
        fd_ = -1;
        throw InputError(message);
    };
    // A device or a pipe can neither be read back for resuming (/dev/zero never ends) nor
    // hold its lines.
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse(named + " is not a regular file; " + role.instead);
    }
    // The lock comes before the read: otherwise another run could add lines between the read and
    // the truncation below, and they would be cut away. LOCK_NB makes a held lock fail at once
    // instead of waiting.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        refuse(named + " is in use by another " + role.writer + "; wait for it or " + role.instead);
    }
    std::string data;
    try {
        data = read_whole(fd_, path);
    } catch (const InputError& e) {
        refuse(e.what());
    }
    // Splits the bytes after the last newline. For {} and a newline followed by {"a, last_newline
    // is 2, complete is 3 and the tail is {"a. Without any newline complete is 0 and the whole
    // file is tail.
    const std::size_t last_newline = data.rfind('\n');
    const std::size_t complete = last_newline == std::string::npos ? 0 : last_newline + 1;
    const std::string_view whole(data);
    const std::string_view tail = whole.substr(complete);
    bool foreign = false;
    for (std::size_t start = 0; start < complete;) {
        const std::size_t end = data.find('\n', start);
        const std::string line(whole.substr(start, end - start));
        start = end + 1;
        if (blank(line)) {
            continue;
        }
        if (!belongs(line)) {
            foreign = true;
            break;
        }
        lines_.push_back(line);
    }
    // The last line without its newline: a whole line of the file (the next one then
    // starts on a line of its own), an object cut short, or foreign bytes.
    bool torn = false;
    if (!foreign && !blank(tail)) {
        const std::string last(tail);
        if (belongs(last)) {
            lines_.push_back(last);
            newline_first_ = true;
        } else {
            torn = is_torn_object(tail);
            foreign = !torn;
        }
    } else if (!foreign && !tail.empty()) {
        // The tail holds only blanks, which stay in the file; the next object still starts on a
        // new line.
        newline_first_ = true;
    }
    if (foreign) {
        refuse(path + " holds lines that are not " + role.records + "; it is not a " + role.kind +
               ", so nothing was added to it: " + role.instead);
    }
    // Reached only when every complete line belongs, so nothing but the torn end is lost. With
    // O_APPEND the next write lands at the shortened end.
    if (torn && ftruncate(fd_, static_cast<off_t>(complete)) != 0) {
        refuse("cannot drop the torn last line of " + path + ": " + std::strerror(errno));
    }
}

JsonLinesFile::~JsonLinesFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string JsonLinesFile::append(const boost::json::object& object) {
    std::string line = (newline_first_ ? "\n" : "") + boost::json::serialize(object) + "\n";
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw RunFailure("cannot write to " + named() + ": " + std::strerror(errno) +
                             "; free space and rerun the same command to carry on");
        }
        // The kernel may take only part of the line; the loop goes on from the first byte not yet
        // written.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    line.pop_back();
    // The flag is cleared only once the whole line is written, and the leading newline is removed
    // so that the caller gets the bare object text.
    if (newline_first_) {
        newline_first_ = false;
        line.erase(0, 1);
    }
    return line;
}

void JsonLinesFile::sync() {
    sync_to_disk(fd_, named());
}

std::string JsonLinesFile::named() const {
    return role_.what.empty() ? path_ : role_.what + " " + path_;
}

void sync_to_disk(int fd, const std::string& path) {
    if (fsync(fd) != 0) {
        throw RunFailure("cannot save " + path + " to disk: " + std::strerror(errno) +
                         "; its last lines may be lost: rerun the same command to carry on");
    }
}

} // namespace vek::host
