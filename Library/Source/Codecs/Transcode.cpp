#include "ZYNTexLib/Transcode.h"

namespace zyntexture {

// Conversions arrive with the pixel encoder; until then every request is refused.
bool TranscodeTexture(CZYNTexture&, const STranscodeOptions&)
{
    return false;
}

bool DecompressToWorkingFormat(CZYNTexture&, uint32_t)
{
    return false;
}

} // namespace zyntexture
