// The chunks of a single-part OpenEXR file, weighed before the OpenEXR
// library reads them: the offset table (rebuilt from the chunks themselves
// where its entries cannot be used) and every chunk the data window needs,
// holding its lines or tile and the bytes of their texels.
#pragma once

#include "ZYNTexLib/Result.h"

#include <ImfCompression.h>
#include <ImfHeader.h>

#include <cstdint>
#include <span>

namespace zyntexture {

// Scan lines in one chunk of a scanline file, by compression.
uint64_t EXRLinesPerChunk(Imf::Compression compression);

// What the checks need besides the header.
struct SEXRChunkLayout {
    uint64_t TableStart = 0; // where the header ends and the offset table starts
    bool Tiled = false;      // ripmap files are refused before the checks
    uint64_t TexelBytes = 0; // of every channel, each sampled at every texel
};

// Checks, before the library sets up anything by the header's sizes, that
// `file` holds every chunk the data window needs: the offset table has an
// entry for each, and every entry points past the table to a chunk that lies
// inside the file and holds the lines or tile the entry stands for, so that
// the chunks cover the whole window once. A table with an entry that cannot
// be used (zero, as a writer that stopped before filling the table leaves it,
// negative, or pointing into the header or at or past the file's end) is
// rebuilt first by walking the chunks from the end of the table, as the
// library does, and written back into `file`, so that the library reads the
// table checked here. The result names the first chunk missing or out of
// place.
CResult CheckEXRChunks(std::span<unsigned char> file, const Imf::Header& header, const SEXRChunkLayout& layout);

// Checks that each chunk (found by CheckEXRChunks) gives the library every
// byte of its texels, so that none comes from a buffer the library's decoder
// did not fill: data of at least the texels' size, which the library reads
// as it is; else compressed data of at least the fewest bytes any coding of
// the texels takes in its compression, that decodes to all of them (RLE,
// ZIP and the parts of DWA data whose sizes the library takes on trust are
// decoded or weighed here; PIZ, PXR24 and B44 decode all or refuse in their
// own words). It decodes what the library is about to decode, so it runs
// once the data window is known to be within the decoded-size limit. The
// result names the first short chunk.
CResult CheckEXRChunkBytes(std::span<const unsigned char> file, const Imf::Header& header,
                           const SEXRChunkLayout& layout);

} // namespace zyntexture
