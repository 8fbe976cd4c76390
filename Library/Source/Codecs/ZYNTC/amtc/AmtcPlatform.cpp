/*
 * Gives the compressor core its threads, processor count, aligned memory and AVX2 check on top of
 * the standard library. RunAmtcThreads spreads parameter blocks over started threads and the
 * caller, joining them all through ThreadGroup before it returns. For tests, relaxed atomic
 * counters number the allocations and thread starts, and SetAmtcFaultInjection picks which of them
 * fail; it also returns and resets the counts. A processor count set for testing replaces the
 * system's.
 */
#include "Codecs/ZYNTC/amtc/AmtcPlatform.h"
#include "TestHooks.h"
#include "ZYNTexLib/WorkerPool.h"

#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

namespace zyntexture {
namespace {

// Fault injection for the tests: which allocation / thread start fails, and
// how many were seen. Relaxed counters are enough: a test reads them after
// the encode has joined every thread.
std::atomic<uint32_t> gFailAllocation{0};
std::atomic<uint64_t> gFailThreadStarts{0};
std::atomic<uint32_t> gAllocations{0};
std::atomic<uint32_t> gThreadStarts{0};
// The processor count the thread counts are capped by; 0 for the system's.
std::atomic<uint32_t> gProcessorsForTesting{0};

// Calls are numbered from 1, and only the call whose number equals fail fails; 0 disables it. With
// fail 3, the third allocation returns null.
bool InjectedFailure(std::atomic<uint32_t>& counter, const std::atomic<uint32_t>& fail)
{
    const uint32_t n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint32_t f = fail.load(std::memory_order_relaxed);
    return f != 0 && n == f;
}

// Bit n of the mask fails the start numbered n from 0: mask 2 fails the second start. Starts from
// the 65th on never fail.
bool InjectedStartFailure()
{
    const uint32_t n = gThreadStarts.fetch_add(1, std::memory_order_relaxed);
    return n < 64 && (gFailThreadStarts.load(std::memory_order_relaxed) >> n & 1) != 0;
}

// The threads one run starts, each joined before the run returns, on every
// path out of it.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    // Joining here covers every return path, so no started thread outlives the run.
    ~ThreadGroup()
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            m_Threads[i].join();
    }

    // Starts body(argument) on a new thread; false when it cannot start.
    bool Start(void (*body)(void*), void* argument)
    {
        // Each start is counted, whether or not it succeeds.
        if (InjectedStartFailure())
            return false;
        // A failed start leaves m_Count unchanged; callers must start no more than the 127 threads
        // the array holds.
        try {
            m_Threads[m_Count] = std::thread(
                [body](void* block) {
                    const testhooks::CJobShare share;
                    body(block);
                },
                argument);
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        ++m_Count;
        return true;
    }
    uint32_t Count() const { return m_Count; }

private:
    // 127 slots, because the caller runs the last block itself.
    std::thread m_Threads[kAmtcMaxThreads - 1]; // not-a-thread until started
    uint32_t m_Count = 0;
};

bool ReadAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    // Initialises the processor data the builtin check reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

} // namespace

uint32_t GetAmtcProcessorCount()
{
    const uint32_t forTesting = gProcessorsForTesting.load(std::memory_order_relaxed);
    return forTesting != 0 ? forTesting : GetAvailableProcessorCount();
}

void SetAmtcProcessorCountForTesting(uint32_t processors)
{
    gProcessorsForTesting.store(processors);
}

// Example: 10 rows with 8 processors and nothing requested give 5; 1 row gives 0, which is raised
// to 1; 600 rows give 128, then the processor cap applies.
uint32_t GetAmtcThreadCount(uint32_t blockRows, uint32_t requested, uint32_t processors)
{
    uint32_t n = blockRows / 2;
    n = n < 1 ? 1 : n > kAmtcMaxThreads ? kAmtcMaxThreads : n;
    const uint32_t limit = processors == 0 ? 4 : processors;
    if (n > limit)
        n = limit;
    if (requested != 0 && n > requested)
        n = requested;
    return n;
}

uint32_t GetAmtcThreadCount(uint32_t blockRows, uint32_t requested)
{
    return GetAmtcThreadCount(blockRows, requested, GetAmtcProcessorCount());
}

uint32_t RunAmtcThreads(void (*body)(void*), AmtcMergeFn merge, uint32_t count, void* blocks, size_t blockSize,
                        void* spare)
{
    // With no blocks, no body runs.
    if (count == 0)
        return 0;
    uint8_t* base = static_cast<uint8_t*>(blocks);
    ThreadGroup threads;
    // Stops at the first failed start.
    for (uint32_t i = 0; i + 1 < count && i + 1 < kAmtcMaxThreads; ++i)
        if (!threads.Start(body, base + size_t(i) * blockSize))
            break;
    const uint32_t started = threads.Count();
    const testhooks::CJobShare share; // the calling thread's
    // Example: count 4 and the third start fails, so 2 are started; with merge, blocks 2 and 3
    // fold into spare and the caller runs that. Without merge, the caller runs block 2.
    if (started + 1 < count && merge) {
        merge(blocks, started, count, spare);
        body(spare);
    } else {
        body(base + size_t(started) * blockSize);
    }
    return started;
}

void YieldAmtcThread()
{
    std::this_thread::yield();
}

void* AllocAmtc(size_t bytes)
{
    if (InjectedFailure(gAllocations, gFailAllocation))
        return nullptr;
    // aligned_alloc needs a size that is a multiple of the alignment: 20 bytes become 32, and 0
    // becomes 16, so even an empty request returns a usable pointer.
    return std::aligned_alloc(16, (bytes + 15) / 16 * 16 + (bytes == 0 ? 16 : 0));
}

void FreeAmtc(void* memory)
{
    std::free(memory);
}

bool AmtcHasAvx2()
{
    // A function-local static, so the check runs once even with several threads.
    static const bool avx2 = ReadAvx2();
    return avx2;
}

AmtcFaultCounts SetAmtcFaultInjection(uint32_t failAllocation, uint64_t failThreadStarts)
{
    // Returns the counts since the last call and restarts them from 0 before the new failures are
    // armed.
    const AmtcFaultCounts counts{gAllocations.exchange(0), gThreadStarts.exchange(0)};
    gFailAllocation.store(failAllocation);
    gFailThreadStarts.store(failThreadStarts);
    return counts;
}

} // namespace zyntexture
