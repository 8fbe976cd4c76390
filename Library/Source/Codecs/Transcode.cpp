#include "ZYNTexLib/Transcode.h"

#include "Core/CheckedMath.h"
#include "Codecs/CodecDispatch.h"
#include "Codecs/CodecLayouts.h"
#include "Codecs/Dither.h"
#include "Codecs/PixelEncoder.h"
#include "Codecs/ProbedTranscode.h"
#include "Codecs/PixelLayout.h"
#include "ZYNTexLib/PixelFormatDescriptor.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zyntexture {
namespace {

bool IsSignedType(uint32_t type)
{
    return IsSignedVariableType(type);
}

// The codec entry of an enumerated format; null for channel lists and ids
// without a codec.
const SCodecFamily* CodecFamilyOf(ZYNTexLibPixelFormat format)
{
    return IsCompressedFormat(format) ? FindCodecFamily(uint32_t(format)) : nullptr;
}

// A volume for a family that has none, refused in words that name the format
// as -f does; direction is "decode" or "encode".
CResult RefuseVolume(ZYNTexLibPixelFormat format, uint32_t depth, const char* direction)
{
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    const std::string name = row && row->EncodeName ? row->EncodeName : GetPixelFormatName(format);
    return FailUnsupported("depth: " + name + " cannot " + direction + " a volume, and this texture is " +
                           std::to_string(depth) + " slices deep");
}

// Copies rows of width x height pixels out of (or into) a wider block-sized image.
void CopyRect(const uint8_t* src, size_t srcPitch, uint8_t* dst, size_t dstPitch, size_t rowBytes, uint32_t rows)
{
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dst + y * dstPitch, src + y * srcPitch, rowBytes);
}

// A codec's failure with its reason, or, for a codec without one, how much of
// the texture came out.
CResult CodecFailure(const CResult& failed, uint64_t produced, const CZYNTexture& result)
{
    if (!failed.Detail().empty())
        return failed;
    return FailInvalid("codec produced " + std::to_string(produced) + " of " + std::to_string(result.GetDataSize()) +
                       " bytes");
}

CResult DecodeImages(const SCodecFamily& family, const CZYNTexture& source, CZYNTexture& result)
{
    const uint32_t id = uint32_t(source.GetPixelFormat());
    const uint32_t bpp = GetBitsPerPixel(result.GetPixelFormat()) / 8;
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(id, bx, by, bz);
    CResult decoded = CResult::Success();
    std::vector<uint8_t> scratch;
    // The blocks are two-dimensional: each depth slice of a volume is a block
    // grid, and an image, of its own.
    const auto decodeSlice = [&](uint32_t level, uint32_t member, uint32_t face, uint32_t slice) {
        SCodecImage image;
        image.Input = source.GetDataPtr(level, member, face, slice);
        uint8_t* out = result.GetDataPtr(level, member, face, slice);
        image.Width = source.GetWidth(level);
        image.Height = source.GetHeight(level);
        image.FormatId = id;
        image.Signed = IsSignedType(result.GetChannelType());
        image.ColourSpace = source.GetColourSpace();
        if (!image.Input || !out)
            return false;
        const bool crop = family.DecodesWholeBlocks && (image.Width < bx || image.Height < by);
        if (crop) {
            const uint32_t w = image.Width, h = image.Height;
            image.Width = std::max(w, bx);
            image.Height = std::max(h, by);
            scratch.assign(size_t(image.Width) * image.Height * bpp, 0);
            image.Output = scratch.data();
            if (decoded = family.DecodeImage(image); !decoded.Ok())
                return false;
            CopyRect(scratch.data(), size_t(image.Width) * bpp, out, size_t(w) * bpp, size_t(w) * bpp, h);
        } else {
            image.Output = out;
            if (decoded = family.DecodeImage(image); !decoded.Ok())
                return false;
        }
        return true;
    };
    const bool ok = source.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        for (uint32_t slice = 0; slice < source.GetDepth(level); ++slice)
            if (!decodeSlice(level, member, face, slice))
                return false;
        return true;
    });
    return ok ? CResult::Success() : CodecFailure(decoded, 0, result);
}

