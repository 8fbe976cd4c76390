#include "Codecs/CodecDispatch.h"

namespace zyntexture {

// Kept alone in this file: a test program that defines its own
// FindCodecFamily links instead of this object.
const SCodecFamily* FindCodecFamily(uint32_t id)
{
    return FindBuiltInCodecFamily(GetFormatFamily(id));
}

} // namespace zyntexture
