/*
 * Reads a shard file whole under its lock, sorts its lines into kept and cut short, and rewrites
 * the file only once every line has been judged. The first line that is neither ends the pass with
 * a refusal, before anything is written. The lock is taken before the read and held until the
 * function returns, so no process that takes the same lock changes the file in between.
 */
#include "host/cluster/shard_repair.hpp"

#include "host/batch/results_record.hpp"
#include "host/cluster/cluster_job.hpp"
#include "host/errors/errors.hpp"

#include <boost/json/stream_parser.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vek::host {

namespace {

std::string read_all(int fd, const std::string& path) {
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return data;
        }
        if (n < 0 && errno != EINTR) {
            throw RunFailure("cannot read the shard file " + path + ": " + std::strerror(errno));
        }
        if (n > 0) {
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

bool blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// Closes the descriptor (and so drops its lock) on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() { close(fd); }
};

} // namespace

bool is_cut_short(const std::string& line) {
    if (line.empty() || line.front() != '{') {
        return false;
    }
    boost::json::stream_parser parser;
    boost::system::error_code ec;
    // Running out of text is no error here, because the parser is never told that the input ends.
    // `{"a":1` leaves it waiting for more, so the line is cut short; `{"a":1}` is done and `{a` is
    // an error, so neither is.
    parser.write_some(line.data(), line.size(), ec);
    return !ec && !parser.done();
}

ShardRepair repair_shard(const std::string& path, bool dry_run) {
    ShardRepair repair;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return repair;
        }
        throw RunFailure("cannot open the shard file " + path + ": " + std::strerror(errno));
    }
    const Descriptor held{fd};
    // Does not wait: when the lock is held elsewhere, the result is busy at once, with nothing
    // read.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        repair.busy = true;
        return repair;
    }
    const std::string data = read_all(fd, path);
    std::vector<std::string> kept;
    std::size_t number = 0;
    for (std::size_t start = 0; start < data.size();) {
        // The last line may lack its newline: find then gives npos and min picks the size. For
        // "ab\ncd", end is 2 and then 5, and start becomes 6, which ends the loop.
        const std::size_t end = std::min(data.find('\n', start), data.size());
        const std::string line = data.substr(start, end - start);
        start = end + 1;
        ++number;
        if (blank(line) || ResultRecord::from_json(line)) {
            kept.push_back(line);
        } else if (is_cut_short(line)) {
            ++repair.dropped;
        } else {
            // `dropped` may already count earlier lines, but returning here leaves the file as it
            // was.
            repair.refusal = "line " + std::to_string(number) + " of " + path +
                             " is neither a result record nor one cut short, so its task "
                             "would refuse the file: move that line (or the file, to run the "
                             "whole shard again) away and resume again";
            return repair;
        }
    }
    if (repair.dropped > 0 && !dry_run) {
        std::string text;
        for (const std::string& line : kept) {
            text += line + "\n";
        }
        write_whole_file(path, text);
    }
    return repair;
}

} // namespace vek::host
