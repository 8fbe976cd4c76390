#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::ReadZYNFile(FILE*)
{
    return false;
}

bool CZYNTexture::WriteZYNFile(std::ostream&) const
{
    return false;
}

} // namespace zyntexture
