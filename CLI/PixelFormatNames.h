// Parsing of the three parameters of -f: pixel format, variable type and colour
// space, and the dimension test for block formats without a rule of their own.
#pragma once

#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// The word for a channel name ("red", "luminance", "stencil"); null for no
// channel and for x, an unused position.
const char* ChannelNameWord(uint32_t name);

// Words as a sentence lists them: "red", "red and green", "red, green and blue".
std::string WordList(const std::vector<std::string>& words);

} // namespace zyntexture
