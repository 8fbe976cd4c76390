#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::WriteKTX2File(std::ostream&) const
{
    return false;
}

} // namespace zyntexture
