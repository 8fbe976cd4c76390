// .basis reader on arbitrary bytes: it must refuse or read, never crash, read
// out of bounds or allocate more than the input can justify. What it reads
// must decode or be refused cleanly, and write out again.
//
// The header and data checksums would stop almost every mutation before the
// slices, so the mutator stamps both CRC-16s of what it made: mutated files
// reach the slice checks, and the library still checks the sums. One
// mutation in sixteen keeps its stale sums, so their refusal stays covered.
#include "Codecs/Basis/BasisCRC16.h"
#include "Codecs/Basis/BasisContainer.h"
#include "Codecs/CodecDispatch.h"
#include "FileFormats/BASISFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

void StampChecksums(uint8_t* data, size_t size)
{
    using namespace zyntexture::basis;
    if (size <= kBasisHeaderBytes)
        return;
    SBasisHeader header = ParseBasisHeader(data);
    // A data size beyond the file is refused before any sum is read.
    if (header.DataSize <= size - kBasisHeaderBytes)
        header.DataCRC = BasisCRC16(data + kBasisHeaderBytes, header.DataSize);
    StoreBasisHeader(header, data);
    // The header's sum covers the data's sum, so it comes last.
    header.HeaderCRC = BasisCRC16(data + 8, kBasisHeaderBytes - 8);
    StoreBasisHeader(header, data);
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 16 != 0)
        StampChecksums(data, size);
    return size;
}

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
