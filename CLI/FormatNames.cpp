/*
 * Maps the encode-format and encoder-quality names to their integer values, and prints those names
 * for help text. Both maps are built during static initialisation: the format map from descriptor
 * rows that carry an encode name, the quality map from a fixed list. Keys are upper-cased, so a
 * name matches only in upper case. The print functions list names in the map's sorted key order.
 */
#include "FormatNames.h"

#include "ZYNTexLib/PixelFormatDescriptor.h"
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

std::map<std::string, int32_t> BuildEncodeFormatMap()
{
    std::map<std::string, int32_t> map;
    for (const SPixelFormatDescriptor& row : PixelFormatDescriptors())
        if (row.EncodeName)
            map.emplace(ToUpperCopy(row.EncodeName), int32_t(row.Id));
    return map;
}

// Different encoder families reuse the same level numbers, so a level means something only within
// its own family.
const std::initializer_list<NamePair> kQualityList = {
    {"ZYNTCFastest", 0}, {"ZYNTCFast", 1}, {"ZYNTCLow", 2}, {"ZYNTCNormal", 3}, {"ZYNTCHigh", 4},
    {"ZYNTCVeryHigh", 5}, {"ZYNTCThorough", 6}, {"ZYNTCBest", 7},
    {"ETCFast", 0}, {"ETCNormal", 1}, {"ETCSlow", 2},
    {"ASTCVeryFast", 0}, {"ASTCFast", 1}, {"ASTCMedium", 2}, {"ASTCThorough", 3}, {"ASTCExhaustive", 4},
    {"BASISULowest", 0}, {"BASISULow", 1}, {"BASISUNormal", 2}, {"BASISUHigh", 3}, {"BASISUBest", 4},
};

// Keys in map order, nine a line, each line of names indented by a tab.
void PrintNameList(const char* title, const std::map<std::string, int32_t>& names)
{
    std::printf("%s", title);
    int printed = 0;
    for (const auto& entry : names) {
        std::printf("%s, ", entry.first.c_str());
        // Breaks the line after every ninth name, so the 21 quality names print as lines of 9, 9
        // and 3.
        if (++printed % 9 == 0)
            std::printf("\n\t");
    }
    std::printf("\n");
}

} // namespace

const std::map<std::string, int32_t> kEncodeFormatNames = BuildEncodeFormatMap();
const std::map<std::string, int32_t> kQualityNames = BuildUpperCasedMap(kQualityList);

uint32_t GetDefaultQuality(const ZYNTexLibPixelFormat& pixelFormat)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(pixelFormat);
    // A format with no descriptor row falls back to quality 4.
    return row ? row->DefaultQuality : 4;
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
