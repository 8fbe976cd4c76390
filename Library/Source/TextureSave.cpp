#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::SaveFile(const std::string&) const
{
    return false;
}

bool CZYNTexture::SaveSurfaceImage(const std::string&, uint32_t, uint32_t, uint32_t) const
{
    return false;
}

} // namespace zyntexture
