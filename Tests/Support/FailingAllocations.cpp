/*
 * Replaces the global operator new and delete with malloc/free versions that ask InjectFailure
 * whether to throw. Arm installs the same predicate as the image codecs' allocation-failure hook.
 * Each public entry point re-arms with its own thread filter and returns how many allocations
 * qualified since the previous arming.
 */
#include "FailingAllocations.h"

#include "TestHooks.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace zyntest {
namespace {

std::atomic<bool> g_Counting{false};
std::atomic<uint64_t> g_Seen{0};
std::atomic<uint64_t> g_Fail{0};
std::atomic<std::thread::id> g_Exempt; // no thread when none is
std::atomic<std::thread::id> g_Only;   // no thread for every thread
std::atomic<bool> g_SharesOnly{false};

// Counts the allocations that pass the filters and fails exactly the n-th. With n = 3, counts 1
// and 2 succeed, 3 fails, and 4 onwards succeed, so each arming injects at most one failure. With
// n = 0 nothing fails, since counts start at 1.
bool InjectFailure()
{
    if (!g_Counting.load(std::memory_order_acquire))
        return false;
    if (g_SharesOnly.load(std::memory_order_relaxed) && !zyntexture::InJobShareForTesting())
        return false;
    const std::thread::id self = std::this_thread::get_id(), only = g_Only.load();
    // A running thread's id never equals a default-constructed id, so a default exempt exempts
    // nobody, and a default only admits every thread.
    if (self == g_Exempt.load() || (only != std::thread::id() && self != only))
        return false;
    const uint64_t n = g_Seen.fetch_add(1, std::memory_order_relaxed) + 1;
    return n == g_Fail.load(std::memory_order_relaxed);
}

uint64_t Arm(uint64_t n, std::thread::id exempt, std::thread::id only = std::thread::id(), bool sharesOnly = false)
{
    // Counting stops first so that concurrent allocations return early while the filters are
    // rewritten; the release store at the end publishes them to the acquire load.
    g_Counting.store(false, std::memory_order_release);
    zyntexture::SetImageCodecAllocationFailureForTesting(InjectFailure);
    const uint64_t seen = g_Seen.exchange(0);
    g_Exempt.store(exempt);
    g_Only.store(only);
    g_SharesOnly.store(sharesOnly);
    g_Fail.store(n);
    g_Counting.store(true, std::memory_order_release);
    return seen;
}

} // namespace

uint64_t FailAllocationOffThisThread(uint64_t n)
{
    return Arm(n, std::this_thread::get_id());
}

uint64_t FailAllocationOnAnyThread(uint64_t n)
{
    return Arm(n, std::thread::id());
}

uint64_t FailAllocationOnThisThread(uint64_t n)
{
    return Arm(n, std::thread::id(), std::this_thread::get_id());
}

uint64_t FailAllocationInJobShares(uint64_t n)
{
    return Arm(n, std::thread::id(), std::thread::id(), true);
}

} // namespace zyntest

void* operator new(std::size_t bytes)
{
    if (zyntest::InjectFailure())
        throw std::bad_alloc();
    // A zero-byte request becomes one byte, so a null from malloc means real exhaustion.
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t bytes)
{
    // The array form goes through the scalar form, so it is counted too.
    return operator new(bytes);
}

// The forms that report failure by a null pointer are left alone: their
// callers (the standard library's sorts among them) carry on without the
// memory, so a failure there shows nothing.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return std::malloc(bytes ? bytes : 1);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    return std::malloc(bytes ? bytes : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
