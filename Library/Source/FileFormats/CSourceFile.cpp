// The C source writer: a ZYN file's bytes as one C array of unsigned bytes.
#include "ZYNTexLib/Texture.h"
#include "ZYNTexLib/WorkerPool.h"

#include "Core/ByteOrder.h"
#include "FileFormats/CSourceFile.h"
#include "FileFormats/ZYNFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace zyntexture {
namespace {

constexpr uint64_t kBytesPerLine = 32;
// Below this the text is made on the calling thread: jobs would cost more.
constexpr uint64_t kParallelThreshold = 16384;

// Appends "0x??," per byte with a line end after every 32nd byte of the run.
void FormatHexBytes(const uint8_t* data, uint64_t count, std::string& out)
{
    out.reserve(out.size() + count / kBytesPerLine + 5 * count);
    for (uint64_t i = 0; i < count; ++i) {
        fmt::format_to(std::back_inserter(out), "{:#04x},", data[i]);
        if (i % kBytesPerLine == kBytesPerLine - 1)
            out += '\n';
    }
}

void WriteWordLine(std::ostream& stream, uint32_t value)
{
    stream << fmt::format("{:#04x}, {:#04x}, {:#04x}, {:#04x},\n", value & 0xFF, (value >> 8) & 0xFF,
                          (value >> 16) & 0xFF, value >> 24);
}

// The data as text. Large data is cut into one chunk per thread, at most
// `jobs` of them (0 = the whole pool); chunks are whole lines, so the text is
// the same whatever the number of threads.
void WriteDataText(std::ostream& stream, const uint8_t* data, uint64_t length, uint32_t jobs)
{
    if (length <= kParallelThreshold) {
        std::string text;
        FormatHexBytes(data, length, text);
        stream << text;
        return;
    }
    CWorkerPool& pool = CWorkerPool::GetInstance();
    const uint32_t poolThreads = std::max(1u, pool.GetThreadCount());
    const uint32_t threads = jobs == 0 ? poolThreads : std::min(jobs, poolThreads);
    const uint64_t lines = (length + kBytesPerLine - 1) / kBytesPerLine;
    const uint64_t chunk = (lines + threads - 1) / threads * kBytesPerLine;
    std::vector<std::string> texts(threads);
    ParallelFor(pool, threads, threads, [&](uint32_t i) {
        const uint64_t position = std::min(length, i * chunk);
        FormatHexBytes(data + position, std::min(length - position, chunk), texts[i]);
    });
    for (const std::string& text : texts)
        stream << text;
}

// The metadata section of a ZYN file: per block its FourCC, key and size as
// word lines, then its data 32 bytes to a line.
void WriteMetaDataText(std::ostream& stream, const uint8_t* section, uint64_t size)
{
    constexpr uint64_t kBlockHeadSize = 12;
    uint64_t position = 0;
    while (position + kBlockHeadSize <= size) {
        const uint8_t* block = section + position;
        WriteWordLine(stream, LoadU32(block));
        WriteWordLine(stream, LoadU32(block + 4));
        const uint32_t dataSize = LoadU32(block + 8);
        WriteWordLine(stream, dataSize);
        for (uint32_t i = 0; i < dataSize; ++i)
            stream << fmt::format("{:#04x},", block[kBlockHeadSize + i]) << ((i % 32 == 31) ? "\n" : "");
        stream << "\n";
        position += kBlockHeadSize + dataSize;
    }
}

bool IsReservedName(const std::string& name)
{
    // C (up to C23, its interchange floating types included) and C++
    // keywords, and main, which no program that defines its main function
    // could hold beside it (C++ refuses it anywhere): the array must compile
    // in either language.
    static const char* const kKeywords[] = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
        "catch", "char", "char8_t", "char16_t", "char32_t", "class", "co_await", "co_return", "co_yield",
        "compl", "concept", "const", "const_cast", "consteval", "constexpr", "constinit", "continue",
        "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export",
        "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
        "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
        "protected", "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short",
        "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
        "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual",
        "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
        "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32",
        "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "_Float16",
        "_Float32", "_Float64", "_Float128", "_Float32x", "_Float64x", "_Float128x", "_Decimal32x", "_Decimal64x",
        "_Decimal128x", "_Pragma", "main"};
    // The object-like macros outside the double-underscore names that gcc
    // and clang predefine on the common targets, in strict and GNU modes of
    // C and C++, and those that common flags add (-pthread, -fopenmp,
    // -fopenacc, the MSVC runtime choices, fortified builds): each would
    // replace the array's name. A name that a compiler defines as itself
    // (PowerPC's "vector" and "pixel") replaces nothing and is not here.
    // Names are listed rather than every reserved one (an underscore and a
    // capital, as "_Tex") given a '_': a name that compiles keeps the
    // identifier its users already rely on.
    static const char* const kPredefinedMacros[] = {
        // Unix systems, data models, the C library's own guard, threads, OpenMP, OpenACC and large files.
        "linux", "unix", "sun", "_GNU_SOURCE", "_LP64", "_ILP32", "_STDC_PREDEF_H", "_REENTRANT", "_THREAD_SAFE",
        "_OPENMP", "_OPENACC", "_FORTIFY_SOURCE", "_FILE_OFFSET_BITS", "_LARGEFILE_SOURCE", "_LARGEFILE64_SOURCE",
        "_XOPEN_SOURCE",
        // Windows (MinGW, Cygwin and the MSVC-compatible targets).
        "WIN32", "WIN64", "WINNT", "_WIN32", "_WIN64", "_X86_", "_ARM_", "_INTEGRAL_MAX_BITS", "_MT", "_DLL",
        "_DEBUG", "_cdecl", "_fastcall", "_pascal", "_stdcall", "_thiscall", "_MSC_VER", "_MSC_FULL_VER",
        "_MSC_BUILD", "_MSC_EXTENSIONS", "_MSVC_LANG", "_MSVC_EXECUTION_CHARACTER_SET", "_M_IX86", "_M_IX86_FP",
        "_M_X64", "_M_AMD64", "_M_ARM", "_M_ARMT", "_M_ARM_FP", "_M_ARM_NT", "_M_THUMB", "_M_ARM64", "_CPPRTTI",
        "_CPPUNWIND", "_NATIVE_WCHAR_T_DEFINED", "_WCHAR_T_DEFINED", "_NATIVE_NULLPTR_SUPPORTED",
        "_RVALUE_REFERENCES_SUPPORTED", "_RVALUE_REFERENCES_V2_SUPPORTED", "_HAS_CHAR16_T_LANGUAGE_SUPPORT",
        // x86, SPARC, m68k, VAX.
        "i386", "sparc", "mc68000", "mc68010", "mc68020", "mc68030", "mc68040", "mc68060", "mc68332", "mcpu32",
        "vax",
        // PowerPC and AIX.
        "powerpc", "PPC", "_ARCH_PPC", "_ARCH_PPC64", "_ARCH_PPCGR", "_ARCH_PPCSQ", "_ARCH_PWR4", "_ARCH_PWR5",
        "_ARCH_PWR5X", "_ARCH_PWR6", "_ARCH_PWR7", "_ARCH_PWR8", "_ARCH_PWR9", "_ARCH_PWR10", "_CALL_ELF",
        "_CALL_LINUX", "_CALL_SYSV", "_LITTLE_ENDIAN", "_BIG_ENDIAN", "_AIX", "_AIX32", "_AIX41", "_AIX43",
        "_AIX50", "_AIX51", "_AIX52", "_AIX53", "_AIX61", "_AIX71", "_AIX72", "_AIX73", "_IBMR2", "_POWER",
        "_LONG_LONG", "_WCHAR_T",
        // MIPS.
        "mips", "_mips", "MIPSEB", "MIPSEL", "_MIPSEB", "_MIPSEL", "R3000", "R4000", "_R3000", "_R4000",
        "LANGUAGE_C", "_LANGUAGE_C", "_LANGUAGE_C_PLUS_PLUS", "_ABIO32", "_ABIN32", "_ABI64", "_MIPS_ARCH",
        "_MIPS_ARCH_MIPS32R2", "_MIPS_ARCH_MIPS64R2", "_MIPS_TUNE", "_MIPS_TUNE_MIPS32R2", "_MIPS_TUNE_MIPS64R2",
        "_MIPS_FPSET", "_MIPS_SPFPSET", "_MIPS_ISA", "_MIPS_SIM", "_MIPS_SZINT", "_MIPS_SZLONG", "_MIPS_SZPTR"};
    const auto holds = [&](const auto& table) {
        return std::find(std::begin(table), std::end(table), name) != std::end(table);
    };
    return holds(kKeywords) || holds(kPredefinedMacros);
}

} // namespace

