// The compressor core's own threads, mutex, memory and processor features: a
// thin layer over the standard library so the core's passes need nothing of
// the platform. Every failure here is a result, never an exception.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace zyntexture {

// Most threads one core pass runs (started threads plus the caller).
constexpr uint32_t kAmtcMaxThreads = 128;

// Processors the operating system reports; 0 when it reports none.
uint32_t GetAmtcProcessorCount();

// Threads for a pass over `blockRows` block rows: half the rows, clamped to
// 1..128, at most `processors` (at most 4 when that is 0), at most
// `requested` when that is not 0.
uint32_t GetAmtcThreadCount(uint32_t blockRows, uint32_t requested, uint32_t processors);

// The same with the processor count of this machine.
uint32_t GetAmtcThreadCount(uint32_t blockRows, uint32_t requested);

// Folds parameter blocks first .. count - 1 of `blocks` into `spare`, so that
// one body run on `spare` does their work.
using AmtcMergeFn = void (*)(void* blocks, uint32_t first, uint32_t count, void* spare);

// Runs body(blocks + i * blockSize) for i = 0 .. count - 1: all but the last
// on new threads, the last on the calling thread, and returns once every
// started thread has ended. A thread that cannot be started reduces the
// parallelism, never the work: no further starts are tried, and the calling
// thread runs the blocks left over, merged into `spare` when `merge` is
// given, or else the first of them (bodies without a merge share one work
// queue, so the threads that did start and the caller still finish it).
// Returns the number of threads started.
uint32_t RunAmtcThreads(void (*body)(void*), AmtcMergeFn merge, uint32_t count, void* blocks, size_t blockSize,
                        void* spare);

// Why a pass of the core failed.
enum class EAmtcFault : uint8_t {
    None,
    OutOfMemory, // a record, table or thread's working space could not be had
    Internal,    // a consistency check of the core failed (a fault in the core)
};

// The first fault of a pass, shared by its threads: raising it releases the
// threads' waits, and later faults keep the first one's reason.
class AmtcFault {
public:
    void Raise(EAmtcFault fault)
    {
        EAmtcFault none = EAmtcFault::None;
        m_Fault.compare_exchange_strong(none, fault, std::memory_order_acq_rel);
    }
    bool Raised() const { return m_Fault.load(std::memory_order_acquire) != EAmtcFault::None; }
    EAmtcFault Get() const { return m_Fault.load(std::memory_order_acquire); }

private:
    std::atomic<EAmtcFault> m_Fault{EAmtcFault::None};
};

// Lets the processor run another thread while a body waits for its neighbours.
void YieldAmtcThread();

// 16-byte aligned memory for the core's records; null when memory runs out
// (or when a test's fault injection says so). Free with FreeAmtc.
[[nodiscard]] void* AllocAmtc(size_t bytes);
void FreeAmtc(void* memory);

// An owning array of `count` T from AllocAmtc (so the tests' fault
// injection reaches it), freed when it goes. It reads as a plain pointer,
// null when memory ran out. T is a plain record: nothing is constructed.
template <typename T>
class AmtcBuffer {
public:
    AmtcBuffer() = default;
    explicit AmtcBuffer(size_t count) : m_Data(static_cast<T*>(AllocAmtc(sizeof(T) * count))) {}
    ~AmtcBuffer() { FreeAmtc(m_Data); }
    AmtcBuffer(const AmtcBuffer&) = delete;
    AmtcBuffer& operator=(const AmtcBuffer&) = delete;
    AmtcBuffer(AmtcBuffer&& other) noexcept : m_Data(other.m_Data) { other.m_Data = nullptr; }
    AmtcBuffer& operator=(AmtcBuffer&& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        return *this;
    }

    T* Get() const { return m_Data; }
    operator T*() const { return m_Data; }
    T* operator->() const { return m_Data; }

private:
    T* m_Data = nullptr;
};

// Whether the processor runs AVX2 (with the operating system saving its
// registers), for the lane kernels' faster build; read once.
bool AmtcHasAvx2();

} // namespace zyntexture
