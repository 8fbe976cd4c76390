// Running out of memory in the ASTC codec ends in std::bad_alloc, never in a
// crash: each allocation an encode or a decode makes through operator new
// (its own and astcenc's, whose context setup throws through its C
// interface) fails in turn, and the call throws. Each run is a child process
// of its own: astcenc leaks what it took when an allocation inside its
// context setup throws, and a child that ends at once leaves no leak to
// report. The memory astcenc takes unchecked is guarded by asking for it
// first, which only an address-space limit shows (the command-line tests).
#include "ASTCTestUtil.h"
#include "FailingAllocations.h"

#include "ZYNTexLib/WorkerPool.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace astctest;

constexpr int kDone = 0, kRanOut = 1, kFailed = 2;

// The exit status of a child that prepares a run, then fails its n-th
// allocation during the run.
int FailNthAllocation(uint64_t n, const std::function<std::function<bool()>()>& prepare)
{
    const pid_t child = fork();
    if (child == 0) {
        const std::function<bool()> run = prepare();
        zyntest::FailAllocationOnThisThread(n);
        try {
            _exit(run() ? kDone : kFailed);
        } catch (const std::bad_alloc&) {
            _exit(kRanOut);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

struct SMemoryCase {
    const char* Name;
    std::function<std::function<bool()>()> Prepare;
};

void PrintTo(const SMemoryCase& c, std::ostream* os) { *os << c.Name; }

std::function<bool()> EncodeOnOneJob(EProfile profile, ZYNTexLibPixelFormat format, uint32_t d)
{
    return [source = MakeFixture(profile, 9, 7, d), format] {
        uint64_t written = 0;
        const CZYNTexture blocks = Encode(source, format, 0, 1, &written);
        return written == blocks.GetDataSize() && written != 0;
    };
}

std::function<bool()> DecodeOnTheCaller(EProfile profile, ZYNTexLibPixelFormat format, uint32_t d)
{
    CZYNTexture blocks = MakeHeader(format, 9, 7, d, profile == EProfile::HDR ? SignedFloat : UnsignedByteNorm,
                                    eLinearRGB);
    EXPECT_TRUE(blocks.AllocateData());
    return [blocks] {
        uint64_t written = 0;
        const CZYNTexture pixels = Decode(blocks, &written);
        return written == pixels.GetDataSize() && written != 0;
    };
}

const SMemoryCase kMemoryCases[] = {
    {"EncodeLDR", [] { return EncodeOnOneJob(EProfile::LDR, ASTC_6x6, 1); }},
    {"EncodeHDRVolume", [] { return EncodeOnOneJob(EProfile::HDR, ASTC_3x3x3, 3); }},
    {"DecodeLDR", [] { return DecodeOnTheCaller(EProfile::LDR, ASTC_6x6, 1); }},
    {"DecodeHDRVolume", [] { return DecodeOnTheCaller(EProfile::HDR, ASTC_4x4x4, 5); }},
};

class ASTCMemory : public ::testing::TestWithParam<SMemoryCase> {};

// Walks every allocation of a run until one run gets through with none
// failed; each before it throws std::bad_alloc. The encodes run on the
// calling thread alone, so that the child needs no pool thread; the pool is
// started first, so that its own allocations are not among those walked.
TEST_P(ASTCMemory, EveryFailedAllocationThrowsStdBadAlloc)
{
    (void)CWorkerPool::GetInstance();
    constexpr uint64_t kMostAllocations = 2000;
    uint64_t n = 1;
    for (; n < kMostAllocations; ++n) {
        const int status = FailNthAllocation(n, GetParam().Prepare);
        ASSERT_TRUE(WIFEXITED(status)) << "allocation " << n << ": the child crashed";
        if (WEXITSTATUS(status) == kDone)
            break;
        ASSERT_EQ(WEXITSTATUS(status), kRanOut) << "allocation " << n << ": failed other than for memory";
    }
    EXPECT_LT(n, kMostAllocations) << "never got through";
    EXPECT_GT(n, 4u) << "astcenc's context setup allocates at least four times";
}

INSTANTIATE_TEST_SUITE_P(Runs, ASTCMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
