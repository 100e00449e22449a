// The lock of a job folder: vek submit and every vek submit --resume on one folder hold it
// while they read job.json, decide and submit, so that two resumes at once submit one
// array between them (the second sees the first's tasks pending), not two.
#pragma once

#include <string>

namespace vek::host {

class JobFolderLock {
public:
    // Takes the job folder (it exists); locks DIR/job.lock (created), waiting for another
    // vek that holds it, and saying so on standard error. Throws InputError when the lock
    // file cannot be opened or locked.
    explicit JobFolderLock(const std::string& dir);
    JobFolderLock(const JobFolderLock&) = delete;
    JobFolderLock& operator=(const JobFolderLock&) = delete;
    ~JobFolderLock(); // unlocks

private:
    int fd_ = -1;
};

} // namespace vek::host
