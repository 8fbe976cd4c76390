/*
 * Keeps one atomic replacement pointer per format family up to BASISU. The codec lookup returns a
 * family's replacement when one is set and the built-in entry otherwise. ReplaceCodecFamily swaps
 * the pointer and returns the previous one; null restores the built-in lookup.
 */
#include "StandInCodecs.h"

#include <atomic>

namespace zyntexture {
namespace {

constexpr size_t kFamilyCount = size_t(ZYNTexLibFormatFamily::BASISU) + 1;
std::atomic<const SCodecFamily*> g_StandIns[kFamilyCount] = {};

} // namespace

// Replaces the library's lookup in this test program (see CodecDispatch.h).
const SCodecFamily* FindCodecFamily(uint32_t id)
{
    const ZYNTexLibFormatFamily family = GetFormatFamily(id);
    // Families past the table's end skip the replacements and go straight to the built-in lookup.
    if (size_t(family) < kFamilyCount)
        if (const SCodecFamily* standIn = g_StandIns[size_t(family)].load())
            return standIn;
    return FindBuiltInCodecFamily(family);
}

const SCodecFamily* ReplaceCodecFamily(ZYNTexLibFormatFamily family, const SCodecFamily* replacement)
{
    if (size_t(family) >= kFamilyCount)
        return nullptr;
    return g_StandIns[size_t(family)].exchange(replacement);
}

} // namespace zyntexture
