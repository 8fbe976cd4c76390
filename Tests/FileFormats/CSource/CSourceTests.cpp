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
#include <map>
#include <numeric>
#include <set>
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
        // Macros that flags and other targets define get a '_' too; other
        // names keep theirs, reserved (an underscore and a capital) or not.
        {"_REENTRANT", "_REENTRANT_"}, {"_REENTRANT_", "_REENTRANT_"}, {"REENTRANT", "REENTRANT"},
        {"_OPENMP", "_OPENMP_"},  {"_WIN32", "_WIN32_"},    {"__WIN32", "WIN32_"},     {"_cdecl", "_cdecl_"},
        {"_MSC_VER", "_MSC_VER_"}, {"_Tex", "_Tex"},        {"_TEX", "_TEX"},          {"vector", "vector"},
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

// A compiler configuration: the command with its target, the language, the
// standard and flags.
struct SCompiler {
    std::string Command;
    std::string Language; // "c" or "c++"
    std::string Standard;
    std::string Flags;
    bool GNUMode() const { return Standard.rfind("gnu", 0) == 0; }
    std::string Line() const { return Command + " -x " + Language + " -std=" + Standard + Flags; }
};

bool OnPath(const std::string& program)
{
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

// The object-like macros a configuration predefines, each with its value,
// but those whose names begin with two underscores; false when the compiler
// does not run.
bool PredefinedMacros(const SCompiler& compiler, const std::string& dir, std::map<std::string, std::string>& macros)
{
    const std::string list = dir + "/macros.txt";
    if (std::system((compiler.Line() + " -dM -E /dev/null > '" + list + "' 2> /dev/null").c_str()) != 0)
        return false;
    std::ifstream in(list);
    for (std::string define, name, value; in >> define >> name && std::getline(in, value);)
        if (define == "#define" && name.find('(') == std::string::npos && name.compare(0, 2, "__") != 0)
            macros[name] = value.empty() ? value : value.substr(1);
    return true;
}

// Every word C (C11, C17, C23) or C++ (C++20) reserves, the alternative
// tokens included, main, and every object-like macro outside the
// double-underscore names that the compilers predefine: a file named after
// one is a header that gcc and clang build, in each C standard and C++20,
// strict and GNU, alone and with the flags that define more (-pthread,
// -fopenmp, gcc's -fopenacc), into a program that defines main and reads
// every array. The macros are asked of each configuration, so a name that a
// new compiler or flag defines fails here. clang also knows the macros of
// common targets other than this machine's without their system headers:
// for those, in their GNU modes (which define every name the strict ones
// do) and with all the flags, no name an array gets may be a macro there
// but one defined as itself. Targets no compiler here stands in for get the
// macros gcc defines on them in its GNU modes, as 1.
TEST(CSourceWriter, NamesAfterReservedWordsAndPredefinedMacrosCompile)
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
    // gcc's GNU-mode macros of 32-bit PowerPC, the m68k models beyond the
    // first, old MIPS systems and VAX.
    const char* const kUnseenTargetMacros[] = {"powerpc", "PPC",     "mc68010", "mc68020",    "mc68030",
                                               "mc68040", "mc68060", "mc68332", "mcpu32",     "R3000",
                                               "R4000",   "vax",     "_R3000",  "LANGUAGE_C", "_LANGUAGE_C"};
    // One target of each family whose macros differ. The -dM runs read no
    // system header (-nostdinc++ spares clang looking for a C++ library it
    // has no rule for on AIX).
    const char* const kOtherTargets[] = {
        "i686-linux-gnu", "powerpc64le-linux-gnu -mcpu=power10", "powerpc-linux-gnu", "mips-linux-gnu",
        "mips64el-linux-gnuabi64", "mips64el-linux-gnuabin32", "sparc-linux-gnu", "m68k-linux-gnu",
        "aarch64-linux-android", "x86_64-w64-mingw32", "i686-w64-mingw32", "armv7-w64-windows-gnu",
        "x86_64-pc-windows-msvc", "i686-pc-windows-msvc", "aarch64-pc-windows-msvc", "armv7-pc-windows-msvc",
        "x86_64-pc-cygwin", "arm64-apple-macos", "x86_64-unknown-freebsd", "x86_64-unknown-openbsd",
        "wasm32-unknown-emscripten", "x86_64-pc-solaris2.11", "powerpc64-ibm-aix7.3"};

    // The flags only add macros: a run with all of them stands for those
    // with fewer.
    std::vector<SCompiler> compilers, otherTargets;
    for (const std::string command : {"gcc", "clang"}) {
        if (!OnPath(command)) {
            EXPECT_NE(command, "gcc") << "gcc is the system compiler the build uses";
            continue;
        }
        const std::string flags = command == "gcc" ? " -pthread -fopenmp -fopenacc" : " -pthread -fopenmp";
        for (const std::string& withFlags : {std::string(), flags}) {
            for (const char* standard : {"c11", "c17", "c2x", "gnu17"})
                compilers.push_back({command, "c", standard, withFlags});
            for (const char* standard : {"c++20", "gnu++20"})
                compilers.push_back({command, "c++", standard, withFlags});
        }
        if (command == "clang")
            for (const char* target : kOtherTargets) {
                otherTargets.push_back({"clang -target " + std::string(target), "c", "gnu17", flags});
                otherTargets.push_back({"clang -target " + std::string(target), "c++", "gnu++20", flags + " -nostdinc++"});
            }
    }

    const std::string dir = std::string(ZYN_TEST_OUTPUT_DIR) + "/csource_reserved";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::set<std::string> words(std::begin(kReserved), std::end(kReserved));
    words.insert(std::begin(kUnseenTargetMacros), std::end(kUnseenTargetMacros));
    std::vector<std::map<std::string, std::string>> otherMacros(otherTargets.size());
    for (const SCompiler& compiler : compilers) {
        std::map<std::string, std::string> macros;
        ASSERT_TRUE(PredefinedMacros(compiler, dir, macros)) << compiler.Line();
        for (const auto& macro : macros)
            words.insert(macro.first);
    }
    for (size_t i = 0; i < otherTargets.size(); ++i) {
        ASSERT_TRUE(PredefinedMacros(otherTargets[i], dir, otherMacros[i])) << otherTargets[i].Line();
        for (const auto& macro : otherMacros[i])
            words.insert(macro.first);
    }
    // Names only the flags define, and names of other targets.
    for (const char* name : {"_REENTRANT", "_OPENMP"})
        EXPECT_EQ(words.count(name), 1u) << name << ": the compilers were not asked with the flags";
    if (!otherTargets.empty()) {
        for (const char* name : {"_WIN32", "_cdecl", "_MSC_VER", "_ARCH_PPC", "_MIPS_SIM", "_AIX"})
            EXPECT_EQ(words.count(name), 1u) << name << ": clang was not asked for the other targets";
    }

    for (size_t i = 0; i < otherTargets.size(); ++i)
        for (const std::string& word : words) {
            const std::string identifier = MakeCIdentifier(word);
            const auto macro = otherMacros[i].find(identifier);
            EXPECT_TRUE(macro == otherMacros[i].end() || macro->second == identifier)
                << word << " gives " << identifier << ", which " << otherTargets[i].Line() << " defines";
        }

    const CZYNTexture t = MakeTexture(1, 1);
    std::string includes, reads, macros;
    for (const std::string& word : words) {
        ASSERT_TRUE(t.SaveFile(dir + "/" + word + ".h").Ok()) << word;
        includes += "#include \"" + word + ".h\"\n";
        reads += " + " + MakeCIdentifier(word) + "[52]";
    }
    for (const char* macro : kUnseenTargetMacros)
        macros += std::string(" -D") + macro + "=1";
    // Byte 52 is the texture's first data byte, 1.
    const std::string body = "int main(void)\n{\n    return 0" + reads + " == " + std::to_string(words.size()) +
                             " ? 0 : 1;\n}\n";
    std::ofstream(dir + "/reads.c") << includes << body;
    std::ofstream(dir + "/reads.cpp") << includes << body;
    for (const SCompiler& compiler : compilers) {
        // gcc builds and runs the program; the others check it.
        const bool run = compiler.Command == "gcc" && compiler.Flags.empty();
        const std::string source = dir + (compiler.Language == "c" ? "/reads.c" : "/reads.cpp");
        const std::string command = compiler.Line() + (compiler.GNUMode() ? macros : "") +
                                    " -pedantic -Wall -Wextra -Werror " +
                                    (run ? "-o '" + dir + "/reads'" : std::string("-fsyntax-only")) + " '" +
                                    source + "' > '" + dir + "/cc.log' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << compiler.Line() << "\n" << ReadFile(dir + "/cc.log").data();
        if (run) {
            EXPECT_EQ(std::system(("'" + dir + "/reads'").c_str()), 0) << compiler.Line();
        }
    }
}

TEST(CSourceWriter, EmptyTextureWritesNothing)
{
    std::ostringstream out;
    EXPECT_FALSE(CZYNTexture().WriteCHeaderFile(out, "Tex"));
    EXPECT_TRUE(out.str().empty());
}

} // namespace
