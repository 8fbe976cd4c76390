// Which threads of this process did work during a stretch of a test: the CPU
// time of every thread, read from /proc before and after, so that a job limit
// can be checked by the threads that ran rather than by timing.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace zyntest {

// CPU nanoseconds each thread of the process has run so far, by thread id.
inline std::map<std::string, uint64_t> ThreadCPUTimes()
{
    std::map<std::string, uint64_t> times;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return times;
    while (const dirent* entry = readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id == "." || id == "..")
            continue;
        std::ifstream stat("/proc/self/task/" + id + "/schedstat");
        uint64_t nanoseconds = 0;
        if (stat >> nanoseconds)
            times[id] = nanoseconds;
    }
    closedir(tasks);
    return times;
}

// How many threads ran for more than `threshold` nanoseconds between two
// readings (threads that started in between count from zero).
inline uint32_t BusyThreads(const std::map<std::string, uint64_t>& before,
                            const std::map<std::string, uint64_t>& after, uint64_t threshold)
{
    uint32_t busy = 0;
    for (const auto& [id, nanoseconds] : after) {
        const auto earlier = before.find(id);
        const uint64_t start = earlier == before.end() ? 0 : earlier->second;
        busy += nanoseconds - start > threshold ? 1u : 0u;
    }
    return busy;
}

} // namespace zyntest
