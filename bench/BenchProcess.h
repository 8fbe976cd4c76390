// Running the programs of the build tree from a benchmark, as a user would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zynbench {

// Runs a program with its output discarded and returns its exit status (-1
// when it could not run); peakBytes receives its peak resident set.
inline int RunMeasured(const std::string& program, const std::vector<std::string>& arguments, uint64_t& peakBytes)
{
    std::vector<std::string> copies = arguments;
    std::string path = program;
    std::vector<char*> argv{path.data()};
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return -1;
    peakBytes = uint64_t(usage.ru_maxrss) * 1024;
    return WEXITSTATUS(status);
}

// Runs a program with its output discarded; its exit status, or -1.
inline int RunQuietly(const std::string& program, const std::vector<std::string>& arguments)
{
    uint64_t peakBytes = 0;
    return RunMeasured(program, arguments, peakBytes);
}

// The program sits next to the benchmarks in the build tree.
inline std::string CLIPath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "CLI" / "ZYNTexToolCLI")
        .string();
}

} // namespace zynbench
