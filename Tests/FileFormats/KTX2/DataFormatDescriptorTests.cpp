/*
 * Checks BuildDataFormatDescriptor, which fills a vector of 32-bit descriptor words for a Vulkan
 * format code. The words are compared with reference words loaded from a text file, with
 * hand-built expectations for the ZYNTC code range, and with the texture's own level sizing. Every
 * table row with a nonzero WriteTypes must get a descriptor, and codes the writer never uses must
 * fail and leave the vector empty.
 */
#include "FormatCodes/DataFormatDescriptor.h"
#include "FormatCodes/VulkanFormats.h"
#include "ZYNTexLib/TextureHeader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace zyntexture;

// Reference descriptors, one entry per Vulkan code: "NAME = code" followed by
// lines of hexadecimal words.
std::map<uint32_t, std::pair<std::string, std::vector<uint32_t>>> LoadReferenceWords()
{
    // Lines holding " = " start an entry keyed by the number after it; every other line appends
    // its hexadecimal words to the latest entry, so words before any header line would land under
    // code 0. std::stoul throws on a malformed number, which fails the test.
    std::map<uint32_t, std::pair<std::string, std::vector<uint32_t>>> out;
    // An unreadable file yields an empty map, which the count check of 163 entries then catches.
    std::ifstream in(ZYN_KTX2_TEST_DATA "/dfd_words.txt");
    std::string line;
    uint32_t current = 0;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos) {
            current = uint32_t(std::stoul(line.substr(eq + 3)));
            out[current].first = line.substr(0, eq);
            continue;
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            out[current].second.push_back(uint32_t(std::stoul(word, nullptr, 16)));
    }
    return out;
}

std::set<uint32_t> WrittenCodes()
{
    // A set, so a code listed on several rows is built and compared once, in ascending order.
    std::set<uint32_t> codes;
    for (const SVkFormatRow& row : GetVkFormatTable())
        if (row.WriteTypes != 0)
            codes.insert(row.VkFormat);
    return codes;
}

bool IsZYNTCCode(uint32_t vk)
{
    return vk >= 1000054000 && vk <= 1000054007;
}

TEST(DataFormatDescriptor, EveryWrittenCodeMatchesTheReferenceWords)
{
    const auto reference = LoadReferenceWords();
    ASSERT_EQ(reference.size(), 163u);
    for (const uint32_t vk : WrittenCodes()) {
        std::vector<uint32_t> words;
        // Every written code must build, ZYNTC codes included, before the reference lookup is
        // tried.
        ASSERT_TRUE(BuildDataFormatDescriptor(vk, words)) << vk;
        if (IsZYNTCCode(vk))
            continue; // no reference; checked below
        const auto it = reference.find(vk);
        ASSERT_NE(it, reference.end()) << vk;
        EXPECT_EQ(words, it->second.second) << it->second.first;
    }
}

TEST(DataFormatDescriptor, ZYNTCBlocks)
{
    // code, model, block width - 1, transfer
    const uint32_t cases[][4] = {{1000054000, 164, 7, 1}, {1000054001, 164, 3, 1}, {1000054002, 165, 7, 1},
                                 {1000054003, 165, 3, 1}, {1000054004, 164, 7, 2}, {1000054007, 165, 3, 2}};
    for (const auto& c : cases) {
        std::vector<uint32_t> w;
        ASSERT_TRUE(BuildDataFormatDescriptor(c[0], w));
        // Eleven words, 44 bytes, matching the first word. Word 3 puts the model in its low byte,
        // 1 in bits 8 to 15 and the transfer in bits 16 to 23. Word 4 puts the block width minus
        // one in its low byte and 3 above it for a block 4 high, and word 5 says 8 bytes. So
        // {1000054000, 164, 7, 1} expects an 8 x 4 block of 8 bytes.
        const std::vector<uint32_t> expected = {44, 0, 0x00280002, c[1] | 1u << 8 | c[3] << 16, c[2] | 3u << 8, 8,
                                                0, 0x003F0000, 0, 0, 0xFFFFFFFF};
        EXPECT_EQ(w, expected) << c[0];
    }
}

TEST(DataFormatDescriptor, CodesTheWriterNeverProducesHaveNone)
{
    for (const uint32_t vk : {0u, 1u, 30u, 36u, 58u, 110u, 128u, 131u, 143u, 145u, 1000156001u}) {
        // Prefilled so the check shows that a failed build clears the vector rather than leaving
        // old words in it.
        std::vector<uint32_t> words = {1, 2};
        EXPECT_FALSE(BuildDataFormatDescriptor(vk, words)) << vk;
        EXPECT_TRUE(words.empty());
    }
}

// The descriptor's block footprint and bytes must size a level exactly as the
// texture does, or the level index and the descriptor disagree.
TEST(DataFormatDescriptor, BlockFootprintSizesLevelsLikeTheTexture)
{
    for (const SVkFormatRow& row : GetVkFormatTable()) {
        if (row.WriteTypes == 0)
            continue;
        std::vector<uint32_t> w;
        ASSERT_TRUE(BuildDataFormatDescriptor(row.VkFormat, w));
        // Width and height are stored minus one in the low two bytes of word 4, and the low byte
        // of word 5 is the bytes per block.
        const uint32_t bw = (w[4] & 0xFF) + 1, bh = ((w[4] >> 8) & 0xFF) + 1, bytes = w[5] & 0xFF;
        const bool zyntcI = row.VkFormat == 1000054000 || row.VkFormat == 1000054001 ||
                            row.VkFormat == 1000054004 || row.VkFormat == 1000054005;
        for (const uint32_t size : {1u, 13u, 64u}) {
            // ZYNTC I images have power-of-two sides and hold at least 2 x 2 blocks.
            const uint32_t width = zyntcI ? size * 2 : size + 3;
            if (zyntcI && size == 13)
                continue;
            CZYNTextureHeader header(row.PixelFormat, size, width, 0, row.ChannelType);
            uint64_t blocksX = (width + bw - 1) / bw, blocksY = (size + bh - 1) / bh;
            if (zyntcI) {
                blocksX = std::max<uint64_t>(blocksX, 2);
                blocksY = std::max<uint64_t>(blocksY, 2);
            }
            EXPECT_EQ(header.GetDataSize(0), blocksX * blocksY * bytes)
                << "code " << row.VkFormat << " size " << size;
        }
    }
}

} // namespace
