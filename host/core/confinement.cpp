#include "host/core/confinement.hpp"

#include "host/core/process.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/ioprio.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vek::host {

namespace {

// Gives up every capability, now and for anything this process could become, so that a
// child of a tool run as root is held by the same rules as anyone's (it could otherwise
// trace the parent, which not being dumpable does not stop).
std::string drop_capabilities() {
    for (unsigned long cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
        // Refused without CAP_SETPCAP, when there is nothing to give up anyway.
        prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, data) != 0) {
        return std::string("cannot give up the capabilities: ") + std::strerror(errno);
    }
    return {};
}

// Takes an argument's position, a comparison and its operands (the mask first for a masked
// one); returns the condition. (libseccomp's own macros are C compound literals.)
scmp_arg_cmp when_arg(unsigned arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    scmp_arg_cmp c{};
    c.arg = arg;
    c.op = op;
    c.datum_a = a;
    c.datum_b = b;
    return c;
}

// Takes an argument's position and a value; returns the condition that the argument, an
// int or unsigned int to the kernel, is that value. Only the low 32 bits are compared:
// the kernel ignores the others, which a plug-in could otherwise set to pass the filter.
scmp_arg_cmp int_arg_is(unsigned arg, unsigned long value) {
    return when_arg(arg, SCMP_CMP_MASKED_EQ, 0xffffffffU, value & 0xffffffffU);
}

// The filter's rules: each refuses one system call, or one use of it, with an errno.
class Filter {
public:
    Filter() : ctx_(seccomp_init(SCMP_ACT_ALLOW)) {}
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    ~Filter() {
        if (ctx_ != nullptr) {
            seccomp_release(ctx_);
        }
    }

    // Takes system calls; refuses them whatever their arguments.
    // (A call this libseccomp has no number for is one that the kernels it knows lack.)
    void refuse(std::initializer_list<int> calls, int error = EPERM) {
        for (const int call : calls) {
            if (call >= 0) {
                add(seccomp_rule_add(ctx_, SCMP_ACT_ERRNO(error), call, 0));
            }
        }
    }
    // Takes a system call and one comparison of an argument; refuses the call when it holds.
    void refuse_when(int call, scmp_arg_cmp when) {
        add(seccomp_rule_add(ctx_, SCMP_ACT_ERRNO(EPERM), call, 1, when));
    }
    // Takes a system call and the argument that holds open flags; refuses an open that
    // could write, create or truncate.
    void refuse_writing_open(int call, unsigned flags_arg) {
        for (const unsigned bit :
             {unsigned{O_WRONLY}, unsigned{O_RDWR}, unsigned{O_CREAT}, unsigned{O_TRUNC}}) {
            refuse_when(call, when_arg(flags_arg, SCMP_CMP_MASKED_EQ, bit, bit));
        }
    }

    // Returns an empty text once the filter is in force, or why it is not.
    std::string load() {
        if (std::string failure = check(); !failure.empty()) {
            return failure;
        }
        if (const int rc = seccomp_attr_set(ctx_, SCMP_FLTATR_CTL_NNP, 1); rc != 0) {
            return std::string("cannot set no-new-privileges: ") + std::strerror(-rc);
        }
        optimize();
        if (const int rc = seccomp_load(ctx_); rc != 0) {
            return std::string("cannot install the system-call filter: ") + std::strerror(-rc);
        }
        return {};
    }

