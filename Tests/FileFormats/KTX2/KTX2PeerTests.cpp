// Files we write, read by ktx-parse (npm), and files ktx-parse lays out, read by us.
#include "FlatETC1S.h"
#include "FormatCodes/DataFormatDescriptor.h"
#include "KTX2TestUtil.h"
#include "TestFiles.h"
#include "FormatCodes/VulkanFormats.h"
#include "ZYNTexLib/Transcode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <array>
#include <cstring>
#include <map>
#include <numeric>
#include <sstream>

namespace {

using namespace ktx2test;
namespace fs = std::filesystem;

// Directory that holds the node script and its node_modules, fixed at build time by
// ZYN_TEST_TOOLS_DIR; Peer runs every command from here.
const std::string kTools = ZYN_TEST_TOOLS_DIR;

// Runs ktx2peer.mjs under node with the given arguments and returns all its output, with stderr
// merged into stdout. Arguments go to the shell as they are, so callers wrap each path in single
// quotes. Both checks are EXPECTs: a nonzero exit status marks the test failed and prints the
// output, but the text is still returned and parsed.
std::string Peer(const std::string& args)
{
    // Only marks the test failed when the package directory does not exist; the command below
    // still runs.
    EXPECT_TRUE(fs::exists(kTools + "/node_modules/ktx-parse")) << "ktx-parse missing: run scripts/setup.sh";
    int status = 0;
    // The cd makes the relative script name resolve inside kTools. The 2>&1 puts node's error text
    // into out, so the failure message below can show it.
    const std::string out = zyntest::RunCommand("cd '" + kTools + "' && node ktx2peer.mjs " + args + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// What ktx-parse reports about one file.
struct SPeerInfo {
    // One entry per line that holds a single number, e.g. "vkFormat 37" gives Fields["vkFormat"] =
    // 37.
    std::map<std::string, uint64_t> Fields;
    // One entry per "level" line, in the order the peer prints them; tests index it by level
    // number.
    std::vector<std::array<uint64_t, 3>> Levels; // byteOffset, byteLength, uncompressedByteLength
    std::vector<uint32_t> DescriptorWords;       // rebuilt from the parsed fields
    // The value is the rest of the line after the key, without its one separating space.
    std::map<std::string, std::string> KeyValues;
};

// Rebuilds the basic descriptor block as 32-bit words from the peer's parsed numbers, so it can be
// compared with BuildDataFormatDescriptor word for word. d must hold at least 19 header values and
// each sample at least 9. Example: one sample gives blockSize 24 + 16 = 40 and a first word of 44,
// so 1 + 6 + 4 = 11 words; two samples give 15.
std::vector<uint32_t> WordsFromFields(const std::vector<uint64_t>& d, const std::vector<std::vector<uint64_t>>& s)
{
    // 24 bytes of block header plus 16 bytes per sample; the leading totalSize word adds 4 more.
    const uint32_t blockSize = 24 + 16 * uint32_t(s.size());
    // Pieces are shifted while still 64-bit, then truncated to 32 bits. Word 3 packs four byte
    // fields; the tests read the transfer function from its third byte and the flags from its top
    // byte.
    std::vector<uint32_t> w = {4 + blockSize, uint32_t(d[0] | d[1] << 17), uint32_t(d[2] | blockSize << 16),
                               uint32_t(d[3] | d[4] << 8 | d[5] << 16 | d[6] << 24),
                               uint32_t(d[7] | d[8] << 8 | d[9] << 16 | d[10] << 24),
                               uint32_t(d[11] | d[12] << 8 | d[13] << 16 | d[14] << 24),
                               uint32_t(d[15] | d[16] << 8 | d[17] << 16 | d[18] << 24)};
    for (const auto& v : s) {
        // The first sample word holds the bit offset in its low 16 bits, the bit length in bits
        // 16..23 and the channel byte above that.
        w.push_back(uint32_t(v[0] | v[1] << 16 | v[2] << 24));
        w.push_back(uint32_t(v[3] | v[4] << 8 | v[5] << 16 | v[6] << 24));
        w.push_back(uint32_t(v[7]));
        w.push_back(uint32_t(v[8]));
    }
    return w;
}

// Reads the peer's line protocol into one SPeerInfo per file. A "file <path>" line selects the
// entry that the following lines fill. "dfd" and "sample" lines are only collected, and turned
// into descriptor words when "end" arrives, so all samples are present first. Any other tag is
// stored as a single number.
std::map<std::string, SPeerInfo> ParsePeerOutput(const std::string& text)
{
    std::map<std::string, SPeerInfo> out;
    std::istringstream in(text);
    std::string line, file;
    std::vector<uint64_t> dfd;
    std::vector<std::vector<uint64_t>> samples;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        // Reads every number left on the line and stops at the first token that is not a number.
        auto numbers = [&ls] {
            std::vector<uint64_t> v;
            uint64_t x = 0;
            while (ls >> x)
                v.push_back(x);
            return v;
        };
        if (tag == "file") {
            ls >> file;
            // Clears the previous file's descriptor numbers so its samples do not end up in this
            // file's words.
            dfd.clear(), samples.clear();
        } else if (tag == "level") {
            const auto v = numbers();
            // The first number is skipped; the next three are stored as offset, length and
            // uncompressed length. at() throws if the line is short.
            out[file].Levels.push_back({v.at(1), v.at(2), v.at(3)});
        } else if (tag == "dfd") {
            dfd = numbers();
        } else if (tag == "sample") {
            samples.push_back(numbers());
        } else if (tag == "kv") {
            std::string key, value;
            ls >> key;
            std::getline(ls, value);
            // getline keeps the space after the key, so one character is dropped. A key with
            // nothing after it keeps an empty value.
            out[file].KeyValues[key] = value.empty() ? value : value.substr(1);
        } else if (tag == "end") {
            out[file].DescriptorWords = WordsFromFields(dfd, samples);
        } else if (!tag.empty()) {
            // An unknown tag becomes a field. If the value does not parse, the map entry stays 0.
            ls >> out[file].Fields[tag];
        }
    }
    return out;
}

// Every call creates the output subdirectory if needed, and files stay there after the run so they
// can be inspected or handed to the peer by path.
std::string OutputPath(const std::string& name)
{
    const fs::path dir = fs::path(ZYN_TEST_OUTPUT_DIR) / "ktx2peer";
    fs::create_directories(dir);
    return (dir / name).string();
}

// No error check here. A failed write shows up later when the peer or ReadFile finds nothing.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Returns the whole file. If the file cannot be opened it returns an empty string, which callers
// check with ASSERT_FALSE(bytes.empty()).
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the index of the lowest set bit below NumVarTypes, e.g. mask 0b0110 gives 1. A mask with
// no such bit gives 0.
uint32_t FirstWriteType(uint16_t mask)
{
    for (uint32_t t = 0; t < NumVarTypes; ++t)
        if (mask & (1u << t))
            return t;
    return 0;
}

// One small file with three levels for every code the writer can produce.
TEST(KTX2Peer, KtxParseReadsEveryFormatWeWrite)
{
    // Keyed by path, like the peer's map, so each written file can be found by the path the peer
    // echoes back.
    std::map<std::string, std::pair<uint32_t, CZYNTexture>> written;
    std::string args = "info";
    for (const SVkFormatRow& row : GetVkFormatTable()) {
        // Skips codes the writer cannot produce or the reader cannot read back.
        if (row.WriteTypes == 0 || !row.Readable)
            continue;
        // 13 x 9 is odd in both directions, so the three levels are 13x9, 6x4 and 3x2. Rows with
        // an sRGB code are written as esRGB; all other rows use the row's own colour space.
        const STextureShape shape = {row.PixelFormat, 13, 9, 1, 1, 1, 3, FirstWriteType(row.WriteTypes),
                                     row.SRGBCode ? uint32_t(esRGB) : row.ColourSpace};
        CZYNTexture texture = MakeTexture(shape);
        bool ok = false;
        const std::string bytes = WriteToString(texture, &ok);
        ASSERT_TRUE(ok) << row.VkFormat;
        const std::string path = OutputPath("format_" + std::to_string(row.VkFormat) + ".ktx2");
        WriteFile(path, bytes);
        args += " '" + path + "'";
        written.emplace(path, std::make_pair(row.VkFormat, std::move(texture)));
    }
    const auto peer = ParsePeerOutput(Peer(args));
    // Each format code writes its own path, so the peer must report exactly one entry per file.
    ASSERT_EQ(peer.size(), written.size());
    for (const auto& [path, entry] : written) {
        const auto& [vk, texture] = entry;
        const SPeerInfo& info = peer.at(path);
        EXPECT_EQ(info.Fields.at("vkFormat"), vk);
        EXPECT_EQ(info.Fields.at("typeSize"), GetVkTypeSize(vk)) << vk;
        EXPECT_EQ(info.Fields.at("pixelWidth"), 13u) << vk;
        EXPECT_EQ(info.Fields.at("pixelHeight"), 9u) << vk;
        EXPECT_EQ(info.Fields.at("levelCount"), 3u) << vk;
        EXPECT_EQ(info.Fields.at("supercompressionScheme"), 0u) << vk;

        std::vector<uint32_t> words;
        ASSERT_TRUE(BuildDataFormatDescriptor(vk, words));
        EXPECT_EQ(info.DescriptorWords, words) << vk;

        const std::string bytes = ReadFile(path);
        // KTX 2.0 aligns each level to the lcm of the texel block size and 4. For example, 3-byte
        // texels need 12, 8-byte blocks need 8 and 4-byte texels need 4.
        const uint32_t alignment = uint32_t(std::lcm(uint64_t(GetDescriptorBlockBytes(words)), uint64_t(4)));
        ASSERT_EQ(info.Levels.size(), 3u) << vk;
        for (uint32_t l = 0; l < 3; ++l) {
            const auto& [offset, length, uncompressed] = info.Levels[l];
            EXPECT_EQ(length, texture.GetDataSize(int32_t(l))) << vk << " level " << l;
            // With no supercompression, the uncompressed length must equal the stored length.
            EXPECT_EQ(uncompressed, length) << vk;
            EXPECT_EQ(offset % alignment, 0u) << vk << " level " << l;
            if (l > 0) {
                EXPECT_LT(offset, info.Levels[l - 1][0]) << vk << ": smallest level must be first in the file";
            }
            // The bytes at the peer's offset must be the whole of level l as we hold it, starting
            // at face 0, member 0, slice 0.
            EXPECT_EQ(0, std::memcmp(bytes.data() + offset, texture.Data.data() + texture.GetDataOffset(l, 0, 0, 0),
                                     length))
                << vk;
        }
        EXPECT_EQ(info.KeyValues.at("KTXorientation"), "rd") << vk;
        // rfind with position 0 only matches at the start, so this checks the prefix.
        EXPECT_EQ(info.KeyValues.at("KTXwriter").rfind("ZYNTexLib v5.3.0 (", 0), 0u) << vk;
    }
}

// Only a flat row of uncompressed texels without faces is a 1-D texture
// (pixelHeight 0, one orientation letter): block data, cube faces (square)
// and volumes (a depth needs a height) declare their height of 1. ktx-parse
// reads the fields so, and our reader reads every file back whole.
TEST(KTX2Peer, OnlyAFlatRowOfUncompressedTexelsIsOneDimensional)
{
    // PixelHeight, PixelDepth and Orientation are what the file header and key must say; Shape is
    // what our reader must give back.
    struct SCase {
        const char* Name;
        STextureShape Shape;
        uint32_t PixelHeight, PixelDepth;
        const char* Orientation;
    };
    // Shape braces list format, width, height, then depth, members, faces and levels. For example,
    // rgba8_rows_array is 13x1 with 3 members and 4 levels.
    const SCase cases[] = {
        {"rgba8_row", {kRGBA8, 13, 1}, 0, 0, "r"},
        {"rgba8_texel", {kRGBA8, 1, 1}, 0, 0, "r"},
        {"rgba8_rows_array", {kRGBA8, 13, 1, 1, 3, 1, 4}, 0, 0, "r"},
        {"rgba8_two_rows", {kRGBA8, 13, 2}, 2, 0, "rd"},
        {"bc1_row", {BC1, 13, 1}, 1, 0, "rd"},
        {"bc1_texel", {BC1, 1, 1}, 1, 0, "rd"},
        {"uastc_row", {BASISU_UASTC, 5, 1}, 1, 0, "rd"},
        {"rgba8_cube_1x1", {kRGBA8, 1, 1, 1, 1, 6}, 1, 0, "rd"},
        {"rgb8_cubes_1x1", {PixelFormats::RGB8, 1, 1, 1, 2, 6}, 1, 0, "rd"},
        {"rgba8_volume_row", {kRGBA8, 40, 1, 24, 1, 1, 2}, 1, 24, "rdi"},
        {"rgba8_volume_1x1", {kRGBA8, 1, 1, 5}, 1, 5, "rdi"},
        {"bc1_volume_row", {BC1, 13, 1, 5}, 1, 5, "rdi"},
    };
    std::string args = "info";
    std::vector<std::pair<std::string, CZYNTexture>> written;
    for (const SCase& c : cases) {
        CZYNTexture texture = MakeTexture(c.Shape);
        if (c.Shape.Format == BASISU_UASTC)
            std::fill(texture.Data.begin(), texture.Data.end(), uint8_t(0));
        bool ok = false;
        const std::string bytes = WriteToString(texture, &ok);
        ASSERT_TRUE(ok) << c.Name;
        const std::string path = OutputPath(std::string("shape_") + c.Name + ".ktx2");
        WriteFile(path, bytes);
        args += " '" + path + "'";
        written.emplace_back(path, std::move(texture));
    }
    const auto peer = ParsePeerOutput(Peer(args));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        const auto& [path, texture] = written[i];
        const SPeerInfo& info = peer.at(path);
        EXPECT_EQ(info.Fields.at("pixelWidth"), c.Shape.Width);
        EXPECT_EQ(info.Fields.at("pixelHeight"), c.PixelHeight);
        EXPECT_EQ(info.Fields.at("pixelDepth"), c.PixelDepth);
        EXPECT_EQ(info.Fields.at("faceCount"), c.Shape.Faces);
        EXPECT_EQ(info.KeyValues.at("KTXorientation"), c.Orientation);
        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(ReadFile(path), back));
        EXPECT_EQ(back.Header.Height, c.Shape.Height);
        EXPECT_EQ(back.Header.Depth, c.Shape.Depth);
        EXPECT_EQ(back.GetNumFaces(), c.Shape.Faces);
        EXPECT_EQ(back.GetNumArrayMembers(), c.Shape.Members);
        // Every byte must survive the round trip, whatever height the file declared.
        EXPECT_TRUE(back.Data == texture.Data);
    }
}

