// The channel types that the DDS, DXGI, OpenGL and Vulkan code tables give a
// file's texture, checked across the tables: a type is a promise about what
// the data decodes to (the image operations and the comparison of -diff work
// at its width), so the same blocks or the same layout must read as the same
// type from any container, and as a type that holds them.
#include "DDSCodes.h"
#include "FormatCodes/DXGIFormats.h"
#include "FormatCodes/GLFormats.h"
#include "FormatCodes/GreyChannels.h"
#include "FormatCodes/VulkanFormats.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace zyntexture;

// What one code of one table reads as.
struct SReadDescription {
    std::string Code; // table and code, for messages
    ZYNTexLibPixelFormat Format;
    uint32_t Type;
};

std::vector<SReadDescription> EveryReadDescription()
{
    std::vector<SReadDescription> reads;
    uint64_t format = 0;
    uint32_t type = 0, space = 0;
    for (uint32_t code = 0; code < 256; ++code)
        if (PixelFormatFromDXGI(format, type, space, code))
            reads.push_back({"DXGI " + std::to_string(code), format, type});
    for (const uint32_t code : zyntest::EveryClassicDDSCode()) {
        bool preMultiplied = false;
        if (PixelFormatFromDDSCode(format, type, space, preMultiplied, code))
            reads.push_back({"DDS " + std::to_string(code), format, type});
    }
    size_t count = 0;
    const SGLFormatRow* rows = GetGLFormatRows(count);
    for (size_t i = 0; i < count; ++i)
        if (rows[i].Direction != EGLMapDirection::WriteOnly)
            reads.push_back({"GL " + std::to_string(rows[i].InternalFormat), rows[i].PixelFormat, rows[i].ChannelType});
    for (const SVkFormatRow& row : GetVkFormatTable())
        if (row.Readable)
            reads.push_back({"Vulkan " + std::to_string(row.VkFormat), row.PixelFormat, row.ChannelType});
    return reads;
}

// A type's element kind: 0 unsigned, 1 signed, 2 float.
int KindOf(uint32_t type)
{
    return IsFloatVariableType(type) ? 2 : IsSignedVariableType(type) ? 1 : 0;
}

// Blocks read as the type their decoder writes (16-bit and 32-bit floats are
// both floats); a channel list as a type at least as wide as each channel.
TEST(CodeTables, EveryCodeReadsAsATypeThatHoldsItsData)
{
    for (const SReadDescription& read : EveryReadDescription()) {
        if (IsCompressedFormat(read.Format)) {
            const uint32_t decoded = DecodedChannelType(read.Format, read.Type);
            EXPECT_EQ(KindOf(read.Type), KindOf(decoded)) << read.Code;
            if (!IsFloatVariableType(decoded)) {
                EXPECT_EQ(GetVariableTypeBitWidth(read.Type), GetVariableTypeBitWidth(decoded))
                    << read.Code << " reads " << GetPixelFormatName(read.Format) << " as "
                    << kVariableTypeNames[read.Type] << ", its blocks decode to " << kVariableTypeNames[decoded];
            }
            continue;
        }
        // No type holds a 64-bit channel: such codes read as raw words only.
        if (ChannelWidthAt(read.Format, 0) > 32)
            continue;
        for (uint32_t p = 0; p < 4; ++p)
            EXPECT_LE(ChannelWidthAt(read.Format, p), GetVariableTypeBitWidth(read.Type))
                << read.Code << " reads " << GetPixelFormatName(read.Format) << " as "
                << kVariableTypeNames[read.Type];
    }
}

