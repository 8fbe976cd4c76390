/*
 * Copies or weighs one named channel of whole textures. Each entry first derives every texture's
 * channel count and index map, then checks that the two textures share their level-0 sides and
 * their member, MIP and face counts, and that every image lies inside its data. Only then does it
 * walk the images member-major, passing each one to CopyImageChannel or WeighImageChannel. The
 * pointer overload counts no clipping and passes held type 0. The others add clipped values, with
 * the held type taken from the destination's channel type unless the caller gives one.
 */
#include "ZYNTexLib/ChannelCopy.h"

#include "ChannelCopyDispatch.h"
#include "ChannelCopyKernel.h"
#include "Core/CheckedMath.h"
#include "ImageOps/TexelVariant.h"

namespace zyntexture {
namespace {

// What the copy needs of one texture's format, derived once per call.
struct SChannelFormat {
    // Positions is indexed by channel name; an entry not below Channels marks a name the format
    // lacks, as the kernels test it.
    uint32_t Channels = 0;
    int32_t Positions[eNumChannelNames] = {};
};

// False for an enumerated format or a channel not as wide as the channel type.
bool DescribeChannels(const CZYNTexture& texture, SChannelFormat& layout)
{
    if (!PassesImageOperationPrecheck(texture))
        return false;
    layout.Channels = GetChannelCount(texture.GetPixelFormat());
    return GetChannelIndexMap(texture.GetPixelFormat(), layout.Positions);
}

// Only level-0 sides are compared, so CopyChannel can use the destination's per-level texel count
// for the source image as well.
bool SameShape(const CZYNTexture& a, const CZYNTexture& b)
{
    return a.GetWidth(0) == b.GetWidth(0) && a.GetHeight(0) == b.GetHeight(0) && a.GetDepth(0) == b.GetDepth(0) &&
           a.GetNumArrayMembers() == b.GetNumArrayMembers() && a.GetNumMIPMaps() == b.GetNumMIPMaps() &&
           a.GetNumFaces() == b.GetNumFaces();
}

// True when every image of the texture, as the kernels walk it (texel count x
// channels x element size from its start), lies inside the data. Checked before
// anything is written, so that a texture whose data is shorter than its header
// says is refused whole rather than overrun or half copied.
bool ImagesFitData(const CZYNTexture& texture, uint32_t channels)
{
    // Element size in bytes, e.g. 2 for a 16-bit channel type.
    const uint64_t elementBytes = GetVariableTypeBitWidth(texture.GetChannelType()) / 8u;
    return texture.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        // The checked sum turns an overflowing end into a failed Get, refusing the image. E.g. a 4
        // x 4 x 1 level of 4 one-byte channels at offset 0 ends at 64, so it needs at least 64
        // bytes of data.
        const CheckedU64 end = CheckedU64(texture.GetDataOffset(level, member, face, 0)) +
                               CheckedU64(texture.GetWidth(level)) * texture.GetHeight(level) *
                                   texture.GetDepth(level) * channels * elementBytes;
        uint64_t bytes = 0;
        // An empty data vector is refused even when an image would take 0 bytes.
        return !texture.Data.empty() && end.Get(bytes) && bytes <= texture.Data.size();
    });
}

bool CopyChannel(CZYNTexture& destination, const CZYNTexture& source, const ZYNTexLibChannelName* destinationChannel,
                 const ZYNTexLibChannelName* sourceChannel, SClippedValues* clipped, uint32_t heldType);

} // namespace

bool CopyTextureChannel(CZYNTexture& destination, const CZYNTexture& source, int /*unused*/,
                        const ZYNTexLibChannelName* destinationChannel, const ZYNTexLibChannelName* sourceChannel)
{
    // The int argument is ignored, and nothing is weighed for clipping.
    return CopyChannel(destination, source, destinationChannel, sourceChannel, nullptr, 0);
}

