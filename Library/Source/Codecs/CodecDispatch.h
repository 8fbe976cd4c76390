// Which decoder and encoder serve each block-compressed format family. Every
// family has one entry of the same shape; a codec joins the transcode by
// filling its entry. A null function means the family cannot do that,
// and the transcode refuses (texture unchanged).
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>

namespace zyntexture {

// One image (level, array member, face and depth slice) of a per-image codec:
// its blocks are two-dimensional, so every slice of a volume is a block grid
// of its own. For decoding, Input holds the blocks and Output receives Width x
// Height pixels of the codec's decoding layout, rows packed. For encoding,
// Input holds Width x Height pixels of the codec's input layout (sizes
// already raised to whole blocks) and Output receives the blocks.
struct SCodecImage {
    const uint8_t* Input = nullptr;
    uint8_t* Output = nullptr;
    uint32_t Width = 0, Height = 0;
    uint32_t FormatId = 0;
    bool Signed = false;      // signed channel type (EAC, BC4, BC5)
    uint32_t Quality = 0;
    uint32_t JobCount = 0;
    uint32_t ColourSpace = 0;
};

// Ok when the codec wrote all of its output: every pixel or block of the
// image, or all of result's data. A codec with a reason of its own says it;
// one without fails with no detail, and the driver then says how much of the
// texture came out.
using FDecodeImage = CResult (*)(const SCodecImage& image);
using FEncodeImage = CResult (*)(const SCodecImage& image);
// Whole-texture codecs read every image of source and fill the prepared
// texture result (its header and zeroed data are set up by the driver).
using FDecodeTexture = CResult (*)(const CZYNTexture& source, CZYNTexture& result);
using FEncodeTexture = CResult (*)(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options);
// The failure of a codec that has no reason of its own, or of an inner
// function that reports its output as a byte count (0 for failure).
inline CResult CodecResult(bool ok)
{
    return ok ? CResult::Success() : FailInvalid();
}

struct SCodecFamily {
    ZYNTexLibFormatFamily Family = ZYNTexLibFormatFamily::None;
    // Per-image functions see one depth slice at a time: the driver hands
    // every slice of a volume over as an image of its own.
    FDecodeImage DecodeImage = nullptr;
    FEncodeImage EncodeImage = nullptr;
    FDecodeTexture DecodeTexture = nullptr;
    FEncodeTexture EncodeTexture = nullptr;
    // The per-image decoder only takes whole blocks: levels smaller than the
    // block footprint are decoded at its size into scratch memory and cropped.
    bool DecodesWholeBlocks = false;
    // The per-image encoder reads alpha even for the family's formats without
    // it: the driver sets it to 255 in what that encoder sees.
    bool EncoderReadsAlpha = false;
    // The encoder leaves bytes of its result unwritten (ETC1S images are
    // shorter than their slots), and those must read as zero.
    bool EncoderLeavesGaps = false;
    // The family's images are sized without their depth (ZYNTC HDR), so it
    // has no volumes: the driver refuses them before any stage runs.
    bool FlatOnly = false;
};

// The entry of a block-compressed format id, or null for ids without a codec.
// Defined alone in its own file so that tests of the driver can link a
// stand-in lookup of their own; the programs never carry one.
const SCodecFamily* FindCodecFamily(uint32_t id);
// The library's own entry of a family, or null.
const SCodecFamily* FindBuiltInCodecFamily(ZYNTexLibFormatFamily family);

// Decodes a block-compressed texture into its decoding layout (a new texture
// in result). Ok when the decoders produced all of result's data; on failure
// result is unspecified.
CResult DecompressTexture(const CZYNTexture& source, CZYNTexture& result);
// Encodes a texture holding the target codec's input layout into the target
// format. Ok when the encoders produced all of result's data; on failure
// result is unspecified.
CResult CompressTexture(const CZYNTexture& source, const STranscodeOptions& options, CZYNTexture& result);

} // namespace zyntexture
