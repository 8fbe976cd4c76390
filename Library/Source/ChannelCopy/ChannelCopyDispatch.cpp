#include "ChannelCopyDispatch.h"

#include "ChannelCopyKernel.h"

namespace zyntexture {

template <typename Src>
bool DispatchCopyChannelKernel(uint32_t destinationVariableType, uint32_t destinationChannelCount,
                               const typename Src::Element* sourceData, void* destinationData, uint32_t width,
                               uint32_t height, uint32_t depth, const ZYNTexLibChannelName* destinationChannel,
                               const ZYNTexLibChannelName* sourceChannel, const int32_t* sourceChannelIndices,
                               const int32_t* destinationChannelIndices)
{
    bool copied = false;
    const bool dispatched =
        DispatchTexelVariant(destinationVariableType, destinationChannelCount, [&](auto destinationVariant) {
            using Dst = decltype(destinationVariant);
            copied = CopyChannelKernel<Src, Dst>(sourceData, static_cast<typename Dst::Element*>(destinationData),
                                                 width, height, depth, destinationChannel, sourceChannel,
                                                 sourceChannelIndices, destinationChannelIndices);
        });
    return dispatched && copied;
}

// The 28 dispatchers, one per source variant; each holds its 28 kernel instances.
#define ZYN_INSTANTIATE_COPY_DISPATCH(Src)                                                                         \
    template bool DispatchCopyChannelKernel<Src>(uint32_t, uint32_t, const Src::Element*, void*, uint32_t, uint32_t, \
                                                 uint32_t, const ZYNTexLibChannelName*, const ZYNTexLibChannelName*, \
                                                 const int32_t*, const int32_t*);
ZYN_INSTANTIATE_COPY_DISPATCH(u8x1) ZYN_INSTANTIATE_COPY_DISPATCH(u8x2) ZYN_INSTANTIATE_COPY_DISPATCH(u8x3) ZYN_INSTANTIATE_COPY_DISPATCH(u8x4)
ZYN_INSTANTIATE_COPY_DISPATCH(s8x1) ZYN_INSTANTIATE_COPY_DISPATCH(s8x2) ZYN_INSTANTIATE_COPY_DISPATCH(s8x3) ZYN_INSTANTIATE_COPY_DISPATCH(s8x4)
ZYN_INSTANTIATE_COPY_DISPATCH(u16x1) ZYN_INSTANTIATE_COPY_DISPATCH(u16x2) ZYN_INSTANTIATE_COPY_DISPATCH(u16x3) ZYN_INSTANTIATE_COPY_DISPATCH(u16x4)
ZYN_INSTANTIATE_COPY_DISPATCH(s16x1) ZYN_INSTANTIATE_COPY_DISPATCH(s16x2) ZYN_INSTANTIATE_COPY_DISPATCH(s16x3) ZYN_INSTANTIATE_COPY_DISPATCH(s16x4)
ZYN_INSTANTIATE_COPY_DISPATCH(u32x1) ZYN_INSTANTIATE_COPY_DISPATCH(u32x2) ZYN_INSTANTIATE_COPY_DISPATCH(u32x3) ZYN_INSTANTIATE_COPY_DISPATCH(u32x4)
ZYN_INSTANTIATE_COPY_DISPATCH(s32x1) ZYN_INSTANTIATE_COPY_DISPATCH(s32x2) ZYN_INSTANTIATE_COPY_DISPATCH(s32x3) ZYN_INSTANTIATE_COPY_DISPATCH(s32x4)
ZYN_INSTANTIATE_COPY_DISPATCH(f32x1) ZYN_INSTANTIATE_COPY_DISPATCH(f32x2) ZYN_INSTANTIATE_COPY_DISPATCH(f32x3) ZYN_INSTANTIATE_COPY_DISPATCH(f32x4)
#undef ZYN_INSTANTIATE_COPY_DISPATCH

} // namespace zyntexture