    // Takes where to put the filter's program; fills it with the program that load
    // installs. Returns an empty text, or why there is none.
    std::string compile(std::vector<sock_filter>& program) {
        if (std::string failure = check(); !failure.empty()) {
            return failure;
        }
        optimize();
        // Through a pipe, which the file size limit does not cut short (libseccomp takes
        // a short write for success). The pipe holds twice the longest program the kernel
        // takes, so that the write never waits and a full pipe is a program too long.
        constexpr std::size_t longest = BPF_MAXINSNS * sizeof(sock_filter);
        const auto failed = [](const char* what) {
            return std::string("cannot build the system-call filter: ") + what;
        };
        Pipe pipe;
        if (std::string failure = open_pipe(pipe); !failure.empty()) {
            return failed(failure.c_str());
        }
        const int capacity = fcntl(pipe.write.get(), F_SETPIPE_SZ, static_cast<int>(2 * longest));
        if (capacity < 0 || fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK) != 0) {
            return failed(std::strerror(errno));
        }
        if (static_cast<std::size_t>(capacity) <= longest) {
            return failed("no pipe holds its program");
        }
        if (const int rc = seccomp_export_bpf(ctx_, pipe.write.get()); rc != 0) {
            return failed(std::strerror(-rc));
        }
        pipe.write.reset();
        std::vector<char> bytes(static_cast<std::size_t>(capacity));
        std::size_t size = 0;
        for (ssize_t n;
             (n = read(pipe.read.get(), bytes.data() + size, bytes.size() - size)) != 0;) {
            if (n < 0 && errno != EINTR) {
                return failed(std::strerror(errno));
            }
            size += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        if (size == 0 || size > longest || size % sizeof(sock_filter) != 0) {
            return failed("its program is longer than the kernel takes, or cut short");
        }
        program.resize(size / sizeof(sock_filter));
        std::memcpy(program.data(), bytes.data(), size);
        return {};
    }

private:
    std::string check() const {
        if (ctx_ == nullptr) {
            return "cannot build the system-call filter";
        }
        if (failed_ != 0) {
            return std::string("cannot build the system-call filter: ") + std::strerror(-failed_);
        }
        return {};
    }
    // A binary tree over the call numbers: every system call of the plug-in passes the
    // filter, which a list of hundreds of rules would slow down.
    void optimize() { seccomp_attr_set(ctx_, SCMP_FLTATR_CTL_OPTIMIZE, 2); }

    void add(int rc) {
        if (rc != 0 && failed_ == 0) {
            failed_ = rc;
        }
    }

    scmp_filter_ctx ctx_;
    int failed_ = 0;
};