// The same format of one element kind reads at one width from every table:
// depth 16 from KTX 2.0 as from KTX 1.1, BC1 from a DX10 header as from its
// FourCC.
TEST(CodeTables, EveryTableReadsAFormatAtOneWidth)
{
    std::map<std::tuple<ZYNTexLibPixelFormat, int>, SReadDescription> first;
    for (const SReadDescription& read : EveryReadDescription()) {
        const auto [at, inserted] = first.insert({{read.Format, KindOf(read.Type)}, read});
        if (inserted)
            continue;
        const SReadDescription& other = at->second;
        EXPECT_EQ(GetVariableTypeBitWidth(read.Type), GetVariableTypeBitWidth(other.Type))
            << GetPixelFormatName(read.Format) << ": " << read.Code << " reads " << kVariableTypeNames[read.Type]
            << ", " << other.Code << " " << kVariableTypeNames[other.Type];
    }
}

// A texture whose every channel is as wide as its type reads back as one
// type from every container that holds it, for each colour space it can be
// written in: an 8-bit integer texture in sRGB does not come back normalised
// from one of them and integer from the others.
TEST(CodeTables, WholeChannelTexturesReadBackAsOneTypeEverywhere)
{
    struct STable {
        const char* Name;
        bool (*RoundTrip)(ZYNTexLibPixelFormat, uint32_t, uint32_t, ZYNTexLibPixelFormat&, uint32_t&);
    };
    const STable tables[] = {
        {"DDS",
         [](ZYNTexLibPixelFormat f, uint32_t t, uint32_t s, ZYNTexLibPixelFormat& back, uint32_t& type) {
             uint32_t code = 0, space = 0;
             bool preMultiplied = false;
             return GetDDSFormatCode(f, t, s, code) && PixelFormatFromDDSCode(back, type, space, preMultiplied, code);
         }},
        {"DXGI",
         [](ZYNTexLibPixelFormat f, uint32_t t, uint32_t s, ZYNTexLibPixelFormat& back, uint32_t& type) {
             uint32_t code = 0, space = 0;
             return GetDXGIFormat(f, t, s, code) && PixelFormatFromDXGI(back, type, space, code);
         }},
        {"GL",
         [](ZYNTexLibPixelFormat f, uint32_t t, uint32_t s, ZYNTexLibPixelFormat& back, uint32_t& type) {
             uint32_t internal = 0, base = 0, format = 0, glType = 0, size = 0, space = 0;
             return GetGLFormat(f, t, s, internal, base, format, glType, size) &&
                    PixelFormatFromGL(back, type, space, internal, format, glType);
         }},
        {"Vulkan",
         [](ZYNTexLibPixelFormat f, uint32_t t, uint32_t s, ZYNTexLibPixelFormat& back, uint32_t& type) {
             uint32_t code = 0, space = 0;
             return GetVkFormat(f, t, s, code) && PixelFormatFromVk(back, type, space, code);
         }},
    };
    std::set<ZYNTexLibPixelFormat> formats;
    for (const SReadDescription& read : EveryReadDescription())
        if (!IsCompressedFormat(read.Format))
            formats.insert(read.Format);
    int inSeveral = 0;
    for (const ZYNTexLibPixelFormat format : formats)
        for (uint32_t type = 0; type < NumVarTypes; ++type)
            for (const uint32_t space : {uint32_t(eLinearRGB), uint32_t(esRGB)}) {
                if (!ChannelsMatchVariableType(format, type))
                    continue;
                const std::string what = GetPixelFormatName(format) + " " + kVariableTypeNames[type] +
                                         (space == esRGB ? " sRGB:" : " linear:");
                std::string readBack;
                std::set<uint32_t> types;
                int holding = 0;
                for (const STable& table : tables) {
                    ZYNTexLibPixelFormat back = 0;
                    uint32_t backType = 0;
                    if (!table.RoundTrip(format, type, space, back, backType))
                        continue;
                    EXPECT_TRUE(back == format || back == GreyStoredAsRed(format)) << what << " " << table.Name;
                    readBack += std::string(" ") + table.Name + " " + kVariableTypeNames[backType];
                    types.insert(backType);
                    ++holding;
                }
                inSeveral += holding > 1 ? 1 : 0;
                EXPECT_LE(types.size(), 1u) << what << readBack;
            }
    EXPECT_GT(inSeveral, 50);
}

} // namespace
