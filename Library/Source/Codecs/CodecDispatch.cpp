/*
 * Holds the table of built-in codec families and the lookup that returns one family's entry. Each
 * entry fills either the per-image pair or the whole-texture pair of functions, plus the flags the
 * driver reads. The lookup returns a pointer into this static table, so an entry stays valid for
 * the whole program.
 */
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
    {.Family = F::ZYNTC, .DecodeImage = DecodeZYNTCImage, .EncodeImage = EncodeZYNTCImage, .DecodesWholeBlocks = true,
     .EncoderReadsAlpha = true},
    {.Family = F::ZYNTCHDR, .DecodeTexture = DecompressZYNTCHDRTexture, .EncodeTexture = CompressZYNTCHDRTexture,
     .FlatOnly = true},
    {.Family = F::ETC, .DecodeImage = DecodeETCImage, .EncodeImage = EncodeETCImage},
    {.Family = F::EAC, .DecodeImage = DecodeETCImage, .EncodeImage = EncodeETCImage},
    {.Family = F::BC, .DecodeImage = DecodeBCImage, .EncodeImage = EncodeBCImage},
    {.Family = F::ASTC, .DecodeTexture = DecompressASTCTexture, .EncodeTexture = CompressASTCTexture},
    {.Family = F::BASISU, .DecodeTexture = DecompressBasisTexture, .EncodeTexture = CompressBasisTexture,
     .EncoderLeavesGaps = true},
};

} // namespace

const SCodecFamily* FindBuiltInCodecFamily(ZYNTexLibFormatFamily family)
{
    // Scans in table order and returns the first match; a family absent from the table, None
    // included, gives null.
    for (const SCodecFamily& f : kFamilies)
        if (f.Family == family)
            return &f;
    return nullptr;
}

} // namespace zyntexture
