// Running a program that saves a large file and sending it a signal as soon as
// the save's temporary file appears, for the tests of what a killed run leaves.
#pragma once

#include "ZYNTexLib/SaveTransaction.h"

#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zyntest {

// Starts command (program path first) in dir with standard output and error
// discarded; returns the child's pid, or -1 when it could not start.
inline pid_t StartQuietlyIn(const std::string& dir, std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (std::string& s : command)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Starts command as StartQuietlyIn does and sends it the signal when a save
// temporary appears in dir.
// Returns the child's wait status, or -1 when no temporary was seen. On a busy
// machine the signal can arrive after the write has finished: callers repeat
// until the status shows the kill.
inline int RunAndSignalWhileWriting(const std::string& dir, int signal, const std::vector<std::string>& command)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0)
        return -1;
    const pid_t child = StartQuietlyIn(dir, command);
    bool seen = false;
    alignas(inotify_event) char events[4096];
    pollfd waiting{watch, POLLIN, 0};
    while (child > 0 && !seen && poll(&waiting, 1, 60000) > 0) {
        const ssize_t length = read(watch, events, sizeof(events));
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && zyntexture::IsSaveTemporaryName(event->name))
                seen = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (seen)
        kill(child, signal);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    close(watch);
    return seen ? status : -1;
}

} // namespace zyntest
