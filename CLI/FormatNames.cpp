#include "FormatNames.h"

#include "ZYNTexLib/StringUtils.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace zyntexture {
namespace {

using NamePair = std::pair<const char*, int32_t>;

std::map<std::string, int32_t> BuildUpperCasedMap(std::initializer_list<NamePair> pairs)
{
    std::map<std::string, int32_t> map;
    for (const NamePair& pair : pairs)
        map.emplace(ToUpperCopy(pair.first), pair.second);
    return map;
}

// Three runs of consecutive ids share a name pattern; listing them explicitly
// keeps every accepted name greppable.
const std::initializer_list<NamePair> kEncodeFormatList = {
    {"ZYNTCI_2bpp_RGB", 0}, {"ZYNTCI_2bpp_RGBA", 1}, {"ZYNTCI_4bpp_RGB", 2}, {"ZYNTCI_4bpp_RGBA", 3},
    {"ZYNTCII_2bpp", 4}, {"ZYNTCII_4bpp", 5},
    {"ETC1", 6},
    {"BC1", 7}, {"DXT2", 8}, {"BC2", 9}, {"DXT4", 10}, {"BC3", 11}, {"BC4", 12}, {"BC5", 13},
    {"UYVY_422", 16}, {"YUY2_422", 17}, {"BW1bpp", 18}, {"SharedExponentR9G9B9E5", 19},
    {"RGBG8888", 20}, {"GRGB8888", 21},
    {"ETC2_RGB", 22}, {"ETC2_RGBA", 23}, {"ETC2_RGB_A1", 24}, {"EAC_R11", 25}, {"EAC_RG11", 26},
    {"ASTC_4x4", 27}, {"ASTC_5x4", 28}, {"ASTC_5x5", 29}, {"ASTC_6x5", 30}, {"ASTC_6x6", 31},
    {"ASTC_8x5", 32}, {"ASTC_8x6", 33}, {"ASTC_8x8", 34}, {"ASTC_10x5", 35}, {"ASTC_10x6", 36},
    {"ASTC_10x8", 37}, {"ASTC_10x10", 38}, {"ASTC_12x10", 39}, {"ASTC_12x12", 40},
    {"ASTC_3x3x3", 41}, {"ASTC_4x3x3", 42}, {"ASTC_4x4x3", 43}, {"ASTC_4x4x4", 44},
    {"ASTC_5x4x4", 45}, {"ASTC_5x5x4", 46}, {"ASTC_5x5x5", 47}, {"ASTC_6x5x5", 48},
    {"ASTC_6x6x5", 49}, {"ASTC_6x6x6", 50},
    {"BASISU_ETC1S", 51}, {"BASISU_UASTC", 52},
    {"RGBM", 53}, {"RGBD", 54},
    {"ZYNTCI_HDR_6bpp", 55}, {"ZYNTCI_HDR_8bpp", 56}, {"ZYNTCII_HDR_6bpp", 57}, {"ZYNTCII_HDR_8bpp", 58},
    {"VYUA10MSB_444", 59}, {"VYUA10LSB_444", 60}, {"VYUA12MSB_444", 61}, {"VYUA12LSB_444", 62},
    {"UYV10A2_444", 63}, {"UYVA16_444", 64}, {"YUYV16_422", 65}, {"UYVY16_422", 66},
    {"YUYV10MSB_422", 67}, {"YUYV10LSB_422", 68}, {"UYVY10MSB_422", 69}, {"UYVY10LSB_422", 70},
    {"YUYV12MSB_422", 71}, {"YUYV12LSB_422", 72}, {"UYVY12MSB_422", 73}, {"UYVY12LSB_422", 74},
    {"YUV_3P_444", 270}, {"YUV10MSB_3P_444", 271}, {"YUV10LSB_3P_444", 272}, {"YUV12MSB_3P_444", 273},
    {"YUV12LSB_3P_444", 274}, {"YUV16_3P_444", 275}, {"YUV_3P_422", 276}, {"YUV10MSB_3P_422", 277},
    {"YUV10LSB_3P_422", 278}, {"YUV12MSB_3P_422", 279}, {"YUV12LSB_3P_422", 280},
    {"YUV16_3P_422", 281}, {"YUV_3P_420", 282}, {"YUV10MSB_3P_420", 283}, {"YUV10LSB_3P_420", 284},
    {"YUV12MSB_3P_420", 285}, {"YUV12LSB_3P_420", 286}, {"YUV16_3P_420", 287}, {"YVU_3P_420", 288},
    {"YUV_2P_422", 480}, {"YUV10MSB_2P_422", 481}, {"YUV10LSB_2P_422", 482}, {"YUV12MSB_2P_422", 483},
    {"YUV12LSB_2P_422", 484}, {"YUV16_2P_422", 485}, {"YUV_2P_420", 486}, {"YUV10MSB_2P_420", 487},
    {"YUV10LSB_2P_420", 488}, {"YUV12MSB_2P_420", 489}, {"YUV12LSB_2P_420", 490},
    {"YUV16_2P_420", 491}, {"YUV_2P_444", 492}, {"YVU_2P_444", 493}, {"YUV10MSB_2P_444", 494},
    {"YUV10LSB_2P_444", 495}, {"YVU10MSB_2P_444", 496}, {"YVU10LSB_2P_444", 497}, {"YVU_2P_422", 498},
    {"YVU10MSB_2P_422", 499}, {"YVU10LSB_2P_422", 500}, {"YVU_2P_420", 501}, {"YVU10MSB_2P_420", 502},
    {"YVU10LSB_2P_420", 503},
};

const std::initializer_list<NamePair> kQualityList = {
    {"ZYNTCFastest", 0}, {"ZYNTCFast", 1}, {"ZYNTCLow", 2}, {"ZYNTCNormal", 3}, {"ZYNTCHigh", 4},
    {"ZYNTCVeryHigh", 5}, {"ZYNTCThorough", 6}, {"ZYNTCBest", 7},
    {"ETCFast", 0}, {"ETCNormal", 1}, {"ETCSlow", 2},
    {"ASTCVeryFast", 0}, {"ASTCFast", 1}, {"ASTCMedium", 2}, {"ASTCThorough", 3}, {"ASTCExhaustive", 4},
    {"BASISULowest", 0}, {"BASISULow", 1}, {"BASISUNormal", 2}, {"BASISUHigh", 3}, {"BASISUBest", 4},
};

// Display names of ids 0 to 74.
const char* const kLowDisplayNames[] = {
    "ZYNTC 2bpp RGB", "ZYNTC 2bpp RGBA", "ZYNTC 4bpp RGB", "ZYNTC 4bpp RGBA", "ZYNTCII 2bpp",
    "ZYNTCII 4bpp", "ETC1", "BC1", "DXT2", "BC2", "DXT4", "BC3", "BC4", "BC5", "BC6", "BC7",
    "UYVY 4:2:2", "YUY2 4:2:2", "1bpp", "Shared Exponent RGB999 E5", "RGBG8888", "GRGB8888",
    "ETC2 RGB", "ETC2 RGBA", "ETC2 RGB A1", "EAC R11", "EAC RG11",
    "ASTC 4x4", "ASTC 5x4", "ASTC 5x5", "ASTC 6x5", "ASTC 6x6", "ASTC 8x5", "ASTC 8x6", "ASTC 8x8",
    "ASTC 10x5", "ASTC 10x6", "ASTC 10x8", "ASTC 10x10", "ASTC 12x10", "ASTC 12x12",
    "ASTC 3x3x3", "ASTC 4x3x3", "ASTC 4x4x3", "ASTC 4x4x4", "ASTC 5x4x4", "ASTC 5x5x4", "ASTC 5x5x5",
    "ASTC 6x5x5", "ASTC 6x6x5", "ASTC 6x6x6", "BASISU ETC1S", "BASISU UASTC", "RGBM", "RGBD",
    "ZYNTCI HDR 6bpp", "ZYNTCI HDR 8bpp", "ZYNTCII HDR 6bpp", "ZYNTCII HDR 8bpp",
    "VYUA10[MSB] 4:4:4", "VYUA10[LSB] 4:4:4", "VYUA12[MSB] 4:4:4", "VYUA12[LSB] 4:4:4",
    "UYV10A2 4:4:4 (Y410)", "UYVA16 4:4:4 (Y416)", "YUYV16 4:2:2 (Y216)", "UYVY16 4:2:2",
    "YUYV10[MSB] 4:2:2 (Y210)", "YUYV10[LSB] 4:2:2", "UYVY10[MSB] 4:2:2", "UYVY10[LSB] 4:2:2",
    "YUYV12[MSB] 4:2:2", "YUYV12[LSB] 4:2:2", "UYVY12[MSB] 4:2:2", "UYVY12[LSB] 4:2:2",
};
static_assert(sizeof(kLowDisplayNames) / sizeof(kLowDisplayNames[0]) == 75);

// Display names of the three-plane YUV ids 270 to 288.
const char* const kThreePlaneDisplayNames[] = {
    "YUV 3-Plane 4:4:4", "YUV10[MSB] 3-Plane 4:4:4", "YUV10[LSB] 3-Plane 4:4:4",
    "YUV12[MSB] 3-Plane 4:4:4", "YUV12[LSB] 3-Plane 4:4:4", "YUV16 3-Plane 4:4:4",
    "YUV 3-Plane 4:2:2", "YUV10[MSB] 3-Plane 4:2:2", "YUV10[LSB] 3-Plane 4:2:2",
    "YUV12[MSB] 3-Plane 4:2:2", "YUV12[LSB] 3-Plane 4:2:2", "YUV16 3-Plane 4:2:2",
    "YUV 3-Plane 4:2:0", "YUV10[MSB] 3-Plane 4:2:0", "YUV10[LSB] 3-Plane 4:2:0",
    "YUV12[MSB] 3-Plane 4:2:0", "YUV12[LSB] 3-Plane 4:2:0", "YUV16 3-Plane 4:2:0", "YVU 3-Plane 4:2:0",
};
static_assert(sizeof(kThreePlaneDisplayNames) / sizeof(kThreePlaneDisplayNames[0]) == 19);

// Display names of the two-plane YUV ids 480 to 503.
const char* const kTwoPlaneDisplayNames[] = {
    "YUV 2-Plane 4:2:2 (P208)", "YUV10[MSB] 2-Plane 4:2:2 (P210)", "YUV10[LSB] 2-Plane 4:2:2",
    "YUV12[MSB] 2-Plane 4:2:2", "YUV12[LSB] 2-Plane 4:2:2", "YUV16 2-Plane 4:2:2 (P216)",
    "YUV 2-Plane 4:2:0 (NV12)", "YUV10[MSB] 2-Plane 4:2:0 (P010)", "YUV10[LSB] 2-Plane 4:2:0",
    "YUV12[MSB] 2-Plane 4:2:0", "YUV12[LSB] 2-Plane 4:2:0", "YUV16 2-Plane 4:2:0 (P016)",
    "YUV 2-Plane 4:4:4", "YVU 2-Plane 4:4:4", "YUV10[MSB] 2-Plane 4:4:4", "YUV10[LSB] 2-Plane 4:4:4",
    "YVU10[MSB] 2-Plane 4:4:4", "YVU10[LSB] 2-Plane 4:4:4", "YVU 2-Plane 4:2:2",
    "YVU10[MSB] 2-Plane 4:2:2", "YVU10[LSB] 2-Plane 4:2:2", "YVU 2-Plane 4:2:0 (NV21)",
    "YVU10[MSB] 2-Plane 4:2:0", "YVU10[LSB] 2-Plane 4:2:0",
};
static_assert(sizeof(kTwoPlaneDisplayNames) / sizeof(kTwoPlaneDisplayNames[0]) == 24);

// Keys in map order, nine a line, each line of names indented by a tab.
void PrintNameList(const char* title, const std::map<std::string, int32_t>& names)
{
    std::printf("%s", title);
    int printed = 0;
    for (const auto& entry : names) {
        std::printf("%s, ", entry.first.c_str());
        if (++printed % 9 == 0)
            std::printf("\n\t");
    }
    std::printf("\n");
}

} // namespace