// fullAlpha: the encoder reads alpha that the target format does not have,
// and must see 255 there.
CResult EncodeImages(const SCodecFamily& family, const CZYNTexture& source, const STranscodeOptions& options,
                     bool fullAlpha, CZYNTexture& result)
{
    const uint32_t id = uint32_t(options.PixelFormat);
    const uint32_t bpp = GetBitsPerPixel(source.GetPixelFormat()) / 8;
    uint32_t bx = 1, by = 1, bz = 1;
    GetBlockDimensions(id, bx, by, bz);
    // Every image is encoded even after one failed; the message then says how
    // much came out.
    uint64_t produced = 0;
    CResult failed = CResult::Success();
    std::vector<uint8_t> scratch;
    // Each depth slice of a volume is encoded as an image of its own.
    const auto encodeSlice = [&](uint32_t level, uint32_t member, uint32_t face, uint32_t slice) {
        const uint8_t* input = source.GetDataPtr(level, member, face, slice);
        uint8_t* out = result.GetDataPtr(level, member, face, slice);
        if (!input || !out)
            return false;
        const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
        SCodecImage image;
        image.Width = std::max(w, bx);
        image.Height = std::max(h, by);
        if (image.Width != w || image.Height != h || fullAlpha) {
            // Small levels repeat their pixels to fill a whole block.
            scratch.resize(size_t(image.Width) * image.Height * bpp);
            for (uint32_t y = 0; y < image.Height; ++y)
                for (uint32_t x = 0; x < image.Width; ++x)
                    std::memcpy(&scratch[(size_t(y) * image.Width + x) * bpp],
                                input + (size_t(y % h) * w + x % w) * bpp, bpp);
            if (fullAlpha)
                for (size_t p = 3; p < scratch.size(); p += 4)
                    scratch[p] = 255;
            input = scratch.data();
        }
        image.Input = input;
        image.Output = out;
        image.FormatId = id;
        image.Signed = IsSignedType(source.GetChannelType());
        image.Quality = options.Quality;
        image.JobCount = options.JobCount;
        image.ColourSpace = source.GetColourSpace();
        if (CResult encoded = family.EncodeImage(image); !encoded.Ok()) {
            if (failed.Ok())
                failed = std::move(encoded);
        } else {
            produced += result.GetDataSize(int32_t(level), false, false) / result.GetDepth(level);
        }
        return true;
    };
    const bool ok = source.ForEachImage(EImageOrder::LevelMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        for (uint32_t slice = 0; slice < source.GetDepth(level); ++slice)
            if (!encodeSlice(level, member, face, slice))
                return false;
        return true;
    });
    if (!ok)
        return CodecFailure(FailInvalid(), 0, result);
    return failed.Ok() ? CResult::Success() : CodecFailure(failed, produced, result);
}

// True when no source channel is wider than 8 bits, so that an 8-bit RGBA
// copy loses nothing before the dither.
bool FitsIn8Bits(const CZYNTexture& texture)
{
    const ZYNTexLibPixelFormat f = texture.GetPixelFormat();
    // A scaling sample makes the colour samples worth more than their bits.
    if (HasSample(f, ESample::M) || HasSample(f, ESample::D) || HasSample(f, ESample::E))
        return false;
    SChannelLayout layout;
    uint32_t types[4];
    InitLayout(texture, layout, types);
    if (layout.BitsPerPixel % 8 != 0 || BuildChannels(layout, types) != 0)
        return false;
    for (const SChannelDescriptor& d : layout.Channels) {
        if (!d.Present)
            continue;
        const EValueClass cls = ClassOfType(d.Type);
        if (d.Width > 8 || cls == EValueClass::Float || cls == EValueClass::UnsignedFloat)
            return false;
    }
    return true;
}

// The dither works in the target's colour space, from the exact values: its
// steps are those the target stores, so the mean it keeps is the target's.
// The 8-bit result carries the texture's header and metadata as any
// conversion does; the float copy gives the values.
bool Dither(const CZYNTexture& source, const STranscodeOptions& options, CZYNTexture& result)
{
    STranscodeOptions rgba8;
    rgba8.PixelFormat = PixelFormats::RGBA8;
    rgba8.ColourSpace = options.ColourSpace;
    rgba8.JobCount = options.JobCount;
    STranscodeOptions floats = rgba8;
    floats.PixelFormat = PixelFormats::RGBA32;
    for (uint32_t& type : floats.ChannelTypes)
        type = SignedFloat;
    CZYNTexture values;
    if (!ConvertTextureInto(source, rgba8, result).Ok() || !ConvertTextureInto(source, floats, values).Ok())
        return false;
    return result.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        DitherToFormatPrecision(reinterpret_cast<const float*>(values.GetDataPtr(level, member, face, 0)),
                                result.GetDataPtr(level, member, face, 0), options.PixelFormat, result.GetWidth(level),
                                result.GetHeight(level), result.GetDepth(level));
    });
}