bool CopyTextureChannel(CZYNTexture& destination, const CZYNTexture& source,
                        ZYNTexLibChannelName destinationChannel, ZYNTexLibChannelName sourceChannel,
                        SClippedValues& clipped)
{
    // Clipping is weighed against the destination's own channel type.
    return CopyChannel(destination, source, &destinationChannel, &sourceChannel, &clipped,
                       destination.GetChannelType());
}

bool CopyTextureChannel(CZYNTexture& destination, const CZYNTexture& source,
                        ZYNTexLibChannelName destinationChannel, ZYNTexLibChannelName sourceChannel,
                        uint32_t heldType, SClippedValues& clipped)
{
    return CopyChannel(destination, source, &destinationChannel, &sourceChannel, &clipped, heldType);
}

bool WeighTextureChannel(const CZYNTexture& source, ZYNTexLibChannelName sourceChannel, uint32_t heldType,
                         SClippedValues& clipped)
{
    SChannelFormat from;
    if (sourceChannel >= eNumChannelNames || !DescribeChannels(source, from) ||
        !ImagesFitData(source, from.Channels))
        return false;
    const SChannelLayout layout{source.GetChannelType(), from.Channels, from.Positions};
    SClippedValues found;
    const uint64_t texels = uint64_t(source.GetWidth(0)) * source.GetHeight(0) * source.GetDepth(0);
    // Levels above 0 return true without being read, so only the base image of every member and
    // face is weighed, using the level-0 texel count computed once above.
    const auto weigh = [&](uint32_t level, uint32_t member, uint32_t face) {
        return level != 0 ||
               WeighImageChannel(source.GetDataPtr(0, member, face, 0), layout, sourceChannel, texels, heldType, found);
    };
    const bool read = source.ForEachImage(EImageOrder::MemberMajor, weigh);
    // Counts gather in found and reach clipped only when every image was read, so a failure leaves
    // the caller's counts as they were.
    if (read)
        AddClippedValues(clipped, found);
    return read;
}

namespace {

bool CopyChannel(CZYNTexture& destination, const CZYNTexture& source, const ZYNTexLibChannelName* destinationChannel,
                 const ZYNTexLibChannelName* sourceChannel, SClippedValues* clipped, uint32_t heldType)
{
    // The source name indexes the kernel's value slots.
    if (!destinationChannel || !sourceChannel || *sourceChannel >= eNumChannelNames)
        return false;
    SChannelFormat to, from;
    if (!DescribeChannels(destination, to) || !DescribeChannels(source, from) || !SameShape(destination, source))
        return false;
    // Both textures are checked in full before the first image is written.
    if (!ImagesFitData(destination, to.Channels) || !ImagesFitData(source, from.Channels))
        return false;
    const SChannelLayout sourceLayout{source.GetChannelType(), from.Channels, from.Positions};
    const SChannelLayout destinationLayout{destination.GetChannelType(), to.Channels, to.Positions};
    // The result is ForEachImage's, so a refusal from CopyImageChannel on an image fails the whole
    // call.
    return destination.ForEachImage(EImageOrder::MemberMajor, [&](uint32_t level, uint32_t member, uint32_t face) {
        const uint64_t texels =
            uint64_t(destination.GetWidth(level)) * destination.GetHeight(level) * destination.GetDepth(level);
        return CopyImageChannel(source.GetDataPtr(level, member, face, 0), sourceLayout, *sourceChannel,
                                destination.GetDataPtr(level, member, face, 0), destinationLayout,
                                *destinationChannel, texels, clipped, heldType);
    });
}

} // namespace

// True when the format has an index map and the kernel would read texels for the name rather than
// give every texel 0 (or NaN). This depends only on the format and the name, so it can be asked
// before any copy.
bool CopyReadsChannel(ZYNTexLibPixelFormat format, ZYNTexLibChannelName name)
{
    int32_t map[eNumChannelNames];
    return GetChannelIndexMap(format, map) && channelcopy::ReadsValue(name, map, GetChannelCount(format));
}

} // namespace zyntexture