// Takes the filter to fill and the pid of the child that will install it; adds the rules.
void add_rules(Filter& f, pid_t child) {
    const auto self = static_cast<scmp_datum_t>(child);

    // Files: nothing is opened for writing, and nothing in a folder changes.
    f.refuse_writing_open(SCMP_SYS(open), 1);
    f.refuse_writing_open(SCMP_SYS(openat), 2);
    f.refuse({SCMP_SYS(openat2)}, ENOSYS); // its flags lie behind a pointer; open remains
    f.refuse({SCMP_SYS(creat),
              SCMP_SYS(link),
              SCMP_SYS(linkat),
              SCMP_SYS(symlink),
              SCMP_SYS(symlinkat),
              SCMP_SYS(rename),
              SCMP_SYS(renameat),
              SCMP_SYS(renameat2),
              SCMP_SYS(unlink),
              SCMP_SYS(unlinkat),
              SCMP_SYS(mkdir),
              SCMP_SYS(mkdirat),
              SCMP_SYS(rmdir),
              SCMP_SYS(mknod),
              SCMP_SYS(mknodat),
              SCMP_SYS(truncate),
              SCMP_SYS(chmod),
              SCMP_SYS(fchmodat),
              SCMP_SYS(chown),
              SCMP_SYS(lchown),
              SCMP_SYS(fchownat),
              SCMP_SYS(utime),
              SCMP_SYS(utimes),
              SCMP_SYS(utimensat),
              SCMP_SYS(futimesat),
              SCMP_SYS(setxattr),
              SCMP_SYS(lsetxattr),
              SCMP_SYS(removexattr),
              SCMP_SYS(lremovexattr),
              SCMP_SYS(name_to_handle_at),
              SCMP_SYS(open_by_handle_at)});

    // Processes: threads only, so that the child is the solve's whole process tree.
    f.refuse({SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(execve), SCMP_SYS(execveat)});
    f.refuse_when(SCMP_SYS(clone), when_arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    f.refuse({SCMP_SYS(clone3)}, ENOSYS); // its flags lie behind a pointer; clone remains
    f.refuse({SCMP_SYS(setsid), SCMP_SYS(setpgid)});

    // Other processes: no signal but to itself, no tracing, no reading or writing of
    // their memory or descriptors. (A comparison "not equal" takes all 64 bits, so that a
    // value with any high bit set is refused too.)
    f.refuse_when(SCMP_SYS(kill), when_arg(0, SCMP_CMP_NE, self));
    f.refuse_when(SCMP_SYS(tgkill), when_arg(0, SCMP_CMP_NE, self));
    f.refuse_when(SCMP_SYS(rt_sigqueueinfo), when_arg(0, SCMP_CMP_NE, self));
    f.refuse_when(SCMP_SYS(rt_tgsigqueueinfo), when_arg(0, SCMP_CMP_NE, self));
    // Nor, through a descriptor it owns, signals sent by the kernel to another process.
    for (const int command : {F_SETOWN, F_SETOWN_EX, F_SETSIG}) {
        f.refuse_when(SCMP_SYS(fcntl), int_arg_is(1, command));
    }
    // No scheduling of any process but itself (the parent's priority, or every process
    // of its user's at once).
    f.refuse_when(SCMP_SYS(setpriority), when_arg(0, SCMP_CMP_NE, PRIO_PROCESS));
    for (const int call : {SCMP_SYS(setpriority), SCMP_SYS(ioprio_set)}) {
        f.refuse_when(call, when_arg(1, SCMP_CMP_NE, 0));
    }
    f.refuse_when(SCMP_SYS(ioprio_set), when_arg(0, SCMP_CMP_NE, IOPRIO_WHO_PROCESS));
    for (const int call : {SCMP_SYS(sched_setaffinity), SCMP_SYS(sched_setscheduler),
                           SCMP_SYS(sched_setparam), SCMP_SYS(sched_setattr)}) {
        f.refuse_when(call, when_arg(0, SCMP_CMP_NE, 0));
    }
    f.refuse({SCMP_SYS(tkill), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
              SCMP_SYS(process_vm_writev), SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_getfd),
              SCMP_SYS(pidfd_send_signal), SCMP_SYS(kcmp), SCMP_SYS(move_pages),
              SCMP_SYS(migrate_pages)});

    // Memory and objects that the address-space limit does not count, or that outlive
    // the process; and sockets, the way to every other program on the machine.
    f.refuse({SCMP_SYS(memfd_create), SCMP_SYS(memfd_secret), SCMP_SYS(shmget), SCMP_SYS(msgget),
              SCMP_SYS(semget), SCMP_SYS(mq_open), SCMP_SYS(add_key), SCMP_SYS(request_key),
              SCMP_SYS(keyctl), SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(userfaultfd),
              SCMP_SYS(bpf), SCMP_SYS(perf_event_open), SCMP_SYS(fanotify_init)});
    // io_uring runs opens and writes of its own, which this filter would never see.
    f.refuse({SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)});

    // What was set up before the plug-in came: namespaces and mounts, being ended with
    // the parent, and not being dumpable.
    // (Its own limits it may set: without capabilities it can only lower a hard limit,
    // and the memory limit is set after this filter, soft and hard alike.)
    f.refuse({SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount), SCMP_SYS(umount2),
              SCMP_SYS(pivot_root), SCMP_SYS(chroot), SCMP_SYS(open_tree), SCMP_SYS(move_mount),
              SCMP_SYS(fsopen), SCMP_SYS(fsmount), SCMP_SYS(fspick)});
    f.refuse_when(SCMP_SYS(prlimit64), when_arg(0, SCMP_CMP_NE, 0)); // another process
    for (const int option : {PR_SET_DUMPABLE, PR_SET_PDEATHSIG, PR_SET_PTRACER}) {
        f.refuse_when(SCMP_SYS(prctl), int_arg_is(0, option));
    }

    // A terminal the child writes its errors to would otherwise take typed input from it,
    // or be taken over: its foreground group (which then gets the user's Ctrl-C instead
    // of vek), its controlling session, its line discipline, the console.
    for (const unsigned long request :
         {TIOCSTI, TIOCLINUX, TIOCSPGRP, TIOCSCTTY, TIOCSETD, TIOCCONS}) {
        f.refuse_when(SCMP_SYS(ioctl), int_arg_is(1, request));
    }
    // Calls newer than this libseccomp's table, which it cannot name: fchmodat2 (as
    // chmod), and everything after futex_requeue, refused as a kernel without them would
    // (the C library falls back on ENOSYS). New calls share their numbers on every
    // architecture.
    constexpr int fchmodat2 = 452;
    constexpr int first_unnamed = 457;
    constexpr int beyond_every_table = 1024;
    f.refuse({fchmodat2});
    for (int call = first_unnamed; call < beyond_every_table; ++call) {
        f.refuse({call}, ENOSYS);
    }
}