TEST(KTX2Peer, KeyValuesOfAVolumeAndACubeMap)
{
    CZYNTexture volume = MakeTexture({PixelFormats::RGBA8, 4, 4, 4, 1, 1, 3});
    // With bits 1 and 4 set, the key below changes from "rdi" to "ldo": bit 1 flips x to l, bit 4
    // flips z to o, and y keeps d.
    volume.SetOrientation(1 | 4);
    const CZYNTexture cube = MakeTexture({PixelFormats::RG16, 8, 8, 1, 2, 6, 2, SignedFloat});
    const std::string volumePath = OutputPath("volume.ktx2"), cubePath = OutputPath("cube.ktx2");
    WriteFile(volumePath, WriteToString(volume));
    WriteFile(cubePath, WriteToString(cube));
    const auto peer = ParsePeerOutput(Peer("info '" + volumePath + "' '" + cubePath + "'"));
    const SPeerInfo& v = peer.at(volumePath);
    EXPECT_EQ(v.KeyValues.at("KTXorientation"), "ldo");
    EXPECT_EQ(v.Fields.at("pixelDepth"), 4u);
    // A volume with one member is not an array, so layerCount is 0. The cube array below has 2
    // layers and depth 0.
    EXPECT_EQ(v.Fields.at("layerCount"), 0u);
    const SPeerInfo& c = peer.at(cubePath);
    EXPECT_EQ(c.Fields.at("faceCount"), 6u);
    EXPECT_EQ(c.Fields.at("layerCount"), 2u);
    EXPECT_EQ(c.Fields.at("pixelDepth"), 0u);
    // The level-1 byte length covers all 6 faces of both members, so it must equal our whole
    // level-1 size.
    EXPECT_EQ(c.Levels.at(1)[1], cube.GetDataSize(1));
}

