#include "FileFormats/CSourceFile.h"
#include "JobThreads.h"
#include "ZYNFixtures.h"
#include "ZYNTexLib/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <sstream>
#include <vector>

using namespace zyntexture;

namespace {

CZYNTexture MakeTexture(uint32_t w, uint32_t h)
{
    CZYNTexture t(CZYNTextureHeader(PixelFormats::RGBA8, h, w, 0, 0));
    std::iota(t.Data.begin(), t.Data.end(), uint8_t(1));
    return t;
}

std::string Write(const CZYNTexture& t, uint32_t jobs = 0)
{
    std::ostringstream out;
    EXPECT_TRUE(t.WriteCHeaderFile(out, "Tex", jobs));
    return out.str();
}

TEST(CSourceWriter, OneTexelWithoutMetadata)
{
    const std::string text = Write(MakeTexture(1, 1));
    const std::string expected =
        "/**********************************************************\n"
        " * ZYNTexLib v5.3.0\n"
        " **********************************************************/\n\n"
        "static const unsigned char Tex[] = {\n"
        "\n/* ZYNV3 Header */\n"
        "0x5a,0x59,0x4e,0x03,\n0x00,0x00,0x00,0x00,\n0x72,0x67,0x62,0x61,\n0x08,0x08,0x08,0x08,\n"
        "0x00,0x00,0x00,0x00,\n0x00,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n"
        "0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n0x01,0x00,0x00,0x00,\n"
        "0x00,0x00,0x00,0x00,\n"
        "\n/* Texture Data */\n"
        "0x01,0x02,0x03,0x04,};\n";
    EXPECT_EQ(text, expected);
}

TEST(CSourceWriter, LineBreaksInDataAndMetadata)
{
    // 32 data bytes end on a line end; a 40-byte block puts 32 then 8 on lines.
    CZYNTexture t = MakeTexture(4, 2);
    t.AddMetaData(MetaDataBlock{1, 2, 40, std::vector<uint8_t>(40, 0xAB)});
    const std::string text = Write(t);
    EXPECT_NE(text.find("\n/* Meta Data */\n0x01, 0x00, 0x00, 0x00,\n0x02, 0x00, 0x00, 0x00,\n0x28, 0x00, 0x00, 0x00,\n"),
              std::string::npos);
    std::string row;
    for (int i = 0; i < 32; ++i)
        row += "0xab,";
    EXPECT_NE(text.find(row + "\n0xab,0xab,0xab,0xab,0xab,0xab,0xab,0xab,\n"), std::string::npos);
    EXPECT_NE(text.find("0x20,\n};\n"), std::string::npos);
}

TEST(CSourceWriter, LargeDataTextDoesNotDependOnTheSplit)
{
    // Made in parallel above 16384 bytes: the text must still be 32 bytes a line.
    const CZYNTexture t = MakeTexture(100, 250); // 100000 bytes
    const std::string text = Write(t);
    const size_t start = text.find("/* Texture Data */\n") + 19;
    const size_t end = text.find("};\n");
    const std::string data = text.substr(start, end - start);
    size_t lines = 0, pos = 0;
    for (size_t next; (next = data.find('\n', pos)) != std::string::npos; pos = next + 1, ++lines)
        ASSERT_EQ(next - pos, 32u * 5) << "line " << lines;
    EXPECT_EQ(lines, 100000u / 32);
    EXPECT_EQ(data.size() - pos, (100000u % 32) * 5);
    EXPECT_EQ(data.substr(0, 10), "0x01,0x02,");
    // The same text for every job limit, and no more threads than the limit
    // format a chunk, the calling thread always among them.
    for (const uint32_t jobs : {1u, 2u, 3u, 7u}) {
        const zyntest::CJobThreadRecord record;
        EXPECT_EQ(Write(t, jobs), text) << jobs << " jobs";
        EXPECT_LE(record.Threads().size(), jobs);
        EXPECT_TRUE(record.RanHere()) << jobs << " jobs";
    }
}

TEST(CSourceWriter, ArrayNamesAreCIdentifiers)
{
    struct Case { const char* name; const char* identifier; };
    const Case cases[] = {
        {"Tex", "Tex"},           {"_ok9", "_ok9"},         {"1-my tex", "_1_my_tex"}, {"my-tex", "my_tex"},
        {"a.b", "a_b"},           {"n\xc3\xa4me", "n__me"}, {"", "texture"},           {"int", "int_"},
        {"class", "class_"},      {"_Bool", "_Bool_"},      {"9", "_9"},               {"main", "main_"},
        {"and", "and_"},          {"_Float32", "_Float32_"}, {"mainly", "mainly"},     {"Main", "Main"},
        {"__int128", "int128"},   {"__GNUC_", "GNUC_"},     {"__int", "int_"},         {"___", "texture"},
        {"_Pragma", "_Pragma_"},  {"__9", "_9"},            {"_x_", "_x_"},            {"linux", "linux_"},        {"_GNU_SOURCE", "_GNU_SOURCE_"},
        {"Linux", "Linux"},       {"linuxes", "linuxes"},   {"unix", "unix_"},         {"__unix", "unix_"},
        {"i386", "i386_"},        {"i486", "i486"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeCIdentifier(c.name), c.identifier) << c.name;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct SCompileCase {
    const char* Name;
    std::function<CZYNTexture()> Make;
};

void PrintTo(const SCompileCase& c, std::ostream* os) { *os << c.Name; }

const SCompileCase kCompileCases[] = {
    {"Rgba8WithMetadata",
     [] {
         CZYNTexture t = MakeTexture(3, 2);
         t.AddMetaData(MetaDataBlock{1, 2, 40, std::vector<uint8_t>(40, 0xAB)});
         t.AddPaddingMetaData(16);
         return t;
     }},
    {"LargeEnoughToFormatInParallel", [] { return MakeTexture(100, 250); }},
    {"ETC1S", [] { return zyntest::MakeETC1STexture(); }},
    {"ZYNTCIHDR8", [] { return zyntest::MakeZYNTexture(ZYNTCI_HDR_8bpp, 12, 12, 1, 2, 1, 2); }},
    {"ZYNTCIIHDR6", [] { return zyntest::MakeZYNTexture(ZYNTCII_HDR_6bpp, 9, 5, 1, 1, 2, 2); }},
};

class CSourceCompiles : public ::testing::TestWithParam<SCompileCase> {};

// The system C compiler builds a program around the output that writes the
// array out again: its bytes are the ZYN file's, whatever the format.
TEST_P(CSourceCompiles, ToTheBytesOfTheZYNFile)
{
    const std::string dir = std::string(ZYN_TEST_OUTPUT_DIR) + "/csource_" + GetParam().Name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const CZYNTexture t = GetParam().Make();
    ASSERT_TRUE(t.SaveFile(dir + "/reference.zyn").Ok());
    ASSERT_TRUE(t.SaveFile(dir + "/1-my tex.v2.h").Ok());
    std::ofstream(dir + "/dump.c") << "#include <stdio.h>\n"
                                      "#include \"1-my tex.v2.h\"\n"
                                      "int main(int argc, char** argv)\n"
                                      "{\n"
                                      "    FILE* f = argc > 1 ? fopen(argv[1], \"wb\") : NULL;\n"
                                      "    return f && fwrite(_1_my_tex, 1, sizeof(_1_my_tex), f) == sizeof(_1_my_tex) &&\n"
                                      "           fclose(f) == 0 ? 0 : 1;\n"
                                      "}\n";
    const std::string compile = "cc -std=c99 -pedantic -Wall -Wextra -Werror -o '" + dir + "/dump' '" + dir +
                                "/dump.c' > '" + dir + "/cc.log' 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << ReadFile(dir + "/cc.log").data();
    ASSERT_EQ(std::system(("'" + dir + "/dump' '" + dir + "/dumped.zyn'").c_str()), 0);
    const std::vector<uint8_t> reference = ReadFile(dir + "/reference.zyn");
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(ReadFile(dir + "/dumped.zyn"), reference);
}

INSTANTIATE_TEST_SUITE_P(Formats, CSourceCompiles, ::testing::ValuesIn(kCompileCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every word C (C11, C17, C23) or C++ (C++20) reserves, the alternative
// tokens included, main, and the macros gcc predefines in its GNU modes on
// common targets: a file named after one is a header that the C compiler in
// each of those standards, strict and GNU, and the C++ compiler build into a
// program that defines main and reads every array. The GNU runs define
// every target's macros as 1, as gcc does on its own target, so that this
// machine's compiler stands in for the others.
TEST(CSourceWriter, NamesAfterReservedWordsCompileInCAndCPlusPlus)
{
    const char* const kReserved[] = {
        // C++20 keywords and alternative tokens.
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
        "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
        "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
        "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
        "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
        "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
        // C11 to C23 beyond those.
        "restrict", "typeof", "typeof_unqual", "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex",
        "_Decimal128", "_Decimal32", "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert",
        "_Thread_local", "_Float16", "_Float32", "_Float64", "_Float128", "_Float32x", "_Float64x", "_Float128x",
        // The compiler's own names and operators.
        "__int128", "__attribute__", "__GNUC_", "_Pragma",
        // The program's own function.
        "main"};
    // gcc's GNU-mode macros: Linux and other Unix systems, Windows, x86, MIPS,
    // PowerPC, SPARC, m68k, VAX; and those without a leading double
    // underscore that it defines in every mode (g++'s _GNU_SOURCE, the data
    // models, the C library's predefined-macro guard).
    const char* const kGNUMacros[] = {
        "linux", "unix", "sun", "WIN32", "WIN64", "WINNT", "i386", "mips", "MIPSEB", "MIPSEL", "R3000", "R4000",
        "LANGUAGE_C", "powerpc", "PPC", "sparc", "mc68000", "mc68010", "mc68020", "mc68030", "mc68040", "mc68060",
        "mc68332", "mcpu32", "vax", "_GNU_SOURCE", "_LP64", "_ILP32", "_STDC_PREDEF_H"};
    const std::string dir = std::string(ZYN_TEST_OUTPUT_DIR) + "/csource_reserved";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const CZYNTexture t = MakeTexture(1, 1);
    std::vector<const char*> words(std::begin(kReserved), std::end(kReserved));
    words.insert(words.end(), std::begin(kGNUMacros), std::end(kGNUMacros));
    std::string includes, reads, macros;
    for (const char* word : words) {
        ASSERT_TRUE(t.SaveFile(dir + "/" + word + ".h").Ok()) << word;
        includes += std::string("#include \"") + word + ".h\"\n";
        reads += " + " + MakeCIdentifier(word) + "[52]";
    }
    for (const char* macro : kGNUMacros)
        macros += std::string(" -D") + macro + "=1";
    // Byte 52 is the texture's first data byte, 1.
    const std::string body = "int main(void)\n{\n    return 0" + reads + " == " + std::to_string(words.size()) +
                             " ? 0 : 1;\n}\n";
    std::ofstream(dir + "/reads.c") << includes << body;
    std::ofstream(dir + "/reads.cpp") << includes << body;
    const std::pair<std::string, const char*> compilers[] = {
        {"gcc -std=c11", "reads.c"},          {"gcc -std=c17", "reads.c"},
        {"gcc -std=c2x", "reads.c"},          {"gcc -std=gnu17" + macros, "reads.c"},
        {"g++ -std=c++20", "reads.cpp"},      {"g++ -std=gnu++20" + macros, "reads.cpp"}};
    for (const auto& [compiler, source] : compilers) {
        const std::string command = compiler + " -pedantic -Wall -Wextra -Werror -o '" + dir + "/reads' '" + dir +
                                    "/" + source + "' > '" + dir + "/cc.log' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << compiler << ReadFile(dir + "/cc.log").data();
        EXPECT_EQ(std::system(("'" + dir + "/reads'").c_str()), 0) << compiler;
    }
}

TEST(CSourceWriter, EmptyTextureWritesNothing)
{
    std::ostringstream out;
    EXPECT_FALSE(CZYNTexture().WriteCHeaderFile(out, "Tex"));
    EXPECT_TRUE(out.str().empty());
}

} // namespace
