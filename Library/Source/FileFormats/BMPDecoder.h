// BMP files of colour indices (1, 4 or 8 bits a pixel), where stb_image's
// decoder, which reads every other BMP, cannot be trusted. It counts an OS/2
// file's colour table (12-byte header, 3-byte entries) as if the header were
// 24 bytes long: it leaves the last four entries out, and a table of two
// (1 bit) it counts as none and then reads the pixels from 6 bytes too far
// on. Such a file is decoded here from its own indices and table. And it
// colours indices from a palette of 256 entries on its stack, of which it
// fills only those it counts between the header and the pixels, so that a
// pixel whose index lies past them takes whatever the stack held: the
// indices of the files it decodes are checked here.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/Texture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zyntexture {

struct SBMPImage {
    static constexpr uint32_t Channels = 3;
    static constexpr uint32_t SampleBytes = 1;
    uint32_t Width = 0, Height = 0;
};

// Whether the BMP held in the size bytes of file from position start is an
// OS/2 file of colour indices, which DecodeOS2BMP reads.
[[nodiscard]] bool IsOS2IndexedBMP(FILE* file, off_t start, uint64_t size);

// Decodes such a file into out (resized to the image; RGB, rows top to
// bottom), colouring each pixel from the file's table. The caller has weighed
// the size its header declares against the file. An index past the entries
// the file holds is refused, as are rows or a table cut short. Failure says
// why; out's contents are then undefined.
[[nodiscard]] CResult DecodeOS2BMP(FILE* file, off_t start, uint64_t size, CTextureBuffer& out, SBMPImage& image);

// For a BMP that stb_image decoded to width x height: success when each
// colour index names an entry of the table, as far as the file holds and its
// header declares entries (and for a file of no indices); otherwise the
// first index past them, or rows cut short.
[[nodiscard]] CResult CheckBMPIndices(FILE* file, off_t start, uint64_t size, uint32_t width, uint32_t height);

// The name of a well-formed BMP variant that no decoder reads (run-length
// encoded indices), from the file's first bytes; empty for any other file.
std::string UnsupportedBMPVariant(const std::vector<uint8_t>& head);

} // namespace zyntexture