// sRGB red and red-green (grey among them) carry the sRGB transfer in their
// descriptor, and their one plane is sized as KTX 2.0 requires.
TEST(KTX2Peer, SRGBRedCodesCarryTheTransferFunction)
{
    // Vulkan codes 15 and 22 are R8_SRGB and R8G8_SRGB. L8 and LA8 reuse them and describe the
    // grey channels with a swizzle key instead.
    const struct {
        ZYNTexLibPixelFormat Format;
        uint32_t VkFormat, PlaneBytes;
        const char* Swizzle; // empty: no key
    } cases[] = {{PixelFormats::R8, 15, 1, ""},
                 {PixelFormats::RG8, 22, 2, ""},
                 {PixelFormats::L8, 15, 1, "rrr1"},
                 {PixelFormats::LA8, 22, 2, "rrrg"}};
    std::string args = "info";
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(OutputPath("srgb_" + std::to_string(paths.size()) + ".ktx2"));
        WriteFile(paths.back(), WriteToString(MakeTexture({c.Format, 5, 3, 1, 1, 1, 2, UnsignedByteNorm, esRGB})));
        args += " '" + paths.back() + "'";
    }
    const auto peer = ParsePeerOutput(Peer(args));
    for (size_t i = 0; i < paths.size(); ++i) {
        const SPeerInfo& info = peer.at(paths[i]);
        EXPECT_EQ(info.Fields.at("vkFormat"), cases[i].VkFormat) << i;
        ASSERT_GT(info.DescriptorWords.size(), 5u) << i;
        // 2 is the sRGB value of the descriptor's transfer-function byte.
        EXPECT_EQ(info.DescriptorWords[3] >> 16 & 0xFF, 2u) << i << ": transfer function sRGB";
        EXPECT_EQ(info.DescriptorWords[5], cases[i].PlaneBytes) << i << ": bytesPlane0";
        const auto swizzle = info.KeyValues.find("KTXswizzle");
        // A missing key is compared as the empty string, so "" means no key may be written.
        EXPECT_EQ(swizzle == info.KeyValues.end() ? "" : swizzle->second, cases[i].Swizzle) << i;
        // Constructing a texture from a path loads that file; format and colour space must come
        // back as written.
        CZYNTexture back(paths[i]);
        EXPECT_EQ(back.GetPixelFormat(), cases[i].Format) << i;
        EXPECT_EQ(back.GetColourSpace(), uint32_t(esRGB)) << i;
    }
}