// Takes the pid of the child that will install the filter, and where to put the
// program; fills it with the filter's program for that child. Returns an empty text, or
// why there is none.
std::string filter_program(pid_t child, std::vector<sock_filter>& program) {
    Filter f;
    add_rules(f, child);
    return f.compile(program);
}

// The filter's program, compiled once in the parent, and where in it the child's pid is
// (the only thing in it that is the child's own), so that each child only puts its pid
// in and installs it: building the program anew takes libseccomp milliseconds, longer
// than a small solve.
struct CompiledFilter {
    std::vector<sock_filter> program;
    std::vector<std::size_t> pid_at; // instructions whose operand is the child's pid
    std::string failure;             // why there is no program, or empty
    pid_t compiled_by = 0;
};

// Returns the program for any child: compiled for two pids, the instructions that differ
// being those that compare with the pid. Anything else differing is a failure (a child
// then builds its own program, as one would without this).
CompiledFilter compile_filter() {
    // Two pids with no bit in common, so that every operand that is the pid differs.
    constexpr pid_t first = 0x2a2a2a;
    constexpr pid_t second = 0x151515;
    CompiledFilter compiled;
    compiled.compiled_by = getpid();
    std::vector<sock_filter> other;
    if (compiled.failure = filter_program(first, compiled.program); !compiled.failure.empty()) {
        return compiled;
    }
    if (compiled.failure = filter_program(second, other); !compiled.failure.empty()) {
        return compiled;
    }
    const auto unforeseen = [&compiled] {
        compiled.failure = "the system-call filter depends on the child's pid other than as "
                           "an operand";
        return compiled;
    };
    if (other.size() != compiled.program.size()) {
        return unforeseen();
    }
    for (std::size_t i = 0; i < other.size(); ++i) {
        const sock_filter& a = compiled.program[i];
        const sock_filter& b = other[i];
        if (a.code == b.code && a.jt == b.jt && a.jf == b.jf && a.k == b.k) {
            continue;
        }
        if (a.code != b.code || a.jt != b.jt || a.jf != b.jf || a.k != first || b.k != second) {
            return unforeseen();
        }
        compiled.pid_at.push_back(i);
    }
    // Every operand that is the pid compiled for is one of the child's pid.
    std::size_t operands_first = 0;
    for (const sock_filter& instruction : compiled.program) {
        operands_first += instruction.k == static_cast<__u32>(first) ? 1 : 0;
    }
    if (compiled.pid_at.empty() || operands_first != compiled.pid_at.size() ||
        compiled.program.size() > BPF_MAXINSNS) {
        return unforeseen();
    }
    return compiled;
}

