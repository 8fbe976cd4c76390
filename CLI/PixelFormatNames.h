// Parsing of the three parameters of -f: pixel format, variable type and colour
// space, and the dimension test for block formats without a rule of their own.
#pragma once

#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <cstdint>
#include <map>
#include <string>

namespace zyntexture {

// An encode-format name (any case) or up to four channel letters with bit
// widths ("r8g8b8a8"). False, with the value unchanged, for anything else; a
// channel of width 0 and text after the fourth channel are refused too.
[[nodiscard]] bool ParsePixelFormat(const std::string& text, ZYNTexLibPixelFormat& pixelFormat);

// True for a channel list that goes on after four channels with a fifth
// ("r8g8b8a8x8"), which ParsePixelFormat refuses.
bool HasMoreThanFourChannels(const std::string& text);

// Exact, case-sensitive match against kVariableTypeNames; 14 for no match.
uint32_t ParseVariableType(const std::string& text);

// Lower-cased colour-space names of -f: "lrgb", "srgb", "bt601", "bt709", "bt2020".
const std::map<std::string, uint32_t>& ColourSpaceNames();

// True when the sizes are at least one block and whole multiples of the
// format's block footprint.
bool IsValidSizeForFormat(ZYNTexLibPixelFormat pixelFormat, uint32_t width, uint32_t height, uint32_t depth);

} // namespace zyntexture