// ktx-parse re-serialises our file with its own layout; with changed key/value
// data the levels move, and without any key/value data the file has none.
TEST(KTX2Peer, WeReadFilesKtxParseLaysOut)
{
    struct SCase {
        const char* Name;
        STextureShape Shape;
        const char* Edits;
    } cases[] = {
        {"own writer string and a long extra key", {PixelFormats::RGB8, 11, 5, 1, 1, 1, 4}, "add=zzExtra:abcdefghi"},
        {"no key/value data at all", {BC1, 16, 12, 1, 1, 1, 3}, "drop=KTXorientation drop=KTXwriter"},
        {"ASTC cube array", {ASTC_5x4, 10, 10, 1, 2, 6, 2}, "add=aa:1"},
        {"xsd 24,8,32", {MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), 7, 5, 1, 1, 1, 3, SignedFloat}, ""},
    };
    int index = 0;
    for (const SCase& c : cases) {
        CZYNTexture source = MakeTexture(c.Shape);
        source.SetOrientation(2);
        const std::string ours = OutputPath("relayout_in_" + std::to_string(index) + ".ktx2");
        const std::string theirs = OutputPath("relayout_out_" + std::to_string(index++) + ".ktx2");
        WriteFile(ours, WriteToString(source));
        // The return value is not needed; Peer already checks the exit status, and the new file is
        // read from disk.
        Peer("rewrite '" + ours + "' '" + theirs + "' " + c.Edits);
        const std::string bytes = ReadFile(theirs);
        ASSERT_FALSE(bytes.empty()) << c.Name;
        // If the bytes were identical, reading them would not test a foreign layout.
        EXPECT_NE(bytes, ReadFile(ours)) << c.Name << ": the peer should have laid the file out differently";

        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(bytes, back)) << c.Name;
        EXPECT_EQ(back.Header.PixelFormat, source.Header.PixelFormat) << c.Name;
        EXPECT_EQ(back.Header.NumMIPMaps, source.Header.NumMIPMaps) << c.Name;
        EXPECT_EQ(back.Header.NumFaces, source.Header.NumFaces) << c.Name;
        EXPECT_EQ(back.Header.NumArrayMembers, source.Header.NumArrayMembers) << c.Name;
        EXPECT_TRUE(back.Data == source.Data) << c.Name;
        // Without the orientation key, the reader reports 0 for that axis.
        const bool keepsOrientation = std::string(c.Edits).find("drop=KTXorientation") == std::string::npos;
        EXPECT_EQ(back.GetOrientation(1), keepsOrientation ? 2u : 0u) << c.Name;
    }
}

