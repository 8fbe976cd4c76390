// The names messages give pixel formats, variable types and colour spaces.
#include "ZYNTexLib/PixelFormatDescriptor.h"
#include "ZYNTexLib/StringUtils.h"

#include <iterator>

namespace zyntexture {

const char* const kVariableTypeNames[NumVarTypes] = {
    "UBN", "SBN", "UB", "SB", "USN", "SSN", "US", "SS", "UIN", "SIN", "UI", "SI", "SF", "UF",
};

std::string GetPixelFormatName(ZYNTexLibPixelFormat pixelFormat)
{
    if (!IsCompressedFormat(pixelFormat)) {
        // Every channel slot as stored: the letters may come from a file, so
        // they are shown as they are, escaped where they are no letters.
        std::string name;
        for (uint32_t i = 0; i < 4; ++i) {
            if (ChannelLetterAt(pixelFormat, i) == 0)
                continue;
            if (!name.empty())
                name += ' ';
            name += char(ChannelLetterAt(pixelFormat, i));
            name += std::to_string(unsigned(ChannelWidthAt(pixelFormat, i)));
        }
        ToUpperInPlace(name);
        return PrintableText(name);
    }
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(pixelFormat);
    return row && row->DisplayName ? row->DisplayName : "Unknown Format";
}

const char* ColourSpaceDisplayName(uint32_t colourSpace)
{
    static const char* const kNames[] = {"linear", "sRGB", "BT.601", "BT.709", "BT.2020"};
    static_assert(std::size(kNames) == eNumColourSpaces, "one name per colour space");
    return colourSpace < eNumColourSpaces ? kNames[colourSpace] : "an unknown colour space";
}

} // namespace zyntexture
