#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::ReadDDSFile(FILE*)
{
    return false;
}

bool CZYNTexture::WriteDDSFile(std::ostream&) const
{
    return false;
}

} // namespace zyntexture
