/*
 * Runs the channel copy of one image in rows of up to kRowTexels texels. Each row's named source
 * channel is read as normalised doubles through the source's texel variant. The row is weighed
 * against the held type's range when clipping is counted, then written through the destination's
 * texel variant. Weighing alone reads the same rows and writes nothing.
 */
#include "ChannelCopyDispatch.h"

#include "ChannelCopyKernel.h"
#include "Codecs/ValueRange.h"

#include <algorithm>

namespace zyntexture {

namespace {

// The row length bounds the stack buffer of doubles. E.g. 2500 texels run as rows of 1024, 1024
// and 452.
constexpr size_t kRowTexels = 1024;

bool HasVariant(const SChannelLayout& image)
{
    // A lambda that does nothing only tests whether the variable type and channel count name a
    // texel variant.
    return DispatchTexelVariant(image.variableType, image.channels, [](auto) {});
}

// Only float values lie beyond an integer channel's ends, 0 (or -1) and 1.
bool MayClip(const SChannelLayout& source, uint32_t heldType)
{
    return IsFloatVariableType(source.variableType) && !IsFloatVariableType(heldType);
}

SValueRule HeldRule(uint32_t heldType)
{
    // One range suffices because each row holds a single channel: -1 to 1 for a signed held type,
    // 0 to 1 otherwise.
    SValueRule rule;
    rule.Channels = 1;
    rule.Ranges[0] = IsSignedVariableType(heldType) ? kSignedUnitRange : kUnitRange;
    return rule;
}

// Reads the named channel of count texels from first into values.
void ReadRow(const void* sourceData, const SChannelLayout& source, uint32_t name, uint64_t first, size_t count,
             double* values)
{
    DispatchTexelVariant(source.variableType, source.channels, [&](auto variant) {
        using Src = decltype(variant);
        // The offset counts elements, so texel first starts first x Channels elements in.
        const auto* texel = static_cast<const typename Src::Element*>(sourceData) + first * Src::Channels;
        channelcopy::ReadNamedChannel<Src>(texel, count, name, source.map, values);
    });
}

} // namespace

bool CopyImageChannel(const void* sourceData, const SChannelLayout& source, uint32_t sourceName,
                      void* destinationData, const SChannelLayout& destination, uint32_t destinationName,
                      uint64_t texels, SClippedValues* clipped, uint32_t heldType)
{
    if (!sourceData || !destinationData || !source.map || !destination.map || !HasVariant(source) ||
        !HasVariant(destination))
        return false;
    // Names outside the channel names read nothing and so write 0.
    const uint32_t from = sourceName < eNumChannelNames ? sourceName : uint32_t(eNoChannel);
    double values[kRowTexels];
    // Weighing is skipped unless clipped values are collected and a float source meets a non-float
    // held type.
    const bool weigh = clipped && MayClip(source, heldType);
    const SValueRule rule = HeldRule(heldType);
    for (uint64_t first = 0; first < texels; first += kRowTexels) {
        const size_t count = size_t(std::min<uint64_t>(kRowTexels, texels - first));
        ReadRow(sourceData, source, from, first, count, values);
        if (weigh)
            rule.Weigh(values, count, *clipped);
        DispatchTexelVariant(destination.variableType, destination.channels, [&](auto variant) {
            using Dst = decltype(variant);
            auto* texel = static_cast<typename Dst::Element*>(destinationData) + first * Dst::Channels;
            channelcopy::WriteNamedChannel<Dst>(texel, count, destinationName, destination.map, values);
        });
    }
    return true;
}

bool WeighImageChannel(const void* sourceData, const SChannelLayout& source, uint32_t sourceName, uint64_t texels,
                       uint32_t heldType, SClippedValues& clipped)
{
    if (!sourceData || !source.map || !HasVariant(source))
        return false;
    // With no float-to-integer narrowing nothing can clip, so the image is accepted unread.
    if (!MayClip(source, heldType))
        return true;
    const uint32_t from = sourceName < eNumChannelNames ? sourceName : uint32_t(eNoChannel);
    const SValueRule rule = HeldRule(heldType);
    double values[kRowTexels];
    for (uint64_t first = 0; first < texels; first += kRowTexels) {
        const size_t count = size_t(std::min<uint64_t>(kRowTexels, texels - first));
        ReadRow(sourceData, source, from, first, count, values);
        rule.Weigh(values, count, clipped);
    }
    return true;
}

} // namespace zyntexture
