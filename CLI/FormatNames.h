// Names of enumerated pixel formats and encoder qualities: the names -f and -q
// accept, the display names of messages, and the default quality of a target.
#pragma once

#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <cstdint>
#include <map>
#include <string>

namespace zyntexture {

// Upper-cased encode-format name -> format id (116 entries).
extern const std::map<std::string, int32_t> kEncodeFormatNames;
// Upper-cased quality name -> level (21 entries).
extern const std::map<std::string, int32_t> kQualityNames;

// Quality used when -q is absent: the default quality of the target's
// descriptor row, 4 for channel-list formats and ids without a row.
uint32_t GetDefaultQuality(const ZYNTexLibPixelFormat& pixelFormat);

// The name lists that close the help of -f and -q.
void PrintEncodeFormatNames();
void PrintQualityNames();

} // namespace zyntexture
