/*
 * Small helpers shared by the format readers and writers: exact reads from C files, measuring what
 * remains of a file, hex codes for messages, and checks on a texture's shape (one row, one face or
 * a square cube) before it is written or after it is read.
 */
#include "FileFormats/FileIO.h"

namespace zyntexture {

bool ReadExact(FILE* file, void* out, uint64_t size)
{
    if (size == 0)
        return true;
    // Refuses a size that size_t cannot hold, so the cast below never cuts it short.
    if (!file || !out || size > SIZE_MAX)
        return false;
    return std::fread(out, 1, size_t(size), file) == size;
}

std::string HexCode(uint64_t value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    // Each low nibble is inserted at the front, so 255 gives "F", then "FF", and "0xFF". The
    // do-while gives 0 the text "0x0".
    do {
        digits.insert(digits.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + digits;
}

uint64_t BytesLeftInFile(FILE* file)
{
    if (!file)
        return 0;
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0 || end < here)
        return 0;
    return uint64_t(end - here);
}

bool IsOneDimensionalTexture(const CZYNTextureHeader& texture)
{
    uint32_t bx = 1, by = 1, bz = 1;
    // A block height above 1 rules out a single row of texels.
    GetBlockDimensions(texture.GetPixelFormat(), bx, by, bz);
    return texture.GetHeight(0) <= 1 && texture.GetDepth(0) <= 1 && texture.GetNumFaces() <= 1 && by == 1;
}

bool HasOneFaceOrASquareCube(const CZYNTextureHeader& texture)
{
    const uint32_t faces = texture.GetNumFaces();
    return faces == 1 ||
           (faces == 6 && texture.GetWidth(0) == texture.GetHeight(0) && texture.GetDepth(0) == 1);
}

std::string DescribeCubeFacesNotSquare(const CZYNTextureHeader& texture)
{
    const uint32_t depth = texture.GetDepth(0);
    // Depth appears only above 1: 8 x 8 x 2, but 8 x 4 for flat faces.
    return "cube faces that are not square and flat (these are " + std::to_string(texture.GetWidth(0)) + " x " +
           std::to_string(texture.GetHeight(0)) + (depth > 1 ? " x " + std::to_string(depth) : "") + ")";
}

CResult CheckKTXFaceCount(uint32_t faceCount, const char* version)
{
    if (faceCount == 1 || faceCount == 6)
        return CResult::Success();
    return FailInvalid("face count " + std::to_string(faceCount) + ": a " + version +
                       " file holds 1 face, or 6 for a cube map");
}

} // namespace zyntexture
