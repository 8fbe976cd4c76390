#include "ChannelCopyDispatch.h"

#include "ChannelCopyKernel.h"
#include "Codecs/ValueRange.h"

#include <algorithm>

namespace zyntexture {

namespace {

constexpr size_t kRowTexels = 1024;

bool HasVariant(const SChannelLayout& image)
{
    return DispatchTexelVariant(image.variableType, image.channels, [](auto) {});
}

} // namespace

bool CopyImageChannel(const void* sourceData, const SChannelLayout& source, uint32_t sourceName,
                      void* destinationData, const SChannelLayout& destination, uint32_t destinationName,
                      uint64_t texels, SClippedValues* clipped)
{
    if (!sourceData || !destinationData || !source.map || !destination.map || !HasVariant(source) ||
        !HasVariant(destination))
        return false;
    // Names outside the channel names read nothing and so write 0.
    const uint32_t from = sourceName < eNumChannelNames ? sourceName : uint32_t(eNoChannel);
    double values[kRowTexels];
    // Only float values lie beyond an integer channel's ends.
    const bool weigh = clipped && IsFloatVariableType(source.variableType) &&
                       !IsFloatVariableType(destination.variableType);
    // An integer channel holds 0 (or -1) to 1.
    SValueRule rule;
    rule.Channels = 1;
    rule.Ranges[0] = IsSignedVariableType(destination.variableType) ? kSignedUnitRange : kUnitRange;
    for (uint64_t first = 0; first < texels; first += kRowTexels) {
        const size_t count = size_t(std::min<uint64_t>(kRowTexels, texels - first));
        DispatchTexelVariant(source.variableType, source.channels, [&](auto variant) {
            using Src = decltype(variant);
            const auto* texel = static_cast<const typename Src::Element*>(sourceData) + first * Src::Channels;
            channelcopy::ReadNamedChannel<Src>(texel, count, from, source.map, values);
        });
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

} // namespace zyntexture