const std::map<std::string, int32_t> kEncodeFormatNames = BuildUpperCasedMap(kEncodeFormatList);
const std::map<std::string, int32_t> kQualityNames = BuildUpperCasedMap(kQualityList);

uint32_t GetDefaultQuality(const ZYNTexLibPixelFormat& pixelFormat)
{
    if (pixelFormat == ETC1 || (pixelFormat >= ETC2_RGB && pixelFormat <= EAC_RG11))
        return 1;
    if (pixelFormat >= ASTC_4x4 && pixelFormat <= BASISU_UASTC)
        return 2;
    return 4;
}

std::string GetPixelFormatName(ZYNTexLibPixelFormat pixelFormat)
{
    if ((pixelFormat >> 32) != 0) {
        std::string name;
        const uint32_t channels = GetChannelCount(pixelFormat);
        for (uint32_t i = 0; i < channels; ++i) {
            if (i != 0)
                name += ' ';
            name += char(ChannelLetterAt(pixelFormat, i));
            name += std::to_string(unsigned(ChannelWidthAt(pixelFormat, i)));
        }
        ToUpperInPlace(name);
        return name;
    }
    const uint64_t id = pixelFormat;
    if (id <= 74)
        return kLowDisplayNames[id];
    if (id >= 270 && id <= 288)
        return kThreePlaneDisplayNames[id - 270];
    if (id >= 480 && id <= 503)
        return kTwoPlaneDisplayNames[id - 480];
    return "Unknown Format";
}

void PrintEncodeFormatNames()
{
    PrintNameList("Valid compressed formats:\n\t", kEncodeFormatNames);
}

void PrintQualityNames()
{
    PrintNameList("Valid quality modes:\n\t", kQualityNames);
}

} // namespace zyntexture
