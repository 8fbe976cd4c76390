#include "Codecs/CodecDispatch.h"

namespace zyntexture {
namespace {

using F = ZYNTexLibFormatFamily;

// The codecs land family by family; until then their entries stay null.
const SCodecFamily kFamilies[] = {
    {F::ZYNTC, nullptr, nullptr, nullptr, nullptr, true},
    {F::ZYNTCHDR, nullptr, nullptr, nullptr, nullptr, false},
    {F::ETC, nullptr, nullptr, nullptr, nullptr, false},
    {F::EAC, nullptr, nullptr, nullptr, nullptr, false},
    {F::BC, nullptr, nullptr, nullptr, nullptr, false},
    {F::ASTC, nullptr, nullptr, nullptr, nullptr, false},
    {F::BASISU, nullptr, nullptr, nullptr, nullptr, false},
};

} // namespace

const SCodecFamily* FindCodecFamily(uint32_t id)
{
    const ZYNTexLibFormatFamily family = GetFormatFamily(id);
    for (const SCodecFamily& f : kFamilies)
        if (f.Family == family)
            return &f;
    return nullptr;
}

} // namespace zyntexture
