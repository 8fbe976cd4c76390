#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::ReadBASISFile(std::istream&)
{
    return false;
}

bool CZYNTexture::WriteBASISFile(std::ostream&) const
{
    return false;
}

} // namespace zyntexture
