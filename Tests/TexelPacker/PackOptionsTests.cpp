#include "PackOptions.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct SNumberCase {
    const char* text;
    int32_t fallback;
    int32_t expected;
};

TEST(PackOptions, NumberConversionTruncatesAndFallsBack)
{
    const SNumberCase cases[] = {
        {"512.9", 0, 512},
        {"256", 0, 256},
        {"-3.7", 0, -3},
        {"64px", 0, 64},       // the longest number prefix counts
        {"  12", 0, 12},       // leading blanks are skipped
        {"0x10", 0, 16},       // hexadecimal, as strtof reads it
        {"abc", 0, 0},         // no number: the fallback
        {"", 0, 0},
        {"x", 1, 1},
        {"0", 1, 0},
        {"2.9", 1, 2},
        {"1e40", 0, 0},        // range error: the fallback
        {"1e40", 1, 1},
        {"3e9", 0, INT32_MIN}, // outside int32
        {"-3e9", 0, INT32_MIN},
        {"inf", 0, INT32_MIN},
        {"nan", 0, INT32_MIN},
        {"-2147483648", 0, INT32_MIN},
        {"2147483520", 0, 2147483520}, // the largest float below 2^31
        {"2147483648", 0, INT32_MIN},
    };
    for (const SNumberCase& c : cases)
        EXPECT_EQ(ParseOptionNumber(c.text, c.fallback), c.expected) << '"' << c.text << '"';
}

TEST(PackOptions, FormatKeywordsAreExact)
{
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
        std::vector<std::string> pieces{"kept"};
        SplitAndAppend(text, ',', pieces);
        ASSERT_EQ(pieces.front(), "kept"); // appended, never replaced
        pieces.erase(pieces.begin());
        EXPECT_EQ(pieces, expected) << '"' << text << '"';
    }
}

} // namespace