// The descriptor's premultiplied-alpha flag follows the texture both ways:
// ktx-parse sees it in what we write (DXT2 and DXT4 are premultiplied by
// definition), and a peer file that carries it keeps it through our reader
// and writer; one without it reads as straight alpha.
TEST(KTX2Peer, PremultipliedAlphaFlagFollowsTheTexture)
{
    struct SCase {
        const char* Name;
        ZYNTexLibPixelFormat Format;
        bool Flagged;
        // The flags byte (top byte of descriptor word 3) the peer must see. DXT2 expects 1 even
        // though it is not flagged.
        uint32_t ExpectedFlags;
    } cases[] = {
        {"straight rgba8", PixelFormats::RGBA8, false, 0},
        {"premultiplied rgba8", PixelFormats::RGBA8, true, 1},
        {"premultiplied BC3", BC3, true, 1},
        {"DXT2", DXT2, false, 1},
    };
    int index = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CZYNTexture source = MakeTexture({c.Format, 8, 8});
        if (c.Flagged)
            source.Header.Flags |= ZYNTexLibHeaderFlag::PreMultiplied;
        const std::string ours = OutputPath("alpha_" + std::to_string(index++) + ".ktx2");
        WriteFile(ours, WriteToString(source));
        // Shifting right by 24 leaves only the flags byte.
        EXPECT_EQ(ParsePeerOutput(Peer("info '" + ours + "'")).at(ours).DescriptorWords.at(3) >> 24, c.ExpectedFlags);
    }

    const CZYNTexture straight = MakeTexture({PixelFormats::RGBA8, 8, 8});
    const std::string plain = OutputPath("alpha_plain.ktx2");
    WriteFile(plain, WriteToString(straight));
    for (const uint32_t flags : {1u, 0u}) {
        SCOPED_TRACE(flags);
        const std::string theirs = OutputPath("alpha_peer_" + std::to_string(flags) + ".ktx2");
        Peer("rewrite '" + plain + "' '" + theirs + "' flags=" + std::to_string(flags));
        CZYNTexture back;
        // The flag is preset to the opposite of the file's value (set when flags is 0, clear when
        // flags is 1), so the check passes only if the reader both sets and clears it.
        back.Header.Flags = ZYNTexLibHeaderFlag::PreMultiplied * (1 - flags); // the reader must set or clear it
        ASSERT_TRUE(ReadFromString(ReadFile(theirs), back));
        EXPECT_EQ((back.Header.Flags & ZYNTexLibHeaderFlag::PreMultiplied) != 0, flags == 1);
        const std::string again = OutputPath("alpha_again_" + std::to_string(flags) + ".ktx2");
        WriteFile(again, WriteToString(back));
        // Writing the texture back must carry the flag the reader took from the peer's file.
        EXPECT_EQ(ParsePeerOutput(Peer("info '" + again + "'")).at(again).DescriptorWords.at(3) >> 24, flags);
    }
}

