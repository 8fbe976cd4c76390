// Switches that only tests and benchmarks turn: they make paths observable
// (bytes left unwritten, the plain decoder, one SIMD kernel) or inject
// failures. No public header includes this one, so a program that uses the
// library never sees them. None of them is for use while other threads run
// library code.
#pragma once

#include <cstdint>

namespace zyntexture {

// Makes the bytes every later texture buffer growth exposes start filled
// with `value` (1..255; 0 turns it off), so that tests can show no byte of a
// result was left unwritten.
void SetTextureBufferFillForTesting(uint8_t value);

// false leaves every PNG to stb_image instead of the faster decoder.
void SetPNGDirectDecodingForTesting(bool enabled);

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

} // namespace zyntexture