bool NeedsConversion(const CZYNTexture& texture, const STranscodeOptions& options)
{
    if (texture.GetPixelFormat() != options.PixelFormat || texture.GetColourSpace() != options.ColourSpace)
        return true;
    // Positions past the format's channels hold nothing, so they never differ.
    uint32_t types[4];
    texture.GetChannelTypes(types);
    const uint32_t n = std::min(4u, GetChannelCount(texture.GetPixelFormat()));
    for (uint32_t i = 0; i < n; ++i)
        if (types[i] != options.ChannelTypes[i])
            return true;
    return false;
}

// Encodes with the target's codec entry, found by the caller.
CResult EncodeWith(const SCodecFamily& family, const CZYNTexture& source, const STranscodeOptions& options,
                   CZYNTexture& result)
{
    const ZYNTexLibPixelFormat format = options.PixelFormat;
    CZYNTextureHeader header(source);
    header.Header.PixelFormat = format;
    if (header.GetDataSize() == 0)
        return FailInvalid("no texel data");
    if (!family.EncodeTexture && !family.EncodeImage)
        return FailUnsupported("encoder for pixel format " + std::to_string(format));
    const SPixelFormatDescriptor* row = FindPixelFormatDescriptor(format);
    // Encoders write every block of what they return, unless their family
    // says that they leave gaps, which must read as zero.
    result = family.EncoderLeavesGaps ? CZYNTexture(header) : CZYNTexture(header, CZYNTexture::SUninitialised{});
    const bool fullAlpha = family.EncoderReadsAlpha && row && !row->HasAlpha;
    if (family.EncodeTexture) {
        if (CResult encoded = family.EncodeTexture(source, result, options); !encoded.Ok())
            return CodecFailure(encoded, 0, result);
    } else if (CResult encoded = EncodeImages(family, source, options, fullAlpha, result); !encoded.Ok()) {
        return encoded;
    }
    // Most encoders keep the source's channel types; ETC and EAC record their own.
    if (row && row->Layouts.Stored.Type != ELayoutType::Keep)
        result.SetChannelType(LayoutChannelType(row->Layouts.Stored, source.GetChannelType()));
    return CResult::Success();
}

// Whether the options name a target the transcode can make from this texture.
// codec receives the entry that encodes the target, or null when the pixel
// encoder makes it.
CResult CheckTarget(const CZYNTexture& texture, const STranscodeOptions& options, const SCodecFamily*& codec)
{
    const ZYNTexLibPixelFormat target = options.PixelFormat;
    codec = nullptr;
    if (texture.GetDataSize() == 0 || texture.Data.size() < texture.GetDataSize())
        return FailInvalid("no texel data");
    if ((IsCompressedFormat(target) && target >= NumCompressedPFs) || options.ColourSpace >= eNumColourSpaces)
        return FailUnsupported("target pixel format or colour space");
    for (uint32_t type : options.ChannelTypes)
        if (type >= NumVarTypes)
            return FailUnsupported("target channel type");
    // A target without a data size (the Unsized formats) cannot hold the texture.
    CZYNTextureHeader targetHeader(texture);
    targetHeader.Header.PixelFormat = target;
    if (targetHeader.GetDataSize() == 0)
        return FailUnsupported("target without a data size");
    if (IsPixelEncoderFormat(target))
        return CResult::Success();
    codec = CodecFamilyOf(target);
    if (!codec || (!codec->EncodeImage && !codec->EncodeTexture))
        return FailUnsupported("encoder for pixel format " + std::to_string(target));
    if (codec->FlatOnly && texture.Header.Depth > 1)
        return RefuseVolume(target, texture.Header.Depth, "encode");
    return CResult::Success();
}

} // namespace

CResult DecompressTexture(const CZYNTexture& source, CZYNTexture& result)
{
    const ZYNTexLibPixelFormat format = source.GetPixelFormat();
    const SCodecFamily* family = CodecFamilyOf(format);
    if (!family)
        return FailUnsupported("codec for pixel format " + std::to_string(format));
    if (family->FlatOnly && source.Header.Depth > 1)
        return RefuseVolume(format, source.Header.Depth, "decode");
    CZYNTextureHeader header(source);
    uint32_t type = source.GetChannelType();
    header.Header.PixelFormat = GetDecompressedFormat(uint32_t(format), false, type, type);
    header.SetChannelType(type);
    const uint64_t size = header.GetDataSize();
    if (size == 0)
        return FailInvalid("no texel data");
    if (!family->DecodeTexture && !family->DecodeImage)
        return FailUnsupported("decoder for pixel format " + std::to_string(format));
    // Decoders write every texel of what they return; those that take whole
    // blocks only leave the texels of a partial block at the edges alone, and
    // those are zero.
    result = family->DecodesWholeBlocks ? CZYNTexture(header) : CZYNTexture(header, CZYNTexture::SUninitialised{});
    if (!family->DecodeTexture)
        return DecodeImages(*family, source, result);
    const CResult decoded = family->DecodeTexture(source, result);
    return decoded.Ok() ? decoded : CodecFailure(decoded, 0, result);
}