// Zstandard and zlib supercompression are not read: such a file is refused,
// and the loader says why instead of calling it invalid.
TEST(KTX2Peer, SupercompressedFilesAreRefusedWithTheReason)
{
    const std::string plain = OutputPath("scheme_plain.ktx2");
    WriteFile(plain, WriteToString(MakeTexture({PixelFormats::RGBA8, 8, 8})));
    CZYNTexture loaded;
    EXPECT_TRUE(loaded.Load(plain).Ok());
    const struct {
        uint32_t Scheme;
        const char* Reason;
    } cases[] = {
        {2, "unsupported supercompression (Zstandard)"},
        {3, "unsupported supercompression (zlib)"},
        {9, "unsupported supercompression (scheme 9)"},
    };
    for (const auto& c : cases) {
        const std::string theirs = OutputPath("scheme_" + std::to_string(c.Scheme) + ".ktx2");
        // The peer changes only the supercompression scheme field; 9 is a number with no known
        // scheme.
        Peer("rewrite '" + plain + "' '" + theirs + "' scheme=" + std::to_string(c.Scheme));
        CZYNTexture back;
        EXPECT_FALSE(ReadFromString(ReadFile(theirs), back)) << c.Scheme;
        const CResult result = loaded.Load(theirs);
        // Load reports Unsupported with a reason naming the scheme, while ReadFromString only
        // returns false.
        EXPECT_EQ(result.Status(), ZYNTexLibStatus::Unsupported) << c.Scheme;
        EXPECT_EQ(result.Describe(), c.Reason);
        EXPECT_TRUE(loaded.Data.empty());
    }
}

