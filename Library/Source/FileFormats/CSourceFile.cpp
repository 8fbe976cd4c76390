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
    // in either language. Then the macros gcc and g++ predefine in their GNU
    // modes (the default ones) outside the reserved names, as 1, on the
    // common targets: Linux and other Unix systems, Windows, x86, MIPS,
    // PowerPC, SPARC, m68k, VAX.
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
        "_Decimal128x", "_Pragma", "main",
        "linux", "unix", "sun", "WIN32", "WIN64", "WINNT", "i386", "mips", "MIPSEB", "MIPSEL", "R3000", "R4000",
        "LANGUAGE_C", "powerpc", "PPC", "sparc", "mc68000", "mc68010", "mc68020", "mc68030", "mc68040", "mc68060",
        "mc68332", "mcpu32", "vax", "_GNU_SOURCE", "_LP64", "_ILP32", "_STDC_PREDEF_H"};
    for (const char* keyword : kKeywords)
        if (name == keyword)
            return true;
    return false;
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
