/*
 * Tests the string and path helpers: splitting on a delimiter, taking paths apart into file name,
 * extension and stem with either slash as separator, ASCII-only case mapping, escaping and cutting
 * text for a terminal, the power-of-two check and printf-style formatting. Path cases run as a
 * parameterised suite named after each path.
 */
#include "CaseNames.h"
#include "ZYNTexLib/StringUtils.h"

#include <gtest/gtest.h>

using namespace zyntexture;

namespace {

using Pieces = std::vector<std::string>;

TEST(StringUtils, SplitKeepsEmptyPieces)
{
    // Empty pieces survive at both ends and between adjacent delimiters, and an empty input still
    // gives one empty piece.
    EXPECT_EQ(SplitString("a,,b,", ","), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(SplitString("", ","), (Pieces{""}));
    EXPECT_EQ(SplitString(",x", ","), (Pieces{"", "x"}));
    // The input is read only up to its first NUL, so the ",c" after it never appears.
    EXPECT_EQ(SplitString(std::string("a,b\0,c", 6), ","), (Pieces{"a", "b"}));
}

struct SPathCase {
    const char* path;
    const char* fileName;
    const char* extension;
    const char* withoutExtension;
};

class Paths : public ::testing::TestWithParam<SPathCase> {};

TEST_P(Paths, TakenApart)
{
    const SPathCase& c = GetParam();
    EXPECT_EQ(GetFileName(c.path), c.fileName);
    EXPECT_EQ(GetFileExtension(c.path, ""), c.extension);
    EXPECT_EQ(RemoveFileExtension(c.path), c.withoutExtension);
}

// Either slash ends a folder; the extension follows the last dot of the file name alone. A
// trailing dot gives an empty extension yet is stripped, and ".hidden" has extension "hidden" and
// an empty stem.
INSTANTIATE_TEST_SUITE_P(Cases, Paths, ::testing::Values(
    SPathCase{"C:\\dir/sub\\file.png", "file.png", "png", "C:\\dir/sub\\file"},
    SPathCase{"dir/", "", "", "dir/"},
    SPathCase{"file", "file", "", "file"},
    SPathCase{"", "", "", ""},
    SPathCase{"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar"},
    SPathCase{"name.", "name.", "", "name"},
    SPathCase{".hidden", ".hidden", "hidden", ""},
    SPathCase{"IMAGE.PNG", "IMAGE.PNG", "PNG", "IMAGE"},
    // A dot in a folder name is not an extension.
    SPathCase{"dir.old/file", "file", "", "dir.old/file"},
    SPathCase{"maps.old\\in", "in", "", "maps.old\\in"},
    SPathCase{"maps.old/in.png", "in.png", "png", "maps.old/in"}), zyntest::CaseNameFrom(&SPathCase::path));

TEST(StringUtils, DefaultExtension)
{
    // The default applies whenever the extension is empty, a trailing dot included.
    EXPECT_EQ(GetFileExtension("name", "zyn"), "zyn");
    EXPECT_EQ(GetFileExtension("name.", "zyn"), "zyn");
}

TEST(StringUtils, CaseMappingIsAsciiOnly)
{
    EXPECT_EQ(ToLowerCopy("ASTC_4x4"), "astc_4x4");
    EXPECT_EQ(ToUpperCopy("astcmedium"), "ASTCMEDIUM");
    // Bytes of 0x80 and above pass through both mappings unchanged; only the ASCII letters change.
    const std::string utf8 = "\xC3\xA9t\xC3\xA9.PNG";
    EXPECT_EQ(ToLowerCopy(utf8), "\xC3\xA9t\xC3\xA9.png");
    EXPECT_EQ(ToUpperCopy(utf8), "\xC3\xA9T\xC3\xA9.PNG");
    std::string s = "ab1";
    ToUpperInPlace(s);
    EXPECT_EQ(s, "AB1");
}

// Text from a file reaches a terminal only as printable ASCII, cut short.
TEST(StringUtils, PrintableTextEscapesAndCuts)
{
    const struct {
        std::string Text;
        size_t Max;
        std::string Shown;
    } cases[] = {
        {"lineOrder", 64, "lineOrder"},
        {"\x1b]0;PWNED\x07\x1b[2J\x1b[31mRED", 64, "\\x1b]0;PWNED\\x07\\x1b[2J\\x1b[31mRED"},
        {std::string("a\0b\x7f\x80\xff\n", 7), 64, "a\\x00b\\x7f\\x80\\xff\\x0a"},
        {"\xC3\xA9", 64, "\\xc3\\xa9"}, // UTF-8 too: a terminal may read 0x9B as an escape
        {"back\\slash ~", 64, "back\\slash ~"},
        {std::string(70, 'A'), 64, std::string(64, 'A') + "..."},
        {"abcdef", 3, "abc..."},
        {"\x1b\x1b", 1, "\\x1b..."},
        {"", 64, ""},
    };
    // Max counts input bytes, not output characters: with Max 1, the single ESC kept still prints
    // as the four characters \x1b before the "...".
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.Text, c.Max), c.Shown);
        // Escaping the shown form again with a wide limit changes nothing, since it is already
        // printable ASCII and backslashes pass through as they are.
        EXPECT_EQ(PrintableText(PrintableText(c.Text, c.Max), 1000), c.Shown) << "twice is once";
    }
}

TEST(StringUtils, PowerOfTwoAndFormat)
{
    // Zero is not a power of two; the top bit alone, 0x80000000, is.
    EXPECT_FALSE(IsPowerOfTwo(0));
    EXPECT_TRUE(IsPowerOfTwo(1));
    EXPECT_FALSE(IsPowerOfTwo(6));
    EXPECT_TRUE(IsPowerOfTwo(4096));
    EXPECT_TRUE(IsPowerOfTwo(0x80000000u));
    EXPECT_EQ(FormatString("-Z_%d", 12), "-Z_12");
    // An empty format string gives an empty result even with arguments passed.
    EXPECT_EQ(FormatString("", 12), "");
}

} // namespace