// D32_SFLOAT_S8_UINT keeps depth in the low 32 bits of its 64-bit texel and
// stencil in the next byte, as the descriptor tells ktx-parse; read back, it
// converts like the other depth formats: depth to a float, stencil to a byte.
TEST(KTX2Peer, DepthStencilFloatFileConverts)
{
    CZYNTexture source = MakeTexture({MakePixelFormat('x', 's', 'd', 0, 24, 8, 32, 0), 4, 2, 1, 1, 1, 1, SignedFloat});
    for (uint32_t i = 0; i < 8; ++i) {
        const float depth = float(i) / 8.0f;
        // The float depth goes in bytes 0..3 and stencil in byte 4; bytes 5..7 keep MakeTexture's
        // counting values.
        std::memcpy(&source.Data[8 * i], &depth, 4);
        // Stencil runs 1, 31, up to 211, so it fits in a byte.
        source.Data[8 * i + 4] = uint8_t(30 * i + 1);
    }
    const std::string path = OutputPath("depth_stencil.ktx2");
    WriteFile(path, WriteToString(source));
    const SPeerInfo info = ParsePeerOutput(Peer("info '" + path + "'")).at(path);
    EXPECT_EQ(info.Fields.at("vkFormat"), 130u);
    // Sample words: bit offset in the low 16 bits, channel id in bits 24..27.
    EXPECT_EQ(info.DescriptorWords.at(7) & 0xFFFF, 0u);   // depth at bit 0
    EXPECT_EQ(info.DescriptorWords.at(11) & 0xFFFF, 32u); // stencil at bit 32

    CZYNTexture back(path);
    ASSERT_EQ(back.Data, source.Data);
    ASSERT_TRUE(DecompressToWorkingFormat(back, 1).Ok());
    // After conversion a texel is 32 bits of depth plus 8 of stencil, so 8 texels take 40 bytes.
    ASSERT_EQ(back.GetPixelFormat(), MakePixelFormat('d', 's', 0, 0, 32, 8, 0, 0));
    uint32_t types[4];
    back.GetChannelTypes(types);
    EXPECT_EQ(types[0], uint32_t(SignedFloat));
    EXPECT_EQ(types[1], uint32_t(UnsignedByte));
    ASSERT_EQ(back.Data.size(), 8u * 5u);
    for (uint32_t i = 0; i < 8; ++i) {
        // One 40-bit word per texel: stencil in the low byte, depth above it.
        float depth = 0.0f;
        std::memcpy(&depth, &back.Data[5 * i + 1], 4);
        EXPECT_EQ(depth, float(i) / 8.0f) << i;
        EXPECT_EQ(back.Data[5 * i], uint8_t(30 * i + 1)) << i;
    }
}

} // namespace

namespace {

// An ETC1S texture of 16 x 12 pixels, with alpha slices when asked.
CZYNTexture MakeETC1S(bool alpha)
{
    // The header takes height before width, so this is 16 wide and 12 high.
    CZYNTexture t(CZYNTextureHeader(PixelFormats::RGBA8, 12, 16, esRGB, UnsignedByteNorm));
    for (size_t i = 0; i < t.Data.size(); ++i)
        t.Data[i] = (i % 4 == 3 && !alpha) ? 255 : uint8_t(i * 13 + i / 64);
    STranscodeOptions options;
    options.PixelFormat = BASISU_ETC1S;
    options.ColourSpace = esRGB;
    options.Quality = 1;
    // A failed transcode only marks the test failed; the texture is still returned.
    EXPECT_TRUE(TranscodeTexture(t, options).Ok());
    return t;
}

} // namespace

