#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::ReadImageFile(FILE*)
{
    return false;
}

} // namespace zyntexture
