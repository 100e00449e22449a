// What keeps the plug-in's code, which is someone else's, inside the child process that
// runs it.
//
// The child is confined without privileges, cgroups or namespaces, so that it works on
// any machine where the tool runs as an ordinary user:
//   - the parent is not dumpable, so that no process of its user without CAP_SYS_PTRACE
//     can trace it, read or write its memory, or open what it holds through
//     /proc/PID/fd (its results file, the pipes of its other solves);
//   - the child keeps only its standard streams and its record pipe (supervisor.cpp),
//     gives up every capability it has (a tool run as root), and sets no-new-privileges;
//   - a seccomp filter, inherited by every thread and kept across any exec, refuses what
//     would leave the child: opening any file for writing, creating, renaming or removing
//     files, starting processes (fork, vfork, exec; only threads are allowed), sockets,
//     shared memory that the address-space limit does not see (memfd, System V and POSIX
//     segments, which also outlive the process), signals to any process but itself,
//     tracing, io_uring (whose operations the filter would not see), new namespaces,
//     changing another process's limits, and pushing input into a terminal.
// Since the plug-in can start no process, the child is the whole process tree of the
// solve: its memory limit (memory_limit.hpp) covers every mapping the solve holds, and
// nothing outlives the child, which the parent kills and reaps.
#pragma once

#include <sys/types.h>

#include <string>

namespace vek::host {

// In the parent, before it forks a child that will load a plug-in: makes this process
// not dumpable (see above), and compiles the filter's program once for every child it
// forks (each then only installs it). Idempotent; safe from several threads.
void protect_from_children();

// In the child: takes its record pipe (above standard error); closes every descriptor but standard
// input, output and error and that one, whatever the parent held (its results file, the pipes of
// its other solves, its locks).
void keep_only_standard_streams_and(int fd);

// In the child, after its descriptors were closed, before its memory limit is set (which
// then binds even a child that was root) and before the instance is read or the plug-in
// loaded: applies everything above, and forbids core files. Returns an empty text, or
// what could not be applied (the child must then not load the plug-in).
std::string confine_child();

// For tests: takes a pid; returns the filter's program (its instructions' bytes) for a
// child with that pid, as each child installs it (compiled once per process, the pid put
// in), and as libseccomp builds it afresh for that pid. Empty when it cannot be built.
std::string installed_filter_program(pid_t pid);
std::string fresh_filter_program(pid_t pid);

} // namespace vek::host