CResult CompressTexture(const CZYNTexture& source, const STranscodeOptions& options, CZYNTexture& result)
{
    const ZYNTexLibPixelFormat format = options.PixelFormat;
    const SCodecFamily* family = CodecFamilyOf(format);
    if (!family)
        return FailUnsupported("codec for pixel format " + std::to_string(format));
    if (family->FlatOnly && source.Header.Depth > 1)
        return RefuseVolume(format, source.Header.Depth, "encode");
    return EncodeWith(*family, source, options, result);
}

CResult TranscodeTexture(CZYNTexture& texture, const STranscodeOptions& options)
{
    return TranscodeProbed(texture, options, {});
}

CResult TranscodeProbed(CZYNTexture& texture, const STranscodeOptions& options, const std::vector<SValueProbe>& probes)
{
    const SCodecFamily* codec = nullptr;
    if (CResult target = CheckTarget(texture, options, codec); !target.Ok())
        return target;
    const bool targetIsCodec = codec != nullptr;

    // Every stage builds a new texture from the previous one; the caller's
    // texture is replaced only when all of them succeeded.
    const CZYNTexture* current = &texture;
    CZYNTexture work;
    const auto advance = [&](CZYNTexture& next) {
        work = std::move(next);
        current = &work;
    };

    if (!IsPixelEncoderFormat(texture.GetPixelFormat())) {
        CZYNTexture decoded;
        if (CResult result = DecompressTexture(*current, decoded); !result.Ok())
            return result;
        advance(decoded);
    }
    // The probes see the values once: in the conversion, or on their own
    // where the values are dithered first or not converted at all.
    const std::vector<SValueProbe> none;
    bool probed = probes.empty();
    const auto probeAlone = [&]() {
        if (!probed)
            ProbeValues(*current, probes, options.JobCount);
        probed = true;
    };
    const auto probesOnce = [&]() -> const std::vector<SValueProbe>& {
        const bool first = !probed;
        probed = true;
        return first ? probes : none;
    };
    if (options.Dither && GetEffectivePrecision(options.PixelFormat).NeedsDither() && FitsIn8Bits(*current)) {
        probeAlone();
        CZYNTexture dithered;
        if (!Dither(*current, options, dithered))
            return FailUnsupported("dither to the target");
        advance(dithered);
    }
    if (NeedsConversion(*current, options)) {
        if (current == &work) {
            if (CResult result = ConvertTexture(work, options, probesOnce()); !result.Ok())
                return result;
        } else if (!targetIsCodec) {
            // The last stage: it changes the texture only when it succeeds,
            // and may reuse the texture's own buffer.
            return ConvertTexture(texture, options, probesOnce());
        } else {
            CZYNTexture converted;
            if (CResult result = ConvertTextureInto(*current, options, converted, probesOnce()); !result.Ok())
                return result;
            advance(converted);
        }
    }
    probeAlone();
    if (targetIsCodec) {
        CZYNTexture encoded;
        if (CResult result = EncodeWith(*codec, *current, options, encoded); !result.Ok())
            return result;
        advance(encoded);
    }
    if (current != &texture) {
        work.SubTextures = std::move(texture.SubTextures);
        texture = std::move(work);
    }
    return CResult::Success();
}

CResult ProbeDecodedValues(const CZYNTexture& texture, const std::vector<SValueProbe>& probes, uint32_t jobs)
{
    const SCodecFamily* family = CodecFamilyOf(texture.GetPixelFormat());
    // ETC1S images share the codebooks of the whole texture.
    if (!family || family->Family == ZYNTexLibFormatFamily::BASISU) {
        CZYNTexture decoded;
        if (CResult result = DecompressTexture(texture, decoded); !result.Ok())
            return result;
        ProbeValues(decoded, probes, jobs);
        return CResult::Success();
    }
    // Each image is decoded on its own: the probes see every value once, and
    // only the largest image is ever held decoded.
    CZYNTextureHeader header(texture);
    header.Header.NumMIPMaps = header.Header.NumArrayMembers = header.Header.NumFaces = 1;
    CResult decoded = CResult::Success();
    texture.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        header.Header.Width = texture.GetWidth(level);
        header.Header.Height = texture.GetHeight(level);
        header.Header.Depth = texture.GetDepth(level);
        const uint8_t* image = texture.GetDataPtr(level, member, face, 0);
        const uint64_t bytes = header.GetDataSize();
        if (!image || bytes == 0 || bytes > uint64_t(texture.Data.data() + texture.Data.size() - image)) {
            decoded = FailInvalid("no texel data");
            return false;
        }
        CZYNTexture one(header, image);
        CZYNTexture values;
        if (decoded = DecompressTexture(one, values); !decoded.Ok())
            return false;
        ProbeValues(values, probes, jobs);
        return true;
    });
    return decoded;
}