// Supercompressed data has no fixed block size, and KTX 2.0 wants every
// bytesPlane of a BasisLZ file 0: ktx-parse reads ours so, with one 64-bit
// sample per slice kind. Files whose planes are sized (8 bytes per slice)
// read just the same: the reader takes the slices from the global data.
TEST(KTX2Peer, ETC1SPlanesAreUnsizedAndSizedOnesStillRead)
{
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        const CZYNTexture t = MakeETC1S(alpha);
        const std::string path = OutputPath(alpha ? "etc1s_alpha.ktx2" : "etc1s.ktx2");
        const std::string bytes = WriteToString(t);
        WriteFile(path, bytes);
        const SPeerInfo info = ParsePeerOutput(Peer("info '" + path + "'")).at(path);
        // Scheme 1 is BasisLZ, which ETC1S data uses.
        EXPECT_EQ(info.Fields.at("supercompressionScheme"), 1u);
        const std::vector<uint32_t>& w = info.DescriptorWords;
        // One sample gives 4 + 24 + 16 = 44 bytes, or 11 words; an alpha slice adds a second
        // sample, making 15.
        ASSERT_EQ(w.size(), alpha ? 15u : 11u);
        EXPECT_EQ(w[5], 0u) << "bytesPlane 0 to 3";
        EXPECT_EQ(w[6], 0u) << "bytesPlane 4 to 7";
        for (uint32_t s = 0; s < (alpha ? 2u : 1u); ++s) {
            // Sample s starts at bit 64 * s, and the stored length 63 means 64 bits.
            EXPECT_EQ(w[7 + 4 * s] & 0xFFFF, 64 * s) << "sample " << s << " bit offset";
            EXPECT_EQ((w[7 + 4 * s] >> 16) & 0xFF, 63u) << "sample " << s << " bit length - 1";
        }

        CZYNTexture back;
        ASSERT_TRUE(ReadFromString(bytes, back));
        EXPECT_EQ(back.Data, t.Data);
        std::string sized = bytes;
        // The offset at byte 48 is where the descriptor starts. Adding 20 skips the totalSize word
        // and four header words, reaching bytesPlane0..3. The value sets plane 0 to 8 (and plane 1
        // to 8 with alpha).
        PutU32(sized, GetU32(bytes, 48) + 20, alpha ? 0x0808u : 0x08u);
        CZYNTexture older;
        ASSERT_TRUE(ReadFromString(sized, older));
        EXPECT_EQ(older.Data, t.Data);
    }
}

// A flat ETC1S picture of 5800 x 5800 texels codes in 2.3 KB, as the encoder
// codes it: ktx-parse reads the file we write, and so do we, whole.
TEST(KTX2Peer, KtxParseReadsAFlatETC1SPictureOfAnySize)
{
    // Builds the file bytes in memory; an empty result means it could not be built.
    const std::vector<uint8_t> bytes = zyntest::FlatETC1SFile(5800, 5800, "ktx2");
    ASSERT_FALSE(bytes.empty());
    const std::string path = OutputPath("flat5800.ktx2");
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    const SPeerInfo info = ParsePeerOutput(Peer("info '" + path + "'")).at(path);
    ASSERT_EQ(info.Levels.size(), 1u);
    EXPECT_EQ(info.Fields.at("pixelWidth"), 5800u);
    EXPECT_EQ(info.Fields.at("pixelHeight"), 5800u);
    EXPECT_EQ(info.Fields.at("supercompressionScheme"), 1u);
    CZYNTexture back;
    ASSERT_TRUE(ReadFromString(std::string(bytes.begin(), bytes.end()), back));
    EXPECT_EQ(back.Header.Width, 5800u);
    // The data must fill the size computed from the header, so the single level was read whole.
    EXPECT_EQ(back.Data.size(), back.GetDataSize());
    // The one slice is the level's data, the file's last bytes.
    EXPECT_EQ(info.Levels[0][0] + info.Levels[0][1], bytes.size());
}
