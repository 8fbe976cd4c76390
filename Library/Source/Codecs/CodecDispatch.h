// Which decoder and encoder serve each block-compressed format family. Every
// family has one entry of the same shape; a codec joins the transcode by
// filling its entry. A null function means the family cannot do that,
// and the transcode refuses (false, texture unchanged).
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdint>

namespace zyntexture {

// One image (level, array member, face) of a per-image codec. For decoding,
// Input holds the blocks and Output receives Width x Height pixels of the
// codec's decoding layout, rows packed. For encoding, Input holds Width x
// Height pixels of the codec's input layout (sizes already raised to whole
// blocks) and Output receives the blocks.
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

// Bytes written, 0 on failure (the driver also refuses a count short of
// the image or texture it asked for).
using FDecodeImage = uint64_t (*)(const SCodecImage& image);
using FEncodeImage = uint64_t (*)(const SCodecImage& image);
// Whole-texture codecs read every image of source and fill the prepared
// texture result (its header and zeroed data are set up by the driver).
using FDecodeTexture = uint64_t (*)(const CZYNTexture& source, CZYNTexture& result);
using FEncodeTexture = uint64_t (*)(const CZYNTexture& source, CZYNTexture& result, const STranscodeOptions& options);
// Decodes as FDecodeTexture does, saying what failed and why; asked only
// after the decoder failed, so that the common path stays lean.
using FExplainDecode = CResult (*)(const CZYNTexture& source, CZYNTexture& result);

struct SCodecFamily {
    ZYNTexLibFormatFamily Family = ZYNTexLibFormatFamily::None;
    // Per-image functions see one slice of each image: the driver refuses
    // volumes for a family that has them.
    FDecodeImage DecodeImage = nullptr;
    FEncodeImage EncodeImage = nullptr;
    FDecodeTexture DecodeTexture = nullptr;
    FEncodeTexture EncodeTexture = nullptr;
    // The per-image decoder only takes whole blocks: levels smaller than the
    // block footprint are decoded at its size into scratch memory and cropped.
    bool DecodesWholeBlocks = false;
    // Why DecodeTexture failed; null: the driver says how much was missing.
    FExplainDecode ExplainDecode = nullptr;
    // The per-image encoder reads alpha even for the family's formats without
    // it: the driver sets it to 255 in what that encoder sees.
    bool EncoderReadsAlpha = false;
    // The encoder leaves bytes of its result unwritten (ETC1S images are
    // shorter than their slots), and those must read as zero.
    bool EncoderLeavesGaps = false;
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
