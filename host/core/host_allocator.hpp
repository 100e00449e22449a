// The vek tool's host allocator entry points report a refused allocation through here.
#pragma once

namespace vek::host {

// The record pipe of the child run in progress, or -1: a refused allocation is sent there
// as the run's failure message before the process aborts.
extern int allocation_failure_fd;

// Takes the size and alignment of a refused request; sends the message to
// allocation_failure_fd, if any, and prints it on standard error.
void report_refused_allocation(unsigned long long size, unsigned long long align);

} // namespace vek::host
