#include "Codecs/CodecDispatch.h"

#include "Codecs/ASTC/ASTCCodec.h"
#include "Codecs/BC/BCCodec.h"
#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/Basis/BasisEncode.h"
#include "Codecs/ETC/ETCCodec.h"
#include "Codecs/ZYNTC/ZYNTCCodec.h"

namespace zyntexture {
namespace {

using F = ZYNTexLibFormatFamily;

// One entry per family; a null function is a direction the family cannot do.
const SCodecFamily kFamilies[] = {
    {F::ZYNTC, DecodeZYNTCImage, EncodeZYNTCImage, nullptr, nullptr, true},
    {F::ZYNTCHDR, nullptr, nullptr, DecompressZYNTCHDRTexture, CompressZYNTCHDRTexture, false},
    {F::ETC, DecodeETCImage, EncodeETCImage, nullptr, nullptr, false},
    {F::EAC, DecodeETCImage, EncodeETCImage, nullptr, nullptr, false},
    {F::BC, DecodeBCImage, EncodeBCImage, nullptr, nullptr, false},
    {F::ASTC, nullptr, nullptr, DecompressASTC, CompressASTCTexture, false},
    {F::BASISU, nullptr, nullptr, DecompressBasisTexture, CompressBasisTexture, false,
     DecompressBasisTextureWithReason},
};

} // namespace

const SCodecFamily* FindBuiltInCodecFamily(ZYNTexLibFormatFamily family)
{
    for (const SCodecFamily& f : kFamilies)
        if (f.Family == family)
            return &f;
    return nullptr;
}

} // namespace zyntexture
