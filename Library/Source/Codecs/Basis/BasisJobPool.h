// The threads of one Basis Universal encode: the calling thread plus
// threads - 1 workers started for the call and joined when the pool is
// destroyed. Work is handed out as index ranges, so what each index computes
// must not depend on which thread runs it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zyntexture::basis {

class CBasisJobPool {
public:
    // threads 0 or 1 runs everything on the calling thread. Workers that the
    // system refuses to start are simply not there.
    explicit CBasisJobPool(uint32_t threads);
    ~CBasisJobPool();
    CBasisJobPool(const CBasisJobPool&) = delete;
    CBasisJobPool& operator=(const CBasisJobPool&) = delete;

    uint32_t Threads() const { return uint32_t(m_Workers.size()) + 1; }

    // Runs fn(i) for every i in [0, count) on all threads and waits. False when
    // any call returned false; the remaining indices are then skipped. A call
    // that throws (std::bad_alloc) stops the batch the same way, and the
    // first exception is rethrown here once every thread has left it.
    [[nodiscard]] bool For(uint32_t count, const std::function<bool(uint32_t)>& fn);

private:
    void WorkerLoop();
    void RunShare();

    std::vector<std::thread> m_Workers;
    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Finished;
    uint64_t m_Batch = 0;  // guarded by m_Mutex
    uint32_t m_Busy = 0;   // workers still in the current batch; guarded by m_Mutex
    bool m_Stop = false;   // guarded by m_Mutex
    const std::function<bool(uint32_t)>* m_Fn = nullptr;
    uint32_t m_Count = 0;
    std::atomic<uint32_t> m_Next{0};
    std::atomic<bool> m_Failed{false};
    std::exception_ptr m_Failure; // guarded by m_Mutex while a batch runs
};

} // namespace zyntexture::basis