// Takes a compiled filter and a pid; returns whether that pid is the operand of another
// instruction of the program. libseccomp shares the blocks of a program that come out
// the same, which an operand equal to the pid can make happen: the program built for
// that pid is then shorter than the compiled one, though it does the same.
bool pid_is_another_operand(const CompiledFilter& compiled, pid_t pid) {
    const auto value = static_cast<__u32>(pid);
    std::size_t next_pid_at = 0;
    for (std::size_t i = 0; i < compiled.program.size(); ++i) {
        if (next_pid_at < compiled.pid_at.size() && compiled.pid_at[next_pid_at] == i) {
            ++next_pid_at;
        } else if (compiled.program[i].k == value) {
            return true;
        }
    }
    return false;
}

const CompiledFilter& compiled_filter() {
    static const CompiledFilter compiled = compile_filter();
    return compiled;
}

// Takes a program for another pid, where that pid is in it, and the pid to put there;
// returns the program for that pid in `out`, which holds at least as many instructions.
void put_pid(const std::vector<sock_filter>& program, const std::vector<std::size_t>& pid_at,
             pid_t pid, sock_filter* out) {
    std::copy(program.begin(), program.end(), out);
    for (const std::size_t i : pid_at) {
        out[i].k = static_cast<__u32>(pid);
    }
}

// Takes a program and its length; installs it in this process. Returns an empty text once
// the filter is in force, or why it is not.
std::string install(sock_filter* program, std::size_t length) {
    sock_fprog prog{};
    prog.len = static_cast<unsigned short>(length);
    prog.filter = program;
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) != 0) {
        return std::string("cannot install the system-call filter: ") + std::strerror(errno);
    }
    return {};
}

// Takes a pid and room for BPF_MAXINSNS instructions; puts there the program compiled
// before the fork with that pid put in, allocating nothing. Returns its length, or 0 when
// it would not be the very program libseccomp builds for this pid (a pid that is another
// operand of it: a few hundred small ones), or there is none: that pid's program must be
// built for it.
std::size_t compiled_program_for(pid_t pid, sock_filter* out) {
    const CompiledFilter& compiled = compiled_filter();
    if (!compiled.failure.empty() || pid_is_another_operand(compiled, pid)) {
        return 0;
    }
    put_pid(compiled.program, compiled.pid_at, pid, out);
    return compiled.program.size();
}

// Installs the filter for this process: the program compiled before the fork if it can,
// else one built here. Returns an empty text once the filter is in force, or why it is not.
std::string load_filter() {
    // Compiled in the parent (protect_from_children), never in each child.
    assert(compiled_filter().compiled_by != getpid());
    const pid_t self = getpid();
    std::array<sock_filter, BPF_MAXINSNS> compiled; // 32 KiB, on the stack
    if (const std::size_t length = compiled_program_for(self, compiled.data()); length != 0) {
        return install(compiled.data(), length);
    }
    Filter f;
    add_rules(f, self);
    return f.load();
}

// Takes a program; returns its bytes.
std::string bytes_of(const sock_filter* program, std::size_t length) {
    return {reinterpret_cast<const char*>(program), length * sizeof(sock_filter)};
}

} // namespace

void keep_only_standard_streams_and(int fd) {
    assert(fd > STDERR_FILENO);
    if (fd > 3) {
        close_range(3, static_cast<unsigned>(fd) - 1, 0);
    }
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
}

void protect_from_children() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    compiled_filter();
}

std::string confine_child() {
    // Inherited from the parent as well; said again since the filter below keeps it.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Nor does the kernel write a core file for it into the caller's folder.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (std::string failure = drop_capabilities(); !failure.empty()) {
        return failure;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return std::string("cannot set no-new-privileges: ") + std::strerror(errno);
    }
    return load_filter();
}

std::string installed_filter_program(pid_t pid) {
    std::vector<sock_filter> program(BPF_MAXINSNS);
    if (const std::size_t length = compiled_program_for(pid, program.data()); length != 0) {
        return bytes_of(program.data(), length);
    }
    return fresh_filter_program(pid);
}

std::string fresh_filter_program(pid_t pid) {
    std::vector<sock_filter> program;
    if (!filter_program(pid, program).empty()) {
        return {};
    }
    return bytes_of(program.data(), program.size());
}

} // namespace vek::host
