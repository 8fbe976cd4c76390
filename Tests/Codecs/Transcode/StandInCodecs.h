// Stand-in codecs for tests of the transcode driver: this test program links
// its own codec lookup, which answers with a stand-in entry where one is set
// and with the library's own entry otherwise.
#pragma once

#include "Codecs/CodecDispatch.h"

namespace zyntexture {

// Puts another entry in place of a family's (null restores the built-in one)
// and returns the one it replaced.
const SCodecFamily* ReplaceCodecFamily(ZYNTexLibFormatFamily family, const SCodecFamily* replacement);

} // namespace zyntexture
