// Memory bounded by the file: no mutant of the fuzz seeds makes a reader
// reserve more than 64 MiB plus four times what the valid seed decodes to.
// Each seed's mutants run in a child process under an address-space limit of
// that much above what the child already holds; an allocation past it ends
// the child with a status that names the fault. The sanitizers reserve far
// more address space than any limit allows: under them the same mutants run
// without the limit, for the sanitizers' own checks.
#include "IOTestSupport.h"
#include "Sanitizers.h"

#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zyntexture;
using namespace iotest;

namespace {

constexpr int kOverBound = 3;

constexpr bool kUnderSanitizer = ZYN_UNDER_SANITIZER;

// The reader the library's Load would choose by the corpus folder's kind.
CResult ReadBytesAs(const std::string& kind, const std::vector<uint8_t>& bytes, CZYNTexture& texture)
{
    if (kind == "dds" || kind == "zyn" || kind == "image") {
        FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
        if (!file)
            return FailInvalid("fmemopen");
        CResult result = kind == "dds"   ? texture.ReadDDSFile(file)
                         : kind == "zyn" ? texture.ReadZYNFile(file)
                                         : texture.ReadImageFile(file);
        std::fclose(file);
        return result;
    }
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    if (kind == "exr")
        return texture.ReadEXRFile(stream);
    if (kind == "basis")
        return texture.ReadBASISFile(stream);
    return kind == "astc" ? texture.ReadASTCFile(stream) : texture.ReadKTXFile(stream);
}

uint64_t DecodedBytes(const CZYNTexture& texture)
{
    uint64_t bytes = texture.Data.size();
    for (const auto& sub : texture.SubTextures)
        bytes += sub->Data.size();
    return bytes;
}

// Bytes set to values that make the largest sizes of the fields they may
// belong to, and cuts at a spread of lengths. Every byte, or with a stride
// above 1 every byte of the first 32 (where the headers keep their sizes)
// and every stride-th byte after them.
std::vector<std::vector<uint8_t>> Mutants(const std::vector<uint8_t>& seed, size_t stride)
{
    std::vector<std::vector<uint8_t>> mutants;
    for (size_t at = 0; at < seed.size(); at += at < 32 ? 1 : stride)
        for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x40)}) {
            mutants.push_back(seed);
            mutants.back()[at] = value;
        }
    for (size_t length = 0; length < seed.size(); length += 1 + seed.size() / 64)
        mutants.emplace_back(seed.begin(), seed.begin() + std::ptrdiff_t(length));
    return mutants;
}

uint64_t AddressSpaceInUse()
{
    unsigned long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%llu", &pages) != 1)
        pages = 0;
    std::fclose(statm);
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// The child's exit status: 0 when every mutant of `seed` kept within the
// bound. The child reads the valid seed itself: a reader may start worker
// threads, and the parent must have none when it forks (a child of a
// threaded process can wait forever on a lock or a pool whose threads it
// does not have).
int ReadMutantsWithin(const std::string& kind, const std::vector<uint8_t>& seed, size_t stride)
{
    const pid_t child = fork();
    if (child == 0) {
        CZYNTexture valid;
        (void)ReadBytesAs(kind, seed, valid);
        const uint64_t bound = (uint64_t(64) << 20) + 4 * DecodedBytes(valid);
        const std::vector<std::vector<uint8_t>> mutants = Mutants(seed, stride);
        const uint64_t limit = AddressSpaceInUse() + bound;
        const rlimit address = {limit, limit};
        if (!kUnderSanitizer && (limit == bound || setrlimit(RLIMIT_AS, &address) != 0))
            _exit(2);
        std::set_new_handler([] { _exit(kOverBound); });
        try {
            for (const std::vector<uint8_t>& bytes : mutants) {
                CZYNTexture texture;
                (void)ReadBytesAs(kind, bytes, texture);
            }
        } catch (const std::bad_alloc&) {
            _exit(kOverBound);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The mutants of every seed of the kind's corpus, each seed in a child.
void CheckMutantsOfEverySeed(const std::string& kind, size_t stride)
{
    const std::filesystem::path corpus = std::filesystem::path(ZYN_TEST_DATA_DIR) / ".." / "Fuzz" / "corpus" / kind;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const int status = ReadMutantsWithin(kind, ReadBytes(entry.path().string()), stride);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << entry.path().filename() << (WIFSIGNALED(status) ? ": crashed" : WEXITSTATUS(status) == kOverBound
                                                                                  ? ": allocated past the bound"
                                                                                  : ": child failed");
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

class ReaderMemory : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderMemory, EveryMutantStaysWithinTheBound)
{
    CheckMutantsOfEverySeed(GetParam(), 1);
}

INSTANTIATE_TEST_SUITE_P(Containers, ReaderMemory, ::testing::Values("exr", "dds", "ktx", "ktx2", "basis", "astc", "zyn", "image"),
                         [](const auto& info) { return std::string(info.param); });

// The sanitizers' share of the readers whose every mutant takes long (ASTC
// blocks, EXR chunks, KTX levels and whole images are decoded for each):
// every header byte, every sixteenth byte after them, every cut.
class ReaderMemorySampled : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderMemorySampled, MutantsStayWithinTheBound)
{
    CheckMutantsOfEverySeed(GetParam(), 16);
}

INSTANTIATE_TEST_SUITE_P(Containers, ReaderMemorySampled, ::testing::Values("exr", "astc", "ktx", "image"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
