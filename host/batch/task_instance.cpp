/*
 * Builds a task's instance from its index or its file, and tells which tasks can be built again at
 * will.
 */
#include "host/batch/task_instance.hpp"

#include "host/readers/generate_checked.hpp"
#include "host/readers/instance_io.hpp"

#include <sys/stat.h>

namespace vek::host {

satisfiability::Challenge build_instance(const BatchTask& task, InstanceFileFacts* facts) {
    return task.generated()
               ? generate_checked(satisfiability::seed_of_index(*task.index), task.parameters)
               : read_instance_file(task.file, task.file_seed, facts);
}

bool parent_can_build(const BatchTask& task) {
    if (task.generated()) {
        return true;
    }
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as one; a path it fails on
    // gives false.
    return stat(task.file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace vek::host
