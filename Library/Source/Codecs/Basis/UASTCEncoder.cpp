#include "Codecs/Basis/UASTCEncoder.h"

namespace zyntexture::basis {

// The block search is not written yet: every request fails, so callers
// refuse UASTC targets cleanly.
bool EncodeUASTCRows(const uint8_t*, uint32_t, uint32_t, size_t, uint32_t, uint32_t, const SUASTCEncodeSettings&,
                     uint8_t*)
{
    return false;
}

} // namespace zyntexture::basis
