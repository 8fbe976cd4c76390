#include "ZYNTexLib/Texture.h"

#include <istream>
#include <ostream>

namespace zyntexture {

// Not built yet: every call reports failure.
bool CZYNTexture::ReadASTCFile(std::istream&)
{
    return false;
}

bool CZYNTexture::WriteASTCFile(std::ostream&) const
{
    return false;
}

} // namespace zyntexture
