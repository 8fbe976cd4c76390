// The working format of an enumerated pixel format, for the library's own
// questions about what a texture's values are without converting it.
#pragma once

#include "ZYNTexLib/TextureHeader.h"
#include "ZYNTexLib/Transcode.h"

namespace zyntexture {

// Fills the pixel format and the four channel types of the working format
// that DecompressToWorkingFormat gives an enumerated format; the texture's
// header is all it reads.
void EnumeratedWorkingTarget(const CZYNTextureHeader& texture, STranscodeOptions& options);

} // namespace zyntexture
