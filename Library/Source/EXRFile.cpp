#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::ReadEXRFile(std::istream&)
{
    return false;
}

} // namespace zyntexture
