/*
 * Checks two command-line helpers of the packer. ParseTextureFormat gives a non-zero value only
 * for the eight exact keywords the usage text lists. SplitAndAppend adds comma-separated pieces,
 * empty ones included, to an existing vector.
 */
#include "PackOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(PackOptions, FormatKeywordsAreExact)
{
    // Lowercase, a trailing space, an empty string and near-miss names must all map to 0, so
    // matching is exact and case-sensitive.
    const std::pair<const char*, uint32_t> cases[] = {
        {"RGB8", 0x8051},  {"RGBA8", 0x8058},  {"SRGB8", 0x8C41}, {"SRGBA8", 0x8C43},
        {"RGB16", 0x881B}, {"RGBA16", 0x881A}, {"RGB32", 0x8815}, {"RGBA32", 0x8814},
        // Anything else is no format.
        {"rgb8", 0},       {"BGRA8", 0},       {"RGB8 ", 0},      {"", 0},          {"SRGB8_ALPHA8", 0},
    };
    for (const auto& [keyword, expected] : cases)
        EXPECT_EQ(ParseTextureFormat(keyword), expected) << '"' << keyword << '"';
}

TEST(PackOptions, SplitKeepsEmptyPieces)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a.bin,b.bin", {"a.bin", "b.bin"}},
        {"a.bin,,b.bin", {"a.bin", "", "b.bin"}},
        {"a.bin,", {"a.bin", ""}},
        {",", {"", ""}},
        {"a.bin", {"a.bin"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        // The vector starts with one element, which shows pieces are appended. The empty-text case
        // then expects nothing added, not one empty piece.
        std::vector<std::string> pieces{"kept"};
        SplitAndAppend(text, ',', pieces);
        ASSERT_EQ(pieces.front(), "kept"); // appended, never replaced
        pieces.erase(pieces.begin());
        EXPECT_EQ(pieces, expected) << '"' << text << '"';
    }
}

} // namespace
