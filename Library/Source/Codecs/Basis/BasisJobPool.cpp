/*
 * Runs a batch of indexed calls on the calling thread plus worker threads. For publishes the
 * function and the count, bumps a batch counter under the mutex and wakes the workers. Every
 * thread then claims indices from a shared atomic counter in RunShare until they run out. Each
 * worker lowers the busy count when it is done, and For waits for that count to reach zero before
 * reporting failure or rethrowing the first exception.
 */
#include "Codecs/Basis/BasisJobPool.h"
#include "TestHooks.h"

#include <new>
#include <system_error>
#include <utility>

namespace zyntexture::basis {

CBasisJobPool::CBasisJobPool(uint32_t threads)
{
    // Starts at 1 because the calling thread is counted as one of the threads.
    for (uint32_t i = 1; i < threads; ++i) {
        try {
            m_Workers.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            // A worker that cannot be started ends the loop, so the pool simply runs with fewer
            // workers.
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

CBasisJobPool::~CBasisJobPool()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Wake.notify_all();
    for (std::thread& t : m_Workers)
        t.join();
}

void CBasisJobPool::RunShare()
{
    const testhooks::CJobShare share;
    for (;;) {
        const uint32_t i = m_Next.fetch_add(1, std::memory_order_relaxed);
        if (i >= m_Count)
            return;
        // After a failure, indices are still claimed but skipped, so the counter runs out quickly.
        if (m_Failed.load(std::memory_order_relaxed))
            continue;
        try {
            if (!(*m_Fn)(i))
                m_Failed = true;
        } catch (...) {
            m_Failed = true;
            // The mutex guards only the exception pointer, and the first exception stored wins.
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Failure)
                m_Failure = std::current_exception();
        }
    }
}

void CBasisJobPool::WorkerLoop()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        // Comparing with the last batch seen makes a worker join each batch once and ignore
        // spurious wakeups.
        m_Wake.wait(lock, [&] { return m_Stop || m_Batch != seen; });
        if (m_Stop)
            return;
        seen = m_Batch;
        lock.unlock();
        RunShare();
        lock.lock();
        if (--m_Busy == 0)
            m_Finished.notify_all();
    }
}

bool CBasisJobPool::For(uint32_t count, const std::function<bool(uint32_t)>& fn)
{
    if (count == 0)
        return true;
    m_Fn = &fn;
    m_Count = count;
    m_Next = 0;
    m_Failed = false;
    m_Failure = nullptr;
    // With no workers or a single index, no one is woken.
    if (m_Workers.empty() || count == 1) {
        RunShare();
    } else {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Set before the batch counter changes, so a woken worker decrements a full count.
            m_Busy = uint32_t(m_Workers.size());
            ++m_Batch;
        }
        m_Wake.notify_all();
        RunShare();
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Waiting until every worker has left means no worker still reads m_Fn, which points at
        // the caller's fn, after For returns.
        m_Finished.wait(lock, [&] { return m_Busy == 0; });
    }
    if (m_Failure)
        std::rethrow_exception(std::exchange(m_Failure, nullptr));
    return !m_Failed;
}

} // namespace zyntexture::basis
