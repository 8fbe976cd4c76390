#include "Codecs/CodecDispatch.h"

#include "Codecs/ASTC/ASTCCodec.h"
#include "Codecs/BC/BCCodec.h"
#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/ETC/ETCCodec.h"
#include "Codecs/ZYNTC/ZYNTCCodec.h"

#include <atomic>

namespace zyntexture {
namespace {

using F = ZYNTexLibFormatFamily;

// The codecs land family by family; until then their entries stay null.
const SCodecFamily kFamilies[] = {
    {F::ZYNTC, DecodeZYNTCImage, nullptr, nullptr, nullptr, true},
    {F::ZYNTCHDR, nullptr, nullptr, DecompressZYNTCHDRTexture, nullptr, false},
    {F::ETC, DecodeETCImage, EncodeETCImage, nullptr, nullptr, false},
    {F::EAC, DecodeETCImage, EncodeETCImage, nullptr, nullptr, false},
    {F::BC, DecodeBCImage, EncodeBCImage, nullptr, nullptr, false},
    {F::ASTC, nullptr, nullptr, DecompressASTC, CompressASTCTexture, false},
    {F::BASISU, nullptr, nullptr, DecompressBasisTexture, nullptr, false},
};

constexpr size_t kFamilyCount = size_t(ZYNTexLibFormatFamily::BASISU) + 1;
std::atomic<const SCodecFamily*> g_Replacements[kFamilyCount] = {};

} // namespace

const SCodecFamily* FindCodecFamily(uint32_t id)
{
    const ZYNTexLibFormatFamily family = GetFormatFamily(id);
    if (size_t(family) < kFamilyCount)
        if (const SCodecFamily* replacement = g_Replacements[size_t(family)].load())
            return replacement;
    for (const SCodecFamily& f : kFamilies)
        if (f.Family == family)
            return &f;
    return nullptr;
}

const SCodecFamily* ReplaceCodecFamily(ZYNTexLibFormatFamily family, const SCodecFamily* replacement)
{
    if (size_t(family) >= kFamilyCount)
        return nullptr;
    return g_Replacements[size_t(family)].exchange(replacement);
}

} // namespace zyntexture