std::string MakeCIdentifier(const std::string& name)
{
    std::string identifier;
    for (const char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        identifier += word ? c : '_';
    }
    // Names that begin with two underscores belong to the compiler
    // (__int128, __attribute__, __GNUC__): they lose their leading ones.
    if (identifier.compare(0, 2, "__") == 0)
        identifier.erase(0, identifier.find_first_not_of('_'));
    if (identifier.empty())
        return "texture";
    if (identifier[0] >= '0' && identifier[0] <= '9')
        identifier.insert(identifier.begin(), '_');
    if (IsReservedName(identifier))
        identifier += '_';
    return identifier;
}

bool CZYNTexture::WriteCHeaderFile(std::ostream& stream, const std::string& name, uint32_t jobs) const
{
    // The array holds exactly what a ZYN file of this texture holds, so
    // nothing is written for a texture that has no ZYN file.
    SZYNFileLayout layout;
    if (!LayOutZYNFile(*this, layout))
        return false;
    stream << "/**********************************************************\n"
           << " * " << "ZYNTexLib v5.3.0" << "\n"
           << " **********************************************************/\n\n"
           << "static const unsigned char " << MakeCIdentifier(name) << "[] = {\n";

    stream << "\n/* ZYNV3 Header */\n";
    for (size_t i = 0; i < kZYNV3HeaderSize; ++i)
        stream << fmt::format("{:#04x},", layout.Head[i]) << ((i % 4 == 3) ? "\n" : "");
    if (layout.Head.size() > kZYNV3HeaderSize) {
        stream << "\n/* Meta Data */\n";
        WriteMetaDataText(stream, layout.Head.data() + kZYNV3HeaderSize, layout.Head.size() - kZYNV3HeaderSize);
    }

    stream << "\n/* Texture Data */\n";
    if (layout.Pieces.size() == 1 && layout.Pieces[0].Offset == 0) {
        WriteDataText(stream, Data.data(), layout.Pieces[0].Length, jobs);
    } else {
        // ETC1S and ZYNTC HDR store their data in another order or with gaps.
        std::vector<uint8_t> stored;
        for (const SZYNDataPiece& piece : layout.Pieces)
            stored.insert(stored.end(), Data.begin() + std::ptrdiff_t(piece.Offset),
                          Data.begin() + std::ptrdiff_t(piece.Offset + piece.Length));
        WriteDataText(stream, stored.data(), stored.size(), jobs);
    }
    stream << "};\n";
    return bool(stream);
}

} // namespace zyntexture
