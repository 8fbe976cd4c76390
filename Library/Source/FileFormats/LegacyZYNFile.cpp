/*
 * Converts between the V1 and V2 legacy ZYN header layouts and the current header, and reads and
 * saves whole files in the legacy layout. A read table, checked at compile time to be strictly
 * ascending, gives each legacy type byte its pixel format, channel type, colour space and
 * pre-multiplication. A smaller write table picks the type byte a current format is saved as, and
 * grey formats fall back to their red layout. Reading loads the header words, converts them,
 * checks that the file holds the data, allocates, then reads image by image. Saving builds the
 * legacy header and writes the images in the same order.
 */
#include "FileFormats/LegacyZYNFile.h"

#include "Core/ByteOrder.h"
#include "Core/CheckedMath.h"
#include "FileFormats/FileIO.h"
#include "FileFormats/SavedColourSpace.h"
#include "FormatCodes/GreyChannels.h"

#include <cstring>
#include <ostream>
#include <string>

namespace zyntexture {
namespace {

// A channel-list format written as its letters and widths, e.g. L("argb", 4, 4, 4, 4).
constexpr uint64_t L(const char* letters, uint8_t w0, uint8_t w1 = 0, uint8_t w2 = 0, uint8_t w3 = 0)
{
    // Letters fill the low four bytes and widths the high four, in letter order. L("rgb", 5, 6, 5)
    // holds 'r', 'g', 'b' in bytes 0 to 2 and 5, 6, 5 in bytes 4 to 6, with bytes 3 and 7 left
    // zero. The loop stops at the first NUL letter, so widths past the last letter are dropped.
    const uint8_t widths[4] = {w0, w1, w2, w3};
    uint64_t format = 0;
    for (uint32_t i = 0; i < 4 && letters[i]; ++i)
        format |= uint64_t(uint8_t(letters[i])) << (8 * i) | uint64_t(widths[i]) << (32 + 8 * i);
    return format;
}

// One read-table row: a legacy type byte and the description a file carrying that byte is read as.
struct SLegacyType {
    uint8_t Type;
    uint64_t PixelFormat;
    uint8_t ChannelType;
    uint8_t ColourSpace;
    bool PreMultiplied;
};

constexpr uint8_t UBN = UnsignedByteNorm, SBN = SignedByteNorm, UB = UnsignedByte, SB = SignedByte,
                  USN = UnsignedShortNorm, SSN = SignedShortNorm, US = UnsignedShort, SS = SignedShort,
                  UIN = UnsignedIntegerNorm, SIN = SignedIntegerNorm, UI = UnsignedInteger, SI = SignedInteger,
                  SF = SignedFloat, UF = UnsignedFloat;
constexpr uint8_t LIN = eLinearRGB, SRGB = esRGB;
constexpr bool PM = true, NP = false;

// What each legacy type byte means when a file is read.
constexpr SLegacyType kReadTable[] = {
    {0, L("argb", 4, 4, 4, 4), USN, LIN, NP},
    {1, L("argb", 1, 5, 5, 5), USN, LIN, NP},
    {2, L("rgb", 5, 6, 5), USN, LIN, NP},
    {3, L("xrgb", 1, 5, 5, 5), USN, LIN, NP},
    {4, L("rgb", 8, 8, 8), UIN, LIN, NP},
    {5, L("argb", 8, 8, 8, 8), UIN, LIN, NP},
    {6, L("argb", 8, 3, 3, 2), USN, LIN, NP},
    {7, L("i", 8), UBN, LIN, NP},
    {8, L("ai", 8, 8), USN, LIN, NP},
    {9, BW1bpp, UBN, LIN, NP},
    {10, YUY2, UBN, LIN, NP},
    {11, UYVY, UBN, LIN, NP},
    {12, ZYNTCI_2bpp_RGBA, UBN, LIN, NP},
    {13, ZYNTCI_4bpp_RGBA, UBN, LIN, NP},
    {16, L("rgba", 4, 4, 4, 4), USN, LIN, NP},
    {17, L("rgba", 5, 5, 5, 1), USN, LIN, NP},
    {18, L("rgba", 8, 8, 8, 8), UBN, LIN, NP},
    {19, L("rgb", 5, 6, 5), USN, LIN, NP},
    {20, L("rgbx", 5, 5, 5, 1), USN, LIN, NP},
    {21, L("rgb", 8, 8, 8), UBN, LIN, NP},
    {22, L("l", 8), UBN, LIN, NP},
    {23, L("la", 8, 8), UBN, LIN, NP},
    {24, ZYNTCI_2bpp_RGBA, UBN, LIN, NP},
    {25, ZYNTCI_4bpp_RGBA, UBN, LIN, NP},
    {26, L("bgra", 8, 8, 8, 8), UBN, LIN, NP},
    {27, L("a", 8), UBN, LIN, NP},
    {28, ZYNTCII_4bpp, UBN, LIN, NP},
    {29, ZYNTCII_2bpp, UBN, LIN, NP},
    {32, BC1, UBN, LIN, NP},
    {33, DXT2, UBN, LIN, PM},
    {34, BC2, UBN, LIN, NP},
    {35, DXT4, UBN, LIN, PM},
    {36, BC3, UBN, LIN, NP},
    {37, L("rgb", 3, 3, 2), UIN, LIN, NP},
    {38, L("al", 4, 4), UIN, LIN, NP},
    {39, L("lgr", 6, 5, 5), SIN, LIN, NP},
    {40, L("xlgr", 8, 8, 8, 8), SIN, LIN, NP},
    {41, L("abgr", 8, 8, 8, 8), SIN, LIN, NP},
    {42, L("abgr", 2, 10, 10, 10), UIN, LIN, NP},
    {43, L("argb", 2, 10, 10, 10), UIN, LIN, NP},
    {44, L("argb", 2, 10, 10, 10), UIN, LIN, NP},
    {45, L("gr", 16, 16), UIN, LIN, NP},
    {46, L("gr", 16, 16), SIN, LIN, NP},
    {47, L("abgr", 16, 16, 16, 16), UIN, LIN, NP},
    {48, L("r", 16), SF, LIN, NP},
    {49, L("gr", 16, 16), SF, LIN, NP},
    {50, L("abgr", 16, 16, 16, 16), SF, LIN, NP},
    {51, L("r", 32), SF, LIN, NP},
    {52, L("gr", 32, 32), SF, LIN, NP},
    {53, L("abgr", 32, 32, 32, 32), SF, LIN, NP},
    {54, ETC1, UBN, LIN, NP},
    {64, L("a", 8), UIN, LIN, NP},
    {65, L("gr", 8, 8), SIN, LIN, NP},
    {66, L("l", 16), UIN, LIN, NP},
    {67, L("l", 8), UIN, LIN, NP},
    {68, L("al", 8, 8), UIN, LIN, NP},
    {69, UYVY, UBN, LIN, NP},
    {70, YUY2, UBN, LIN, NP},
    {80, L("rgba", 32, 32, 32, 32), SF, LIN, NP},
    {81, L("rgba", 32, 32, 32, 32), UI, LIN, NP},
    {82, L("rgba", 32, 32, 32, 32), SI, LIN, NP},
    {83, L("rgb", 32, 32, 32), SF, LIN, NP},
    {84, L("rgb", 32, 32, 32), UI, LIN, NP},
    {85, L("rgb", 32, 32, 32), SI, LIN, NP},
    {86, L("rgba", 16, 16, 16, 16), SF, LIN, NP},
    {87, L("rgba", 16, 16, 16, 16), USN, LIN, NP},
    {88, L("rgba", 16, 16, 16, 16), US, LIN, NP},
    {89, L("rgba", 16, 16, 16, 16), SSN, LIN, NP},
    {90, L("rgba", 16, 16, 16, 16), SS, LIN, NP},
    {91, L("rg", 32, 32), SF, LIN, NP},
    {92, L("rg", 32, 32), UI, LIN, NP},
    {93, L("rg", 32, 32), SI, LIN, NP},
    {94, L("rgba", 10, 10, 10, 2), UIN, LIN, NP},
    {95, L("rgba", 10, 10, 10, 2), UI, LIN, NP},
    {96, L("bgr", 10, 11, 11), UF, LIN, NP},
    {97, L("rgba", 8, 8, 8, 8), UBN, LIN, NP},
    {98, L("rgba", 8, 8, 8, 8), UBN, SRGB, NP},
    {99, L("rgba", 8, 8, 8, 8), UB, LIN, NP},
    {100, L("rgba", 8, 8, 8, 8), SBN, LIN, NP},
    {101, L("rgba", 8, 8, 8, 8), SB, LIN, NP},
    {102, L("rg", 16, 16), SF, LIN, NP},
    {103, L("rg", 16, 16), USN, LIN, NP},
    {104, L("rg", 16, 16), US, LIN, NP},
    {105, L("rg", 16, 16), SSN, LIN, NP},
    {106, L("rg", 16, 16), SS, LIN, NP},
    {107, L("r", 32), SF, LIN, NP},
    {108, L("r", 32), UI, LIN, NP},
    {109, L("r", 32), SI, LIN, NP},
    {110, L("rg", 8, 8), UBN, LIN, NP},
    {111, L("rg", 8, 8), UB, LIN, NP},
    {112, L("rg", 8, 8), SBN, LIN, NP},
    {113, L("rg", 8, 8), SB, LIN, NP},
    {114, L("r", 16), SF, LIN, NP},
    {115, L("r", 16), USN, LIN, NP},
    {116, L("r", 16), US, LIN, NP},
    {117, L("r", 16), SSN, LIN, NP},
    {118, L("r", 16), SS, LIN, NP},
    {119, L("r", 8), UBN, LIN, NP},
    {120, L("r", 8), UB, LIN, NP},
    {121, L("r", 8), SBN, LIN, NP},
    {122, L("r", 8), SB, LIN, NP},
    {123, L("r", 8), UBN, LIN, NP},
    {124, BW1bpp, UBN, LIN, NP},
    {125, SharedExponentR9G9B9E5, SF, LIN, NP},
    {126, RGBG8888, UBN, LIN, NP},
    {127, GRGB8888, UBN, LIN, NP},
    {128, BC1, UIN, LIN, NP},
    {129, BC1, UIN, SRGB, NP},
    {130, BC2, UIN, LIN, NP},
    {131, BC2, UIN, SRGB, NP},
    {132, BC3, UIN, LIN, NP},
    {133, BC3, UIN, SRGB, NP},
    {134, BC4, UIN, SRGB, NP},
    {135, BC4, SIN, LIN, NP},
    {136, BC5, UIN, LIN, NP},
    {137, BC5, SIN, LIN, NP},
    {144, L("rgbx", 8, 8, 8, 8), UBN, SRGB, NP},
    {145, L("rgba", 8, 8, 8, 8), UBN, SRGB, NP},
    {146, L("rgba", 8, 8, 8, 8), UBN, SRGB, PM},
    {147, L("rgb", 5, 6, 5), USN, SRGB, NP},
    {148, L("rgba", 5, 5, 5, 1), USN, SRGB, NP},
    {149, L("rgba", 4, 4, 4, 4), USN, SRGB, NP},
    {150, L("l", 8), UBN, SRGB, NP},
    {151, L("rgbx", 8, 8, 8, 8), UBN, LIN, NP},
    {152, L("rgba", 8, 8, 8, 8), UBN, LIN, NP},
    {153, L("rgba", 8, 8, 8, 8), UBN, LIN, PM},
    {154, L("l", 8), UBN, LIN, NP},
    {155, L("a", 8), UBN, LIN, NP},
    {156, BW1bpp, UBN, LIN, NP},
    {157, L("xrgb", 8, 8, 8, 8), UBN, SRGB, NP},
    {158, L("argb", 8, 8, 8, 8), UBN, SRGB, NP},
    {159, L("argb", 8, 8, 8, 8), UBN, SRGB, PM},
    {160, L("argb", 1, 5, 5, 5), USN, SRGB, NP},
    {161, L("argb", 4, 4, 4, 4), USN, SRGB, NP},
    {162, L("xrgb", 8, 8, 8, 8), UBN, LIN, NP},
    {163, L("argb", 8, 8, 8, 8), UBN, LIN, NP},
    {164, L("argb", 8, 8, 8, 8), UBN, LIN, PM},
    {165, L("bgrx", 8, 8, 8, 8), UBN, SRGB, NP},
    {166, L("bgra", 8, 8, 8, 8), UBN, SRGB, NP},
    {167, L("bgra", 8, 8, 8, 8), UBN, SRGB, PM},
    {168, L("bgr", 5, 6, 5), USN, SRGB, NP},
    {169, L("bgra", 5, 5, 5, 1), USN, SRGB, NP},
    {170, L("bgrx", 4, 4, 4, 4), USN, SRGB, NP},
    {171, L("bgrx", 8, 8, 8, 8), UBN, LIN, NP},
    {172, L("bgra", 8, 8, 8, 8), UBN, LIN, NP},
    {173, L("bgra", 8, 8, 8, 8), UBN, LIN, PM},
    {174, L("xbgr", 8, 8, 8, 8), UBN, SRGB, NP},
    {175, L("abgr", 8, 8, 8, 8), UBN, SRGB, NP},
    {176, L("abgr", 8, 8, 8, 8), UBN, SRGB, PM},
    {177, L("abgr", 1, 5, 5, 5), USN, SRGB, NP},
    {178, L("xbgr", 4, 4, 4, 4), USN, SRGB, NP},
    {179, L("xbgr", 8, 8, 8, 8), UBN, LIN, NP},
    {180, L("abgr", 8, 8, 8, 8), UBN, LIN, NP},
    {181, L("abgr", 8, 8, 8, 8), UBN, LIN, PM},
};

// Strictly ascending type bytes mean no byte appears twice, so the first-match scans below never
// depend on which duplicate comes first.
constexpr bool ReadTableIsSorted()
{
    for (size_t i = 1; i < std::size(kReadTable); ++i)
        if (kReadTable[i].Type <= kReadTable[i - 1].Type)
            return false;
    return true;
}
static_assert(ReadTableIsSorted(), "one row per type byte, ascending");

// Which layouts the legacy writer can describe. Channel types are matched in
// pairs (normalised or not); colour space and pre-multiplication are not stored.
struct SLegacyWrite {
    uint64_t PixelFormat;
    // When true the row matches any channel type, and ChannelTypeA and ChannelTypeB are ignored;
    // Type is the byte that gets written.
    bool AnyChannelType;
    uint8_t ChannelTypeA, ChannelTypeB;
    uint32_t Type;
};

// Rows are tried in order and the first match wins. Every type here reads back through a linear
// row of kReadTable. The RGB and RGBA variants of each ZYNTCI rate share one byte, which reads
// back as RGBA.
constexpr SLegacyWrite kWriteTable[] = {
    {ZYNTCI_2bpp_RGB, true, 0, 0, 24},
    {ZYNTCI_2bpp_RGBA, true, 0, 0, 24},
    {ZYNTCI_4bpp_RGB, true, 0, 0, 25},
    {ZYNTCI_4bpp_RGBA, true, 0, 0, 25},
    {ZYNTCII_2bpp, true, 0, 0, 29},
    {ZYNTCII_4bpp, true, 0, 0, 28},
    {ETC1, true, 0, 0, 54},
    {L("rgba", 4, 4, 4, 4), false, USN, US, 16},
    {L("rgba", 5, 5, 5, 1), false, USN, US, 17},
    {L("rgb", 5, 6, 5), false, USN, US, 19},
    {L("rgbx", 5, 5, 5, 1), false, USN, US, 20},
    {L("rgba", 8, 8, 8, 8), false, UBN, UB, 18},
    {L("rgb", 8, 8, 8), false, UBN, UB, 21},
    {L("i", 8), false, UBN, UB, 22},
    {L("ai", 8, 8), false, UBN, UB, 23},
    {L("bgra", 8, 8, 8, 8), false, UBN, UB, 26},
    {L("a", 8), false, UBN, UB, 27},
};

void ConvertLegacyHeader(const SZYNLegacyHeaderV2& legacy, bool hasSurfaceCount, SZYNV3Header& header,
                         MetaDataMap& metaData)
{
    uint64_t format = 0;
    uint32_t colourSpace = 0, channelType = 0;
    bool preMultiplied = false;
    // Only the low byte of FlagsAndType is the type; the flag bits lie above it. An unknown byte
    // leaves the format at NumCompressedPFs.
    PixelFormatFromLegacyType(legacy.FlagsAndType & 0xFF, format, colourSpace, channelType, preMultiplied);

    CZYNTextureHeader converted;
    SZYNV3Header& h = converted.Header;
    h.Flags = preMultiplied ? ZYNTexLibHeaderFlag::PreMultiplied : 0;
    h.PixelFormat = format;
    h.ColourSpace = colourSpace;
    h.ChannelType = channelType;
    h.Height = legacy.Height;
    h.Width = legacy.Width;
    h.Depth = 1;
    h.NumFaces = (legacy.FlagsAndType & ZYNLegacyFlag::CubeMap) ? 6 : 1;
    // V2 stores the total surface count, so a cube map with NumSurfaces 12 becomes 2 members. V1
    // has no count and gets 1. A count below the face count divides to 0 and is raised to 1.
    h.NumArrayMembers = hasSurfaceCount ? legacy.NumSurfaces / h.NumFaces : 1;
    if (h.NumArrayMembers == 0)
        h.NumArrayMembers = 1;
    // The level count is stored minus one; a wrapped 0xFFFFFFFF + 1 would mean no level at all.
    h.NumMIPMaps = legacy.MIPMapCount == 0xFFFFFFFFu ? 0 : legacy.MIPMapCount + 1;

    if (legacy.FlagsAndType & ZYNLegacyFlag::NormalMap) {
        // An 8-byte normal-map block: a float scale of 1.0, then the letters "xyz", with the last
        // byte left zero.
        MetaDataBlock normal{kZYNMagic, ZYNTexLibMetaDataKey::NormalMap, 8, std::vector<uint8_t>(8)};
        const float scale = 1.0f;
        std::memcpy(normal.Data.data(), &scale, 4);
        normal.Data[4] = 'x';
        normal.Data[5] = 'y';
        normal.Data[6] = 'z';
        converted.AddMetaData(normal);
    }
    if (legacy.FlagsAndType & ZYNLegacyFlag::VerticalUp)
        converted.AddMetaData(MetaDataBlock{kZYNMagic, ZYNTexLibMetaDataKey::Orientation, 3, {0, 2, 0}});

    // The caller's header and map are replaced outright, not merged: the fields are copied and the
    // blocks moved.
    header = h;
    metaData = std::move(converted.MetaData);
}

} // namespace

void PixelFormatFromLegacyType(uint32_t type, uint64_t& pixelFormat, uint32_t& colourSpace, uint32_t& channelType,
                               bool& preMultiplied)
{
    // The reset means a miss never reports a pre-multiplied flag left over from an earlier call. A
    // type such as 14, which has no row, falls through to NumCompressedPFs, linear and
    // NumVarTypes.
    preMultiplied = false;
    for (const SLegacyType& row : kReadTable) {
        if (row.Type == type) {
            pixelFormat = row.PixelFormat;
            colourSpace = row.ColourSpace;
            channelType = row.ChannelType;
            preMultiplied = row.PreMultiplied;
            return;
        }
    }
    pixelFormat = NumCompressedPFs;
    colourSpace = eLinearRGB;
    channelType = NumVarTypes;
}

bool LegacyTypeReadsAs(uint64_t pixelFormat, uint32_t channelType)
{
    // Colour space and pre-multiplication are not compared; any row with this format and channel
    // type counts.
    for (const SLegacyType& row : kReadTable)
        if (row.PixelFormat == pixelFormat && row.ChannelType == channelType)
            return true;
    return false;
}

uint32_t LegacyTypeFromPixelFormat(uint64_t pixelFormat, uint32_t /*colourSpace*/, uint32_t channelType)
{
    // Colour space is never consulted. For example, rgba 8888 with UnsignedByte matches row 18
    // through its second allowed type and reads back as UnsignedByteNorm.
    for (const SLegacyWrite& row : kWriteTable)
        if (row.PixelFormat == pixelFormat &&
            (row.AnyChannelType || channelType == row.ChannelTypeA || channelType == row.ChannelTypeB))
            return row.Type;
    // Grey without a legacy type of its own keeps the red layout it had.
    if (const ZYNTexLibPixelFormat red = GreyStoredAsRed(pixelFormat))
        return LegacyTypeFromPixelFormat(red, 0, channelType);
    return kNoLegacyType;
}

bool LegacyZYNHoldsFormat(const CZYNTextureHeader& texture)
{
    return LegacyTypeFromPixelFormat(texture.GetPixelFormat(), texture.GetColourSpace(), texture.GetChannelType()) !=
           kNoLegacyType;
}

uint32_t LegacyZYNColourSpaceAfterSave(const CZYNTextureHeader& texture)
{
    // Returns the colour space a reload would report: the texture's own when it cannot be saved,
    // otherwise the read-table value for the byte written. Because each write-table type reads
    // back as linear, a savable sRGB texture reports linear.
    const uint32_t type =
        LegacyTypeFromPixelFormat(texture.GetPixelFormat(), texture.GetColourSpace(), texture.GetChannelType());
    if (type == kNoLegacyType)
        return texture.GetColourSpace();
    uint64_t pixelFormat = 0;
    uint32_t colourSpace = 0, channelType = 0;
    bool preMultiplied = false;
    PixelFormatFromLegacyType(uint8_t(type), pixelFormat, colourSpace, channelType, preMultiplied);
    return colourSpace;
}

void ConvertLegacyHeaderV1(const SZYNLegacyHeaderV1& legacy, SZYNV3Header& header, MetaDataMap& metaData)
{
    ConvertLegacyHeader(legacy, false, header, metaData);
}

void ConvertLegacyHeaderV2(const SZYNLegacyHeaderV2& legacy, SZYNV3Header& header, MetaDataMap& metaData)
{
    ConvertLegacyHeader(legacy, true, header, metaData);
}

bool BuildLegacyHeaderV2(const CZYNTexture& texture, SZYNLegacyHeaderV2& legacy)
{
    const SZYNV3Header& h = texture.Header;
    const uint64_t dataSize = texture.GetDataSize();
    // The legacy data-size field is 32 bits wide.
    if (dataSize > 0xFFFFFFFFu)
        return false;
    // Faces other than 1 or 6 would be stored as a cube map and read back with
    // the surfaces regrouped into the wrong members and faces.
    if (h.NumFaces != 1 && h.NumFaces != 6)
        return false;
    const uint32_t type = LegacyTypeFromPixelFormat(h.PixelFormat, h.ColourSpace, h.ChannelType);
    if (type == kNoLegacyType)
        return false;
    // The product is checked, so a huge member count is refused instead of wrapping into the
    // 32-bit surface field.
    CheckedU64 surfaces = CheckedU64(h.NumArrayMembers) * h.NumFaces;
    uint64_t surfaceCount = 0;
    if (!surfaces.Get(surfaceCount) || surfaceCount > 0xFFFFFFFFu)
        return false;

    legacy = SZYNLegacyHeaderV2();
    // With no levels, width and height are 0 and the stored level count wraps to 0xFFFFFFFF, which
    // ConvertLegacyHeader reads back as zero levels. Three levels store 2.
    legacy.Height = h.NumMIPMaps ? texture.GetHeight(0) : 0;
    legacy.Width = h.NumMIPMaps ? texture.GetWidth(0) : 0;
    legacy.MIPMapCount = h.NumMIPMaps - 1;
    legacy.FlagsAndType = type;
    legacy.DataSize = uint32_t(dataSize);
    legacy.BitsPerPixel = GetBitsPerPixel(h.PixelFormat);
    legacy.NumSurfaces = uint32_t(surfaceCount);
    if (h.NumMIPMaps > 1)
        legacy.FlagsAndType |= ZYNLegacyFlag::MIPMaps;
    // Only the two RGBA ZYNTCI formats get the alpha flag and a mask of 1.
    if (h.PixelFormat == ZYNTCI_2bpp_RGBA || h.PixelFormat == ZYNTCI_4bpp_RGBA) {
        legacy.AlphaMask = 1;
        legacy.FlagsAndType |= ZYNLegacyFlag::Alpha;
    }
    // Faces are 1 or 6 at this point, so this marks exactly the 6-face case.
    if (h.NumFaces > 1)
        legacy.FlagsAndType |= ZYNLegacyFlag::CubeMap;
    if (texture.HasMetaData(kZYNMagic, ZYNTexLibMetaDataKey::NormalMap))
        legacy.FlagsAndType |= ZYNLegacyFlag::NormalMap;
    // Only the y flag is saved; x and z orientation flags are not stored.
    if (texture.GetOrientation(1) == 2)
        legacy.FlagsAndType |= ZYNLegacyFlag::VerticalUp;
    return true;
}

CResult CZYNTexture::SaveLegacyFile(const std::string& utf8Path) const
{
    SZYNLegacyHeaderV2 legacy;
    if (Data.empty())
        return FailUnsupported();
    // A result other than success from CheckContainerHolds is returned unchanged.
    if (CResult holds = CheckContainerHolds(*this, utf8Path, true); !holds.Ok())
        return holds;
    // The legacy layout has no depth field (it reads back as 1). Data must cover every image the
    // header describes, because the writes below index into it by offset.
    if (Header.Depth > 1 || !BuildLegacyHeaderV2(*this, legacy) || Data.size() < GetDataSize())
        return FailUnsupported();
    // Images in legacy order: array member, face, then level.
    return SaveThroughTransaction(utf8Path, std::ios::out | std::ios::binary, [&](std::ostream& stream) {
        stream.write(reinterpret_cast<const char*>(&legacy), sizeof(legacy));
        // Each write is GetDataSize(level, false, false) bytes: one face of one member at that
        // level.
        ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
            stream.write(reinterpret_cast<const char*>(Data.data() + GetDataOffset(level, member, face, 0)),
                         std::streamsize(GetDataSize(int32_t(level), false, false)));
        });
        // A failed write leaves the stream in a failed state, so this reports failure for any
        // image.
        return bool(stream);
    });
}

