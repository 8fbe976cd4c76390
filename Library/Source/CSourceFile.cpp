#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::WriteCHeaderFile(std::ostream&, const std::string&) const
{
    return false;
}

} // namespace zyntexture