namespace {

// Every channel of a channel list, by the types the header gives them, is of
// one of the wanted types and of a wanted width.
template <typename TypeTest, typename WidthTest>
bool EveryChannel(const CZYNTextureHeader& texture, TypeTest typeOk, WidthTest widthOk)
{
    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    const uint32_t count = GetChannelCount(format);
    if (IsCompressedFormat(format) || count == 0 || count > 4)
        return false;
    uint32_t types[4];
    texture.GetChannelTypes(types);
    for (uint32_t i = 0; i < count; ++i)
        if (!typeOk(types[i]) || !widthOk(ChannelWidthAt(format, i)))
            return false;
    return true;
}

bool Every16BitNormalised(const CZYNTextureHeader& texture)
{
    return EveryChannel(
        texture, [](uint32_t type) { return type == UnsignedShortNorm; }, [](uint32_t width) { return width == 16; });
}

bool EveryFloat(const CZYNTextureHeader& texture)
{
    return EveryChannel(
        texture, [](uint32_t type) { return IsFloatVariableType(type); },
        [](uint32_t width) { return width == 16 || width == 32; });
}

} // namespace

bool HoldsSRGBAsLinear(const CZYNTextureHeader& texture)
{
    return texture.GetColourSpace() == esRGB && (Every16BitNormalised(texture) || EveryFloat(texture));
}

CResult ConvertSRGBToLinear(CZYNTexture& texture, uint32_t jobs, SLinearValues& values)
{
    values = SLinearValues();
    if (!HoldsSRGBAsLinear(texture))
        return FailUnsupported("not an sRGB texture of 16-bit normalised or float channels");
    if (!Every16BitNormalised(texture)) {
        STranscodeOptions options;
        options.PixelFormat = texture.GetPixelFormat();
        texture.GetChannelTypes(options.ChannelTypes);
        options.ColourSpace = eLinearRGB;
        options.JobCount = jobs;
        return TranscodeTexture(texture, options, values.Clipped);
    }

    // One table maps every 16-bit code, the way the conversions map them;
    // the codes met are marked in the same pass for the weighing.
    const SChannelDescriptor field = MakeSlotDescriptor(LC_R, 0, UnsignedShortNorm, 16);
    const uint32_t mode = SelectTransferMode(esRGB, eLinearRGB);
    std::vector<uint16_t> table(size_t(1) << 16);
    for (uint32_t v = 0; v < table.size(); ++v)
        table[v] = uint16_t(EncodeField(field, TransferValue(DecodeField(field, v), mode)));

    const ZYNTexLibPixelFormat format = texture.GetPixelFormat();
    const uint32_t count = GetChannelCount(format);
    bool converts[4] = {};
    for (uint32_t i = 0; i < count; ++i)
        converts[i] = CarriesColourTransfer(GetLayoutChannel(i, format).Channel);
    std::vector<uint64_t> met(table.size() / 64, 0);
    const size_t texelBytes = size_t(count) * 2;
    uint8_t* data = texture.Data.data();
    const size_t texels = texture.Data.size() / texelBytes;
    for (size_t t = 0; t < texels; ++t) {
        uint8_t* texel = data + t * texelBytes;
        for (uint32_t i = 0; i < count; ++i) {
            if (!converts[i])
                continue;
            uint16_t v;
            std::memcpy(&v, texel + i * 2, 2);
            met[v >> 6] |= uint64_t(1) << (v & 63);
            std::memcpy(texel + i * 2, &table[v], 2);
        }
    }
    texture.SetColourSpace(eLinearRGB);

    // The table rises with the code, so codes that share a linear code are
    // neighbours among the codes met.
    int32_t last = -1;
    for (uint32_t v = 0; v < table.size(); ++v) {
        if (!(met[v >> 6] >> (v & 63) & 1))
            continue;
        ++values.Distinct;
        if (int32_t(table[v]) != last)
            ++values.Kept;
        last = table[v];
    }
    return CResult::Success();
}

} // namespace zyntexture