CResult ReadLegacyZYNFile(CZYNTexture& texture, FILE* file, uint32_t headerSize)
{
    // Only the two legacy header sizes are accepted; any other value is rejected before the file
    // is read.
    if (!file || (headerSize != kZYNLegacyV1HeaderSize && headerSize != kZYNLegacyV2HeaderSize))
        return FailInvalid("legacy header size");
    uint8_t raw[kZYNLegacyV2HeaderSize] = {};
    // The header is re-read from offset 0. A V1 header fills fewer bytes, and the rest of raw
    // stays zero.
    if (std::fseek(file, 0, SEEK_SET) != 0 || !ReadExact(file, raw, headerSize))
        return FailTruncated("legacy header");
    SZYNLegacyHeaderV2 legacy;
    uint32_t* fields = &legacy.HeaderSize;
    // Words are loaded into successive u32 fields starting at HeaderSize, so those fields must be
    // laid out consecutively. V1 fills only the first headerSize/4 of them.
    for (uint32_t i = 0; i < headerSize / 4; ++i)
        fields[i] = LoadU32(raw + 4 * i);
    if (headerSize == kZYNLegacyV2HeaderSize)
        ConvertLegacyHeaderV2(legacy, texture.Header, texture.MetaData);
    else
        ConvertLegacyHeaderV1(legacy, texture.Header, texture.MetaData);

    // The header may claim any size: compare it with what the file holds
    // before allocating anything.
    const uint64_t dataSize = texture.GetDataSize();
    // A zero data size is refused before anything is allocated.
    if (dataSize == 0)
        return FailTooLarge("texel data size");
    // A header claiming far more data than remains after it fails here, before allocation.
    if (BytesLeftInFile(file) < dataSize)
        return FailTruncated("texel data");
    // Left uninitialised: the images read below cover every byte, or the read fails.
    if (!texture.AllocateUninitialisedData())
        return FailInvalid("no texel data");
    // Reads run sequentially from just after the header. Each image lands at its own offset, so
    // the visit order must match the order SaveLegacyFile writes.
    const auto readImage = [&](uint32_t level, uint32_t member, uint32_t face) {
        const size_t size = size_t(texture.GetDataSize(int32_t(level), false, false));
        return ReadExact(file, texture.Data.data() + texture.GetDataOffset(level, member, face, 0), size);
    };
    // ForEachImage returns false as soon as any read is short, which reports the data as
    // truncated.
    const bool read = texture.ForEachImage(EImageOrder::MemberMajor, readImage);
    return read ? CResult::Success() : FailTruncated("texel data");
}

} // namespace zyntexture
