#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::ReadKTXFile(std::istream&)
{
    return false;
}

bool CZYNTexture::WriteKTX1File(std::ostream&) const
{
    return false;
}

} // namespace zyntexture
