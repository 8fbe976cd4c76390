// ZYN write and read of a 4096 x 4096 RGBA8 texture against copying the same
// number of bytes with cp, measured in the same run, and the peak memory of a
// read and of a write against the texel data size.
#include "BenchUtil.h"

#include "ZYNTexLib/Texture.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zyntexture;

namespace {

// With RGBA8, this side gives 4096 × 4096 × 4 bytes, which is 64 MiB of texel data.
constexpr uint32_t kSide = 4096;

CZYNTexture MakeTexture()
{
    CZYNTexture t(CZYNTextureHeader(PixelFormats::RGBA8, kSide, kSide, esRGB, UnsignedByteNorm));
    // Each byte is its index times 131 plus the index shifted right by 12, truncated to 8 bits.
    for (size_t i = 0; i < t.Data.size(); ++i)
        t.Data[i] = uint8_t(i * 131 + (i >> 12));
    return t;
}

// The second field of /proc/self/statm is the number of resident pages, so it is multiplied by the
// page size. The result is 0 if the file cannot be opened or read.
uint64_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

// On Linux ru_maxrss is given in kilobytes, hence the multiplication by 1024. It is a high-water
// mark, not the current usage.
uint64_t PeakBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

// Runs fn in a child process and returns how far its peak resident memory rose
// above what it held when fn began (0 when the child failed).
template <typename Fn>
uint64_t PeakGrowthInChild(Fn&& fn)
{
    // The pipe carries the child's 8-byte growth value back to the parent.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // before is taken just ahead of fn, so memory the child already holds when fn begins is
        // not counted.
        const uint64_t before = ResidentBytes();
        fn();
        const uint64_t peak = PeakBytes();
        // The result is clamped to 0 when the peak is not above the starting value, so the
        // unsigned subtraction cannot wrap.
        const uint64_t growth = peak > before ? peak - before : 0;
        // _exit ends the child without running exit handlers or flushing stdio buffers it shares
        // with the parent, so output buffered before the fork is not written twice.
        if (write(pipeFds[1], &growth, sizeof(growth)) != sizeof(growth))
            _exit(1);
        _exit(0);
    }
    // The parent closes its write end, so a child that dies without writing makes read return
    // short, and growth stays 0.
    close(pipeFds[1]);
    uint64_t growth = 0;
    if (read(pipeFds[0], &growth, sizeof(growth)) != sizeof(growth))
        growth = 0;
    close(pipeFds[0]);
    int status = 0;
    // Reaps the child; its exit status is not examined.
    waitpid(child, &status, 0);
    return growth;
}

// Sorts a copy of the values; for an even count it returns the upper of the two middle values. The
// vector must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset.
    const std::string folder = tmp ? tmp : "/tmp";
    const std::string zyn = folder + "/bench_zyn_io_" + std::to_string(getpid()) + ".zyn";
    const std::string copy = zyn + ".cp";
    const int runs = 9;

    // The three operations take turns, so that the disk's write-back state
    // weighs on each of them alike; medians of each.
    uint64_t dataBytes = 0, writeGrowth = 0;
    std::vector<double> writes, streamWrites, reads, copies;
    const std::string command = "cp '" + zyn + "' '" + copy + "'";
    {
        // The texture lives only inside this block, so it is freed before the read measurement
        // forks its child.
        const CZYNTexture texture = MakeTexture();
        dataBytes = texture.Data.size();
        // Both files must exist before the loop starts. This early exit returns 1 without removing
        // anything.
        if (!texture.SaveFile(zyn).Ok() || std::system(command.c_str()) != 0)
            return 1;
        // Each round runs write, stream write, read and cp once each, in that order.
        for (int i = 0; i < runs; ++i) {
            writes.push_back(zynbench::MedianSeconds(1, [&] {
                if (!texture.SaveFile(zyn).Ok())
                    std::abort();
            }));
            streamWrites.push_back(zynbench::MedianSeconds(1, [&] {
                // The stream write goes to the copy path, which the following cp overwrites.
                std::ofstream stream(copy, std::ios::binary | std::ios::trunc);
                if (!texture.WriteZYNFile(stream))
                    std::abort();
            }));
            reads.push_back(zynbench::MedianSeconds(1, [&] {
                const CZYNTexture loaded(zyn);
                if (loaded.Data.size() != dataBytes)
                    std::abort();
            }));
            copies.push_back(zynbench::MedianSeconds(1, [&] {
                if (std::system(command.c_str()) != 0)
                    std::abort();
            }));
        }
        // The child inherits the texture that is already in memory, so writeGrowth is only the
        // extra memory the write itself needs.
        writeGrowth = PeakGrowthInChild([&] { zynbench::Require(texture.SaveFile(copy).Ok()); });
    }
    // This growth includes the loaded texture itself, so it is at least about one texel data size.
    const uint64_t readGrowth = PeakGrowthInChild([&] { const CZYNTexture loaded(zyn); });
    const double writeSeconds = Median(writes), readSeconds = Median(reads), copySeconds = Median(copies);

    std::printf("texel data: %.1f MiB, %d runs each, medians\n", double(dataBytes) / (1 << 20), runs);
    // The total is the sum of the two medians, not the median of per-round sums.
    zynbench::Report("ZYN write + read, 4096x4096 RGBA8", writeSeconds + readSeconds, "cp of the file",
                     copySeconds);
    zynbench::Report("ZYN write alone", writeSeconds, "cp of the file", copySeconds);
    zynbench::Report("ZYN read alone", readSeconds, "cp of the file", copySeconds);
    zynbench::Report("ZYN writer into an open stream", Median(streamWrites), "cp of the file", copySeconds);
    std::printf("peak memory of a read:  %.2fx the texel data (%.1f MiB)\n", double(readGrowth) / double(dataBytes),
                double(readGrowth) / (1 << 20));
    std::printf("extra peak memory of a write: %.2fx the texel data (%.1f MiB)\n",
                double(writeGrowth) / double(dataBytes), double(writeGrowth) / (1 << 20));
    std::remove(zyn.c_str());
    std::remove(copy.c_str());
    return 0;
}
