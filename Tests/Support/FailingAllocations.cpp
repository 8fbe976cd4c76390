#include "FailingAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace zyntest {
namespace {

std::atomic<bool> g_Counting{false};
std::atomic<uint64_t> g_Seen{0};
std::atomic<uint64_t> g_Fail{0};
std::atomic<std::thread::id> g_Exempt;

bool InjectFailure()
{
    if (!g_Counting.load(std::memory_order_acquire) || std::this_thread::get_id() == g_Exempt.load())
        return false;
    const uint64_t n = g_Seen.fetch_add(1, std::memory_order_relaxed) + 1;
    return n == g_Fail.load(std::memory_order_relaxed);
}

uint64_t Arm(uint64_t n, std::thread::id exempt)
{
    g_Counting.store(false, std::memory_order_release);
    const uint64_t seen = g_Seen.exchange(0);
    g_Exempt.store(exempt);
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

} // namespace zyntest

void* operator new(std::size_t bytes)
{
    if (zyntest::InjectFailure())
        throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t bytes)
{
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
