// Which threads ran the library's threaded work during a stretch of a test, as
// the library notes them itself (TestHooks.h): a job limit is checked by the
// threads that did the work, whatever the scheduler did meanwhile.
#pragma once

#include "TestHooks.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace zyntest {

// Records from construction (or the last Restart) until destruction.
class CJobThreadRecord {
public:
    CJobThreadRecord() { zyntexture::RecordJobThreadsForTesting(true); }
    ~CJobThreadRecord() { zyntexture::RecordJobThreadsForTesting(false); }
    CJobThreadRecord(const CJobThreadRecord&) = delete;
    CJobThreadRecord& operator=(const CJobThreadRecord&) = delete;

    // Forgets the threads noted so far.
    void Restart() { zyntexture::RecordJobThreadsForTesting(true); }
    // The distinct threads that ran a share of the work.
    std::vector<std::thread::id> Threads() const { return zyntexture::RecordedJobThreadsForTesting(); }
    // Whether the calling thread was one of them.
    bool RanHere() const
    {
        const std::vector<std::thread::id> threads = Threads();
        return std::find(threads.begin(), threads.end(), std::this_thread::get_id()) != threads.end();
    }
};

} // namespace zyntest
