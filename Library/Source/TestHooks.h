// Switches that only tests and benchmarks turn: they make paths observable
// (bytes left unwritten, the plain decoder, one SIMD kernel) or inject
// failures. No public header includes this one, so a program that uses the
// library never sees them. None of them is for use while other threads run
// library code.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace zyntexture {

// Makes the bytes every later texture buffer growth exposes start filled
// with `value` (1..255; 0 turns it off), so that tests can show no byte of a
// result was left unwritten.
void SetTextureBufferFillForTesting(uint8_t value);

// false leaves every PNG to stb_image instead of the faster decoder.
void SetPNGDirectDecodingForTesting(bool enabled);

// Every block the image reader's and writer's codecs (stb_image and
// stb_image_write) allocate, which come from malloc rather than operator
// new, first asks `fail` and fails as memory running out when it returns
// true; nullptr for none. `fail` must not throw.
void SetImageCodecAllocationFailureForTesting(bool (*fail)());

// While on, the OpenEXR reader keeps the file's bytes so that they end where
// a page no one may read begins: a read past the file from anywhere (the
// OpenEXR library is not built with the sanitizers) faults at once instead
// of going unseen.
void SetEXRFileGuardForTesting(bool on);

// The ZYNTC compressor core evaluates with its SSE2 kernels only, even where
// the AVX2 build of the same kernels could run. Returns whether it could.
bool UseAmtcLanesSse2Only(bool sse2Only);

// Makes the n-th compressor-core allocation (counting from 1 after this
// call) fail, 0 for none; and each thread start whose bit is set in
// `failThreadStarts` (bit k for the (k + 1)-th start attempt). Returns how
// many allocations and thread starts were seen since the last call, so a
// test can walk every one of them.
struct AmtcFaultCounts {
    uint32_t Allocations;
    uint32_t ThreadStarts;
};
AmtcFaultCounts SetAmtcFaultInjection(uint32_t failAllocation, uint64_t failThreadStarts);

// The compressor core caps its thread counts by this many processors instead
// of the system's (0 goes back to the system's), so that a test starts the
// same threads on every machine.
void SetAmtcProcessorCountForTesting(uint32_t processors);

// Called by a worker pool's destructor once it has told its workers to stop
// and before it waits for them (nullptr for nothing), so that a test can
// finish a running job exactly then.
void SetWorkerPoolStoppingHookForTesting(void (*hook)());

// While on, every thread that runs a share of the library's threaded work
// notes itself: each worker pool job, the calling thread's own share of a
// split (ParallelFor, the ASTC and ETC encoders), the Basis encoder's job
// pool and the compressor core's threads. A test then checks a job limit by
// the threads that did the work, not by timing. Turning it on forgets what
// was noted before.
void RecordJobThreadsForTesting(bool on);
// The distinct threads noted since recording was last turned on.
std::vector<std::thread::id> RecordedJobThreadsForTesting();

// Whether the calling thread is running a share of threaded work (the
// shares RecordJobThreadsForTesting notes) at this moment, so that a test can
// fail an allocation the work is sure to make, whichever thread makes it.
// Reads one thread-local word: an allocation hook may call it.
bool InJobShareForTesting();

namespace testhooks {
extern std::atomic<bool> g_RecordJobThreads;
extern thread_local uint32_t t_JobShareDepth;
void NoteJobThreadRecording();
// One share of threaded work, from its start to its end. While recording is
// off it costs one relaxed load and a thread-local count.
class CJobShare {
public:
    CJobShare()
    {
        if (g_RecordJobThreads.load(std::memory_order_relaxed)) [[unlikely]]
            NoteJobThreadRecording();
        ++t_JobShareDepth;
    }
    ~CJobShare() { --t_JobShareDepth; }
    CJobShare(const CJobShare&) = delete;
    CJobShare& operator=(const CJobShare&) = delete;
};
} // namespace testhooks

} // namespace zyntexture
