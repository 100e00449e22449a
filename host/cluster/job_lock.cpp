/*
 * Ties an exclusive flock on the folder's lock file to the lifetime of an object: one attempt
 * without waiting, then a notice and a blocking wait if another process holds it.
 */
#include "host/cluster/job_lock.hpp"

#include "host/errors/errors.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vek::host {

JobFolderLock::JobFolderLock(const std::string& dir) {
    const std::string path = dir + "/job.lock";
    // Close-on-exec matters because an inherited descriptor would share the lock and could keep it
    // held after this process ends.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        throw InputError("cannot open " + path + ": " + std::strerror(errno) +
                         " (it keeps two vek submit runs on this folder apart)");
    }
    // Takes the errno text before close can change it, and closes here because a throwing
    // constructor runs no destructor.
    const auto refuse = [&] {
        std::string message = std::strerror(errno);
        message.insert(0, "cannot lock " + path + ": ");
        close(fd_);
        throw InputError(message);
    };
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        return;
    }
    if (errno != EWOULDBLOCK) {
        refuse();
    }
    std::fprintf(stderr, "vek: waiting for another vek submit on %s to finish\n", dir.c_str());
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            refuse();
        }
    }
}

JobFolderLock::~JobFolderLock() {
    close(fd_);
}

} // namespace vek::host
