// The KTX 2.0 reader, reached through CZYNTexture::ReadKTXFile once the file's
// identifier says version 2.0. The stream stands at the start of the file.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <istream>

namespace zyntexture {

bool ReadKTX2Texture(CZYNTexture& texture, std::istream& stream);

} // namespace zyntexture
