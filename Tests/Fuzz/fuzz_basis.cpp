// .basis reader on arbitrary bytes: it must refuse or read, never crash, read
// out of bounds or allocate more than the input can justify. What it reads
// must decode or be refused cleanly, and write out again.
#include "Codecs/CodecDispatch.h"
#include "FileFormats/BASISFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyntexture;
    CZYNTexture texture;
    if (!LoadBasisFromMemory(texture, data, size).Ok())
        return 0;
    if (texture.Data.size() != texture.GetDataSize())
        __builtin_trap();
    // Decoding is tested on textures of a few megapixels at most, so that
    // each input stays quick.
    if (uint64_t(texture.Header.Width) * texture.Header.Height * texture.GetNumArrayMembers() *
            texture.GetNumFaces() > (uint64_t(1) << 22))
        return 0;
    CZYNTexture decoded;
    if (DecompressTexture(texture, decoded).Ok() && decoded.Data.size() != decoded.GetDataSize())
        __builtin_trap();
    std::ostringstream basis(std::ios::binary), ktx2(std::ios::binary);
    (void)texture.WriteBASISFile(basis);
    (void)texture.WriteKTX2File(ktx2);
    return 0;
}
