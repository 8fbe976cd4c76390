// Running a program and sending it a signal while it saves, for the tests of
// what a killed run leaves.
#pragma once

#include "ZYNTexLib/SaveTransaction.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zyntest {

// Signals whose default action ends a process, of every kind: the usual
// ones, those that dump core, the user, timer and real-time signals.
inline std::vector<int> SignalsThatEndAProcess()
{
    return {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,   SIGABRT, SIGUSR1,
            SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGXCPU, SIGRTMIN + 3};
}

// Starts command (program path first) in dir with standard output and error
// discarded, every signal at its default action (whatever the test runner
// ignores) and no core dumps; returns the child's pid, or -1 when it could
// not start. A traced child stops at its exec for its parent to trace it.
inline pid_t StartQuietlyIn(const std::string& dir, std::vector<std::string> command, bool traced = false)
{
    std::vector<char*> argv;
    for (std::string& s : command)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0 || (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0))
            _exit(127);
        for (int signal = 1; signal <= SIGRTMAX; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP)
                ::signal(signal, SIG_DFL);
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Whether dir holds a save temporary; throws when dir cannot be read.
inline bool HoldsSaveTemporary(const std::filesystem::path& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (zyntexture::IsSaveTemporaryName(entry.path().filename().string()))
            return true;
    return false;
}

// Runs command as StartQuietlyIn does, but traced, and sends it the signal as
// it enters the first system call for which chosen(call number) is true. The
// call in hand completes and the signal is taken on its return, or later if
// the program blocks it then, before the program can make another call: the
// signal arrives at a known point of the run, whatever the scheduler does.
// Returns the child's wait status, or -1 when it could not be traced or ended
// without such a call.
template <typename Chosen>
int RunAndSignalAtCall(const std::string& dir, int signal, const std::vector<std::string>& command, Chosen chosen)
{
    const pid_t child = StartQuietlyIn(dir, command, true);
    int status = 0;
    // The child stops at its exec; from there it stops at every system call.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        return -1;
    }
    int pass = 0; // a signal the child was sent, handed on when it resumes
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, pass) != 0 || waitpid(child, &status, 0) != child)
            break;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return -1;
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info call{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof(call), &call) <= 0 || call.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        if (chosen(call.entry.nr)) {
            kill(child, signal);
            if (ptrace(PTRACE_DETACH, child, nullptr, nullptr) != 0)
                break;
            waitpid(child, &status, 0);
            return status;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// The signal at the first write once a save temporary is in dir: while the
// save is under way.
inline int RunAndSignalWhileWriting(const std::string& dir, int signal, const std::vector<std::string>& command)
{
    return RunAndSignalAtCall(dir, signal, command, [&dir](uint64_t number) {
        return (number == SYS_write || number == SYS_pwrite64 || number == SYS_writev || number == SYS_pwritev) &&
               HoldsSaveTemporary(dir);
    });
}

// The signal at the n-th rename (counted from 1) of the run.
inline int RunAndSignalAtRename(const std::string& dir, int signal, const std::vector<std::string>& command, int n)
{
    int renames = 0;
    return RunAndSignalAtCall(dir, signal, command, [&renames, n](uint64_t number) {
        return (number == SYS_rename || number == SYS_renameat || number == SYS_renameat2) && ++renames == n;
    });
}

} // namespace zyntest
