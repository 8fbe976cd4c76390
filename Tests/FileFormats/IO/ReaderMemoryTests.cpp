// Memory bounded by the file: no mutant of the fuzz seeds makes a reader
// reserve more than 64 MiB plus four times what the valid seed decodes to.
// Each seed's mutants run in a child process under an address-space limit of
// that much above what the child already holds; an allocation past it ends
// the child with a status that names the fault. The sanitizers reserve far
// more address space than any limit allows: under them the same mutants run
// without the limit, for the sanitizers' own checks.
#include "BasisTiny.h"
#include "Codecs/Basis/BasisCRC16.h"
#include "Core/ByteOrder.h"
#include "FlatETC1S.h"
#include "FlatEXR.h"
#include "GIFTestSupport.h"
#include "IOTestSupport.h"
#include "RunLengthImages.h"
#include "Sanitizers.h"

#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/Transcode.h"
#include "ZYNTexLib/WorkerPool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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

// The wait status of a child that runs `prepare`, then `run` under an
// address-space limit of what `prepare` returns above what the child then
// holds (no limit under the sanitizers). run's result is the child's exit
// status; an allocation past the limit ends it with kOverBound. The work
// happens in the child: a reader may start worker threads, and the parent
// must have none when it forks (a child of a threaded process can wait
// forever on a lock or a pool whose threads it does not have).
int RunWithinBound(const std::function<uint64_t()>& prepare, const std::function<int()>& run)
{
    const pid_t child = fork();
    if (child == 0) {
        const uint64_t bound = prepare();
        const uint64_t limit = AddressSpaceInUse() + bound;
        const rlimit address = {limit, limit};
        if (!kUnderSanitizer && (limit == bound || setrlimit(RLIMIT_AS, &address) != 0))
            _exit(2);
        std::set_new_handler([] { _exit(kOverBound); });
        try {
            _exit(run());
        } catch (const std::bad_alloc&) {
            _exit(kOverBound);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The child's exit status: 0 when every mutant of `seed` kept within the
// bound, which the child derives from what the valid seed decodes to.
int ReadMutantsWithin(const std::string& kind, const std::vector<uint8_t>& seed, size_t stride)
{
    std::vector<std::vector<uint8_t>> mutants;
    return RunWithinBound(
        [&] {
            CZYNTexture valid;
            (void)ReadBytesAs(kind, seed, valid);
            mutants = Mutants(seed, stride);
            return (uint64_t(64) << 20) + 4 * DecodedBytes(valid);
        },
        [&] {
            for (const std::vector<uint8_t>& bytes : mutants) {
                CZYNTexture texture;
                (void)ReadBytesAs(kind, bytes, texture);
            }
            return 0;
        });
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

// GIF canvases and PIC images of gigabytes in files of kilobytes. The size
// a header declares is weighed against what the data decodes to before
// anything of image size is allocated: a refusal names the real cause and
// costs little (each runs in a child limited to 512 MiB), and a picture
// that its data bears out loads within a few times its texture (4 x the
// texture + 64 MiB). Peers read the valid GIFs at these sizes too
// (ImageMagick: a 1 x 1 image on a canvas of the size given).
constexpr size_t k64KiB = 64 * 1024;

// A GIF of one black 1 x 1 frame at the top left of a w x h canvas, padded
// with a comment to `bytes`.
std::vector<uint8_t> GifOfOnePixel(uint16_t w, uint16_t h, size_t bytes)
{
    SGif gif(w, h, {{0, 0, 0}, {255, 255, 255}}, 0, SGifFrame(0, 0, 1, 1, {0}));
    gif.PadTo = bytes;
    return GifBytes(gif);
}

// A GIF of noise from ImageMagick, its canvas made w x h.
std::vector<uint8_t> NoiseGifOnCanvas(uint16_t w, uint16_t h)
{
    const std::string path = OutputPath("memory_noise_" + std::to_string(w) + ".gif");
    if (!RunCommand(std::string(kConvert) + " -seed 5 -size 256x256 xc:gray +noise Random '" + path + "'"))
        return {};
    std::vector<uint8_t> b = ReadBytes(path);
    if (b.size() >= 10)
        b.insert(b.erase(b.begin() + 6, b.begin() + 10), {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)});
    return b;
}

// A flat frame of fw x fh at the top left of a w x h canvas.
std::vector<uint8_t> FlatFrameOnCanvas(uint16_t w, uint16_t h, uint16_t fw, uint16_t fh)
{
    SGif gif = FlatGif(fw, fh);
    gif.Width = w;
    gif.Height = h;
    return GifBytes(gif);
}

// A top-down 24-bit run-length TGA of w x h pixels: flat, in runs of 128
// pixels, or 64 KiB of noise packets.
std::vector<uint8_t> RunLengthTga(uint16_t w, uint16_t h, bool flat)
{
    std::vector<uint8_t> b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                              uint8_t(h >> 8), 24, 0x20};
    if (flat) {
        for (uint64_t pixels = 0; pixels < uint64_t(w) * h; pixels += 128)
            b.insert(b.end(), {0xFF, 0x30, 0x60, 0x90});
        return b;
    }
    for (uint32_t x = 1; b.size() < k64KiB; x = x * 1664525u + 1013904223u)
        b.push_back(uint8_t(x >> 24));
    return b;
}

struct SLargeCanvasCase {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
    std::string Reason; // empty: loads within the bound
    uint32_t Width, Height, Channels;
};

void PrintTo(const SLargeCanvasCase& c, std::ostream* os) { *os << c.Name; }

// The refusal of the absolute limit, the size given as "W x H".
std::string OverTheLimit(const std::string& size)
{
    return "too large: " + size + " pixels, over the limit of 268435456 (16384 x 16384) pixels an image may decode to";
}

const SLargeCanvasCase kLargeCanvases[] = {
    {"NoiseGifOnA16000Canvas", [] { return NoiseGifOnCanvas(16000, 16000); }, "too large: the first frame covers 256 x 256 of the 16000 x 16000 canvas", 0, 0, 0},
    {"NoiseGifOnA8192Canvas", [] { return NoiseGifOnCanvas(8192, 8192); }, "too large: the first frame covers 256 x 256 of the 8192 x 8192 canvas", 0, 0, 0},
    {"OnePixelGifOnA16000Canvas", [] { return GifOfOnePixel(16000, 16000, k64KiB); }, "too large: the first frame covers 1 x 1 of the 16000 x 16000 canvas", 0, 0, 0},
    // A frame that claims the whole canvas, its data 256 x 256 pixels of noise.
    {"NoiseGifClaimingA16000Frame", [] {
         SGif gif = NoiseGif(256, 256, true);
         gif.Width = gif.Height = gif.Frame.Width = gif.Frame.Height = 16000;
         return GifBytes(gif);
     }, "truncated: image data", 0, 0, 0},
    {"OnePixelGifOnA4000Canvas", [] { return GifOfOnePixel(4000, 4000, k64KiB); }, "", 4000, 4000, 4},
    // Any canvas up to 4096 x 4096 loads, however little the frame covers;
    // a larger one when the frame covers at least a quarter of it.
    {"OnePixelGifOnA4096CanvasInAFewBytes", [] { return GifOfOnePixel(4096, 4096, 0); }, "", 4096, 4096, 4},
    {"OnePixelGifOnA4097x4096CanvasInAFewBytes", [] { return GifOfOnePixel(4097, 4096, 0); }, "too large: the first frame covers 1 x 1 of the 4097 x 4096 canvas", 0, 0, 0},
    {"QuarterOfA4097x4096Canvas", [] { return FlatFrameOnCanvas(4097, 4096, 2049, 2048); }, "", 4097, 4096, 4},
    {"LessThanAQuarterOfA4097x4096Canvas", [] { return FlatFrameOnCanvas(4097, 4096, 2048, 2048); }, "too large: the first frame covers 2048 x 2048 of the 4097 x 4096 canvas", 0, 0, 0},
    // Pictures that compress extremely well load, and beyond the absolute
    // limit are refused by it.
    {"FlatGifOf4097x4096", [] { return GifBytes(FlatGif(4097, 4096)); }, "", 4097, 4096, 4},
    {"FlatGifOf8192Squared", [] { return GifBytes(FlatGif(8192, 8192)); }, "", 8192, 8192, 4},
    {"LineDrawingGifOf6000Squared", [] { return GifBytes(LineDrawingGif(6000, 6000)); }, "", 6000, 6000, 4},
    {"FourColourGifOf6000x4000", [] { return GifBytes(FourColourGif(6000, 4000)); }, "", 6000, 4000, 4},
    {"FlatGifOf16384x16385", [] { return GifBytes(FlatGif(16384, 16385)); }, OverTheLimit("16384 x 16385"), 0, 0, 0},
    {"FlatGifOf60000Squared", [] { return GifBytes(FlatGif(60000, 60000)); }, OverTheLimit("60000 x 60000"), 0, 0, 0},
    {"PicOf16384Squared", [] {
         std::vector<uint8_t> b = PicHeader(16384, 16384);
         b.resize(k64KiB, 0);
         return b;
     }, "truncated: image data", 0, 0, 0},
    {"FlatPicOf4097x4096", [] { return FlatPic(4097, 4096, 1, 2, 3); }, "", 4097, 4096, 3},
    {"FlatPicOf8192Squared", [] { return FlatPic(8192, 8192, 1, 2, 3); }, "", 8192, 8192, 3},
    {"FlatPicOf16384x16385", [] { return FlatPic(16384, 16385, 1, 2, 3); }, OverTheLimit("16384 x 16385"), 0, 0, 0},
    // A run-length TGA's packets must account for every pixel before the
    // image is set up: 64 KiB of noise declaring 65535 x 65535 pixels is cut
    // short, and a flat picture of 4096 x 4096 in half a megabyte loads.
    {"TgaNoiseDeclaring65535Squared", [] { return RunLengthTga(65535, 65535, false); }, "truncated: image data", 0, 0, 0},
    {"FlatTgaOf4096Squared", [] { return RunLengthTga(4096, 4096, true); }, "", 4096, 4096, 3},
};

class LargeCanvas : public ::testing::TestWithParam<SLargeCanvasCase> {};

TEST_P(LargeCanvas, RefusedBySizeOrDecodedWithinTheBound)
{
    const SLargeCanvasCase& c = GetParam();
    const std::vector<uint8_t> bytes = c.Make();
    ASSERT_GE(bytes.size(), 32u);
    const std::string& reason = c.Reason;
    const uint64_t bound = reason.empty() ? 4 * uint64_t(c.Width) * c.Height * c.Channels + (uint64_t(64) << 20)
                                          : uint64_t(512) << 20;
    constexpr int kOtherOutcome = 4;
    const int status = RunWithinBound([&] { return bound; },
                                      [&] {
                                          CZYNTexture texture;
                                          const CResult result = ReadBytesAs("image", bytes, texture);
                                          const bool loaded = result.Ok() && texture.Header.Width == c.Width &&
                                                              texture.Header.Height == c.Height &&
                                                              texture.Data.size() == texture.GetDataSize() &&
                                                              texture.Data.size() ==
                                                                  uint64_t(c.Width) * c.Height * c.Channels;
                                          const bool expected = !reason.empty() ? result.Describe() == reason : loaded;
                                          return expected ? 0 : kOtherOutcome;
                                      });
    const char* outcome = WIFSIGNALED(status)                     ? "crashed"
                          : WEXITSTATUS(status) == kOverBound     ? "allocated past the bound"
                          : WEXITSTATUS(status) != kOtherOutcome  ? "child failed"
                          : !reason.empty()                       ? "not refused for its reason"
                                                                  : "did not load whole";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << outcome << " (bound " << (bound >> 20) << " MiB)";
}

INSTANTIATE_TEST_SUITE_P(Files, LargeCanvas, ::testing::ValuesIn(kLargeCanvases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Pictures whose data bears out their size, larger than the memory the child
// may still take (16 MiB): the image's buffer cannot be had, and the reader
// says so as every reader does, by std::bad_alloc (which the front end words
// as "Not enough memory"), never as a bad file. Under the sanitizers, which
// set no limit, they load.
struct SOutOfMemoryCase {
    const char* Name;
    std::function<std::vector<uint8_t>()> Make;
    uint32_t Width, Height;
};

void PrintTo(const SOutOfMemoryCase& c, std::ostream* os) { *os << c.Name; }

const SOutOfMemoryCase kOutOfMemory[] = {
    {"RunLengthHdr", [] { return zyntest::FlatRunLengthHdr(1536, 1536); }, 1536, 1536},
    {"PackBitsPsdOfFloats", [] { return zyntest::BlackPackBitsPsd(1536, 1536, 32, 3); }, 1536, 1536},
    {"Pnm", [] {
         const std::string header = "P5\n5000 4000\n255\n";
         std::vector<uint8_t> b(header.begin(), header.end());
         b.resize(b.size() + 5000 * 4000, 0x55);
         return b;
     }, 5000, 4000},
    {"FlatPic", [] { return FlatPic(2500, 2500, 1, 2, 3); }, 2500, 2500},
};

class OutOfMemory : public ::testing::TestWithParam<SOutOfMemoryCase> {};

TEST_P(OutOfMemory, IsReportedAsMemory)
{
    const SOutOfMemoryCase& c = GetParam();
    constexpr int kReadAsBadFile = 4, kLoaded = 5, kRanOut = 6;
    std::vector<uint8_t> bytes;
    const int status = RunWithinBound(
        [&] {
            bytes = c.Make();
            return uint64_t(16) << 20;
        },
        [&] {
            CZYNTexture texture;
            try {
                const CResult result = ReadBytesAs("image", bytes, texture);
                const bool loaded = result.Ok() && texture.Header.Width == c.Width &&
                                    texture.Header.Height == c.Height && texture.Data.size() == texture.GetDataSize();
                return loaded ? kLoaded : kReadAsBadFile;
            } catch (const std::bad_alloc&) {
                return kRanOut;
            }
        });
    ASSERT_TRUE(WIFEXITED(status)) << "crashed";
    EXPECT_EQ(WEXITSTATUS(status), kUnderSanitizer ? kLoaded : kRanOut)
        << (WEXITSTATUS(status) == kReadAsBadFile ? "read as a bad file" : "other outcome");
}

INSTANTIATE_TEST_SUITE_P(Files, OutOfMemory, ::testing::ValuesIn(kOutOfMemory),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files whose coded data stands for far more texels than they have bytes:
// ETC1S slices of a flat picture, OpenEXR chunks of one colour. Real ones
// load (and decode to RGBA8 where the case says, as a conversion does) in a
// child whose address space may grow by four times the texture they load
// into and 64 MiB. Headers their data does not bear out, and sizes their
// data bears out past the decoded-size limit, are refused with that cause in
// a child limited to 512 MiB.
struct SCodedSizeCase {
    const char* Name;
    const char* Kind; // the reader, as ReadBytesAs names it
    std::function<std::vector<uint8_t>()> Make;
    std::string Reason; // empty: loads as Width x Height
    uint32_t Width, Height;
    bool Decode;
    uint64_t TextureBytes; // of the texture a file that loads is loaded (and decoded) into
    uint64_t RefusalBound = uint64_t(512) << 20;
};

void PrintTo(const SCodedSizeCase& c, std::ostream* os) { *os << c.Name; }

const std::vector<zyntest::SFlatEXRChannel> kCodedRGBA = {{"A", 1}, {"B", 0.125f}, {"G", 0.25f}, {"R", 0.5f}};
const std::vector<zyntest::SFlatEXRChannel> kCodedY = {{"Y", 0.75f}};
const std::string kCodedOverLimit = " pixels, over the limit of 268435456 (16384 x 16384) pixels an image may decode to";

std::vector<uint8_t> CodedPutU32(std::vector<uint8_t> b, size_t at, uint32_t value, uint32_t bytes = 4)
{
    for (uint32_t i = 0; i < bytes; ++i)
        b[at + i] = uint8_t(value >> (8 * i));
    return b;
}

std::vector<uint8_t> CodedPadded(std::vector<uint8_t> b)
{
    b.resize(k64KiB, 0);
    return b;
}

// The tiny .basis file of one 1 x 1 image, its slice made the rest of 64 KiB
// of zeros and its size 16384 x 16384, both checksums made to match.
std::vector<uint8_t> TinyBasisClaiming16384Squared()
{
    constexpr size_t kSlice = 77, kSliceData = 190;
    std::vector<uint8_t> b = CodedPadded(std::vector<uint8_t>(basistest::kTinyETC1S, basistest::kTinyETC1S + sizeof(basistest::kTinyETC1S)));
    b = CodedPutU32(b, kSlice + 5, 16384, 2), b = CodedPutU32(b, kSlice + 7, 16384, 2);
    b = CodedPutU32(b, kSlice + 9, 4096, 2), b = CodedPutU32(b, kSlice + 11, 4096, 2);
    b = CodedPutU32(b, kSlice + 17, uint32_t(k64KiB - kSliceData));
    b = CodedPutU32(b, 8, uint32_t(k64KiB - 77));
    b = CodedPutU32(b, 12, basis::BasisCRC16(b.data() + 77, k64KiB - 77), 2);
    return CodedPutU32(b, 6, basis::BasisCRC16(b.data() + 8, 69), 2);
}

// A flat 64 x 64 file of the container whose header says w x h (the fields
// at the given offsets), padded to 64 KiB.
std::vector<uint8_t> FlatETC1SClaiming(const std::string& extension, size_t widthAt, size_t heightAt, uint32_t w,
                                       uint32_t h)
{
    std::vector<uint8_t> b = zyntest::FlatETC1SFile(64, 64, extension);
    return CodedPadded(CodedPutU32(CodedPutU32(b, widthAt, w), heightAt, h));
}

std::vector<uint8_t> FlatEXRClaiming16384Squared()
{
    std::vector<uint8_t> b = zyntest::FlatEXRFile(64, 64, Imf::DWAA_COMPRESSION, kCodedY);
    for (const char* window : {"dataWindow", "displayWindow"}) {
        const size_t at = zyntest::EXRAttributeValue(b, window, "box2i");
        b = CodedPutU32(CodedPutU32(b, at + 8, 16383), at + 12, 16383);
    }
    return CodedPadded(b);
}

// A chunk for every 32 lines of a 16384 x 16384 window, each a chunk of a
// window 64 texels wide: its data decodes to the texels of 64, refused
// before the frame is set up.
std::vector<uint8_t> EXRWithChunksOfAnotherWidth()
{
    const std::vector<uint8_t> header = zyntest::WriteFlatEXR(16384, 32, Imf::DWAA_COMPRESSION, kCodedRGBA);
    const std::vector<uint8_t> narrow = zyntest::WriteFlatEXR(64, 32, Imf::DWAA_COMPRESSION, kCodedRGBA);
    return zyntest::RepeatEXRChunk(header, narrow, narrow, 16384, 32);
}

// A flat 16 x 16 file whose header starts with an int attribute of a larger
// size holding an attribute that claims 1.9 GB: the library reads the int's 4
// bytes and the next attribute from there.
std::vector<uint8_t> EXRHidingAnAttributeOf1900MB()
{
    std::vector<uint8_t> b = zyntest::WriteFlatEXR(16, 16, Imf::ZIP_COMPRESSION, kCodedY);
    const size_t entry = zyntest::OnlyChunkEntry(b);
    if (entry == 0)
        return {};
    const std::string inner = std::string("big\0string\0", 11) + std::string(4, '\0') + "x";
    std::string outer = std::string("foo\0int\0", 8) + std::string(4, '\0') + std::string(4, '\0') + inner;
    std::vector<uint8_t> attributes(outer.begin(), outer.end());
    attributes = CodedPutU32(attributes, 8, uint32_t(4 + inner.size()));
    attributes = CodedPutU32(attributes, 12, 7);
    attributes = CodedPutU32(attributes, 16 + 11, 1900000000);
    b = CodedPutU32(b, entry, uint32_t(LoadU64(&b[entry]) + attributes.size()));
    b.insert(b.begin() + 8, attributes.begin(), attributes.end());
    return b;
}

constexpr uint64_t kRGBA8 = 4;
const std::string kCodedNoData = "truncated: ETC1S image 0 (16384 x 16384 pixels), colour slice: its codes end before its last block";

const SCodedSizeCase kCodedSizes[] = {
    {"FlatBasis64", "basis", [] { return zyntest::FlatETC1SFile(64, 64, "basis"); }, "", 64, 64, true, 64 * 64 * kRGBA8},
    {"FlatBasis8192", "basis", [] { return zyntest::FlatETC1SFile(8192, 8192, "basis"); }, "", 8192, 8192, true,
     uint64_t(8192) * 8192 * kRGBA8},
    {"FlatKTX2At64", "ktx2", [] { return zyntest::FlatETC1SFile(64, 64, "ktx2"); }, "", 64, 64, true, 64 * 64 * kRGBA8},
    {"FlatKTX2At5800", "ktx2", [] { return zyntest::FlatETC1SFile(5800, 5800, "ktx2"); }, "", 5800, 5800, true,
     uint64_t(5800) * 5800 * kRGBA8},
    {"FlatZYN64", "zyn", [] { return zyntest::FlatETC1SFile(64, 64, "zyn"); }, "", 64, 64, true, 64 * 64 * kRGBA8},
    {"FlatZYN8192", "zyn", [] { return zyntest::FlatETC1SFile(8192, 8192, "zyn"); }, "", 8192, 8192, true,
     uint64_t(8192) * 8192 * kRGBA8},
    // The limit's two sides, loaded as ETC1S: half a byte per pixel.
    {"FlatBasisAtTheLimit", "basis", [] { return zyntest::FlatETC1SFile(16384, 16384, "basis"); }, "", 16384, 16384,
     false, uint64_t(16384) * 16384 / 2},
    {"FlatBasisPastTheLimit", "basis", [] { return zyntest::FlatETC1SFile(16388, 16384, "basis"); },
     "too large: 16388 x 16384" + kCodedOverLimit, 0, 0, false, 0},
    {"BasisOf64KiBClaiming16384Squared", "basis", TinyBasisClaiming16384Squared, kCodedNoData, 0, 0, false, 0},
    {"KTX2Of64KiBClaiming16384Squared", "ktx2", [] { return FlatETC1SClaiming("ktx2", 20, 24, 16384, 16384); },
     "invalid file: cannot decode ETC1S image 0, colour slice: endpoint predicted from outside the image", 0, 0, false, 0},
    {"ZYNOf64KiBClaiming16384Squared", "zyn", [] { return FlatETC1SClaiming("zyn", 28, 24, 16384, 16384); },
     "invalid file: cannot decode ETC1S image 0, colour slice: endpoint predicted from outside the image", 0, 0, false, 0},
    // A row of as many pixels as the limit allows: what the slice's pass keeps
    // grows as its blocks decode, never to the row's 268 MB of blocks.
    {"ZYNRowAtTheLimitFrom64KiB", "zyn", [] { return FlatETC1SClaiming("zyn", 28, 24, 268435456, 1); },
     "invalid file: cannot decode ETC1S image 0, colour slice: endpoint predicted from outside the image", 0, 0, false, 0,
     uint64_t(64) << 20},
    {"FlatEXR64", "exr", [] { return zyntest::FlatEXRFile(64, 64, Imf::DWAA_COMPRESSION, kCodedRGBA); }, "", 64, 64, false,
     64 * 64 * 8},
    // 79 KB: a constant picture of 8192 x 8192 texels as the OpenEXR library writes it.
    {"FlatEXR8192", "exr", [] { return zyntest::FlatEXRFile(8192, 8192, Imf::DWAA_COMPRESSION, kCodedRGBA); }, "", 8192,
     8192, false, uint64_t(8192) * 8192 * 8},
    {"FlatEXRAtTheLimit", "exr", [] { return zyntest::FlatEXRFile(16384, 16384, Imf::DWAB_COMPRESSION, kCodedY); }, "",
     16384, 16384, false, uint64_t(16384) * 16384 * 2},
    {"FlatEXRPastTheLimit", "exr", [] { return zyntest::FlatEXRFile(16384, 16385, Imf::DWAB_COMPRESSION, kCodedY); },
     "too large: 16384 x 16385" + kCodedOverLimit, 0, 0, false, 0},
    {"EXROf64KiBClaiming16384Squared", "exr", FlatEXRClaiming16384Squared,
     "truncated: chunk 1 of 512 for a data window of 16384 x 16384 pixels", 0, 0, false, 0},
    {"EXRHidingAnAttributeOf1900MB", "exr", EXRHidingAnAttributeOf1900MB,
     "truncated: attribute 'big' claims 1900000000 bytes", 0, 0, false, 0},
    {"EXRWithChunksOfAnotherWidth", "exr", EXRWithChunksOfAnotherWidth,
     "truncated: chunk 0 of 512 for a data window of 16384 x 16384 pixels decodes to 4096 of its 4194304 bytes", 0, 0,
     false, 0},
};

// Whether every texel of a texture decoded from a flat ETC1S file is the flat grey.
bool AllFlatGrey(const CZYNTexture& decoded)
{
    for (size_t i = 0; i < decoded.Data.size(); ++i)
        if (decoded.Data[i] != (i % 4 == 3 ? 255 : zyntest::kFlatETC1SGrey))
            return false;
    return true;
}

class CodedSize : public ::testing::TestWithParam<SCodedSizeCase> {};

TEST_P(CodedSize, LoadsWithinTheBoundOrIsRefusedForItsCause)
{
    const SCodedSizeCase& c = GetParam();
    constexpr int kOtherOutcome = 4;
    std::vector<uint8_t> bytes;
    const int status = RunWithinBound(
        [&] {
            bytes = c.Make();
            // The worker threads a decode starts are there before the limit.
            (void)CWorkerPool::GetInstance();
            return c.Reason.empty() ? 4 * c.TextureBytes + (uint64_t(64) << 20) : c.RefusalBound;
        },
        [&] {
            CZYNTexture texture;
            const CResult result = ReadBytesAs(c.Kind, bytes, texture);
            if (!c.Reason.empty())
                return result.Describe() == c.Reason ? 0 : kOtherOutcome;
            if (!result.Ok() || texture.Header.Width != c.Width || texture.Header.Height != c.Height ||
                texture.Data.size() != texture.GetDataSize())
                return kOtherOutcome;
            if (!c.Decode)
                return 0;
            STranscodeOptions options;
            options.PixelFormat = PixelFormats::RGBA8;
            options.ColourSpace = texture.GetColourSpace();
            return TranscodeTexture(texture, options).Ok() && AllFlatGrey(texture) ? 0 : kOtherOutcome;
        });
    const char* outcome = WIFSIGNALED(status)                    ? "crashed"
                          : WEXITSTATUS(status) == kOverBound    ? "allocated past the bound"
                          : WEXITSTATUS(status) != kOtherOutcome ? "child failed"
                          : !c.Reason.empty()                    ? "not refused for its cause"
                                                                 : "did not load whole";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << outcome;
}

INSTANTIATE_TEST_SUITE_P(Files, CodedSize, ::testing::ValuesIn(kCodedSizes),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
