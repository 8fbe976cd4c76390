/*
 * Splits the key/value area of KTX files into entries, applies the keys it recognises to a texture
 * header, and writes pairs back out. Reading runs ParseKTXKeyValues and then ApplyKTXKeyValues.
 * The second looks up the first entry of each known key and passes it to a small applier.
 * Orientation strings come in a labelled form or a positional form, and both map letters to flags
 * through the shared AxisFlag table. Writing builds complete pairs, each with its size field and
 * padding.
 */
#include "FileFormats/KTXKeyValues.h"

#include "Core/ByteOrder.h"
#include "FileFormats/FileIO.h"
#include "FormatCodes/GLFormats.h"

#include <algorithm>
#include <cstring>

namespace zyntexture {

const char* const kKTXWriterName = "ZYNTexLib v5.3.0 (zyntexlib)";

namespace {

// Linear search that returns the first entry with exactly this key, so a later duplicate is never
// seen; null when the key is absent.
const SKTXKeyValue* FindEntry(const std::vector<SKTXKeyValue>& entries, const char* key)
{
    for (const SKTXKeyValue& e : entries)
        if (e.Key == key)
            return &e;
    return nullptr;
}

// The value as text: up to its first NUL, or all of it when it has none.
std::string ValueText(const SKTXKeyValue& entry)
{
    const auto end = std::find(entry.Value.begin(), entry.Value.end(), uint8_t(0));
    return std::string(entry.Value.begin(), end);
}

void ApplyCubeMapIncomplete(CZYNTextureHeader& header, const SKTXKeyValue& entry)
{
    if (entry.Value.empty() || entry.Value[0] == 0)
        return;
    // Bit n of the first value byte selects face letter n: a flag byte of 0x05 sets bits 0 and 2
    // and gives "XY". A byte with only bits 6 and 7 set yields no letters, so no block is added.
    static const char kFaceLetters[] = "XxYyZz";
    MetaDataBlock block;
    block.FourCC = kZYNMagic;
    block.Key = ZYNTexLibMetaDataKey::CubeMapOrder;
    for (int bit = 0; bit < 6; ++bit)
        if (entry.Value[0] & (1u << bit))
            block.Data.push_back(uint8_t(kFaceLetters[bit]));
    block.DataSize = uint32_t(block.Data.size());
    if (block.DataSize != 0)
        header.AddMetaData(block);
}

void SetFormat(CZYNTextureHeader& header, uint64_t format, uint32_t channelType, uint32_t colourSpace)
{
    header.Header.PixelFormat = format;
    header.SetChannelType(channelType);
    header.Header.ColourSpace = colourSpace;
}

void ApplyGLFormat(CZYNTextureHeader& header, const SKTXKeyValue& entry)
{
    // The value must hold three u32 fields; a shorter value, or a GL triple with no match, leaves
    // the format as it was.
    if (entry.Value.size() < 12)
        return;
    uint64_t format = 0;
    uint32_t channelType = 0, colourSpace = 0;
    if (PixelFormatFromGL(format, channelType, colourSpace, LoadU32(entry.Value.data()),
                          LoadU32(entry.Value.data() + 4), LoadU32(entry.Value.data() + 8)))
        SetFormat(header, format, channelType, colourSpace);
}

void ApplyDXGIFormat(CZYNTextureHeader& header, const SKTXKeyValue& entry, KTXDXGIResolver dxgi)
{
    if (!dxgi || entry.Value.size() < 4)
        return;
    uint64_t format = 0;
    uint32_t channelType = 0, colourSpace = 0;
    if (dxgi(format, channelType, colourSpace, LoadU32(entry.Value.data())))
        SetFormat(header, format, channelType, colourSpace);
}

// One axis letter: its flag when it names the non-default direction, 0 when it
// names the default, -1 when it is not a letter of that axis.
int AxisFlag(int axis, char letter)
{
    static const char kDefault[3] = {'r', 'd', 'i'};
    static const char kOther[3] = {'l', 'u', 'o'};
    // Axis 0 'l' gives 1, axis 1 'u' gives 2 and axis 2 'o' gives 4; 'r', 'd' and 'i' give 0 on
    // their own axis.
    if (letter == kOther[axis])
        return 1 << axis;
    return letter == kDefault[axis] ? 0 : -1;
}

uint32_t ParseLabelledOrientation(const std::string& value)
{
    uint32_t flags = 0;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        std::string token = value.substr(start, end - start);
        token.erase(std::remove(token.begin(), token.end(), ' '), token.end());
        // Spaces are stripped, and a token counts only as "<axis>=<letter>" with axis S, T or R,
        // case-sensitive. "S=l, T=u" gives flags 1|2 = 3, and "Q=l" is skipped. Flags are only
        // ever added, so a repeated axis cannot clear one.
        const size_t axisIndex = token.size() == 3 && token[1] == '=' ? std::string("STR").find(token[0])
                                                                      : std::string::npos;
        if (axisIndex != std::string::npos) {
            const int flag = AxisFlag(int(axisIndex), token[2]);
            if (flag > 0)
                flags |= uint32_t(flag);
        }
        start = end + 1;
    }
    return flags;
}

uint32_t ParsePositionalOrientation(const std::string& value)
{
    uint32_t flags = 0;
    // Characters 0 to 2 stand for S, T and R, and any further characters are ignored. "lu" gives
    // 3, and the missing z axis stays in.
    for (size_t axis = 0; axis < 3 && axis < value.size(); ++axis) {
        const int flag = AxisFlag(int(axis), value[axis]);
        if (flag > 0)
            flags |= uint32_t(flag);
    }
    return flags;
}

} // namespace

bool ParseKTXKeyValues(const uint8_t* data, size_t size, std::vector<SKTXKeyValue>& entries)
{
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 4)
            return false;
        // Example: a size field of 5 followed by "ab\0xy" gives key "ab" and value "xy", then 3
        // padding bytes, so the next pair starts 12 bytes later.
        const uint32_t pairSize = LoadU32(data + pos);
        pos += 4;
        // Comparing against the bytes remaining, instead of computing pos + pairSize, keeps the
        // check from wrapping.
        if (pairSize > size - pos)
            return false;
        const uint8_t* pair = data + pos;
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(pair, 0, pairSize));
        // A zero-size pair yields no entry. The value is everything after the first NUL to the
        // pair's end, and it may be empty.
        if (pairSize != 0 && !nul)
            return false;
        if (pairSize != 0) {
            SKTXKeyValue entry;
            entry.Key.assign(reinterpret_cast<const char*>(pair), size_t(nul - pair));
            entry.Value.assign(nul + 1, pair + pairSize);
            entries.push_back(std::move(entry));
        }
        // The last pair's padding may be missing; the loop ends either way.
        pos += std::min<size_t>(pairSize + PaddingTo4(pairSize), size - pos);
    }
    return true;
}

uint32_t ParseKTXOrientationValue(const std::string& value)
{
    // Any '=' selects the labelled form.
    return value.find('=') != std::string::npos ? ParseLabelledOrientation(value)
                                                : ParsePositionalOrientation(value);
}

void ApplyKTXKeyValues(CZYNTextureHeader& header, const std::vector<SKTXKeyValue>& entries,
                       KTXDXGIResolver dxgi)
{
    const SKTXKeyValue* orientation = FindEntry(entries, "KTXorientation");
    // This is set even when the key is absent, which gives flags 0 (right, down, in).
    header.SetOrientation(orientation ? ParseKTXOrientationValue(ValueText(*orientation)) : 0);
    if (const SKTXKeyValue* cube = FindEntry(entries, "KTXcubemapIncomplete"))
        ApplyCubeMapIncomplete(header, *cube);
    // NumCompressedPFs means no format is known yet. The DXGI key is tried only if the GL key left
    // the format unset, so GL wins when both resolve.
    if (header.Header.PixelFormat == NumCompressedPFs)
        if (const SKTXKeyValue* glFormat = FindEntry(entries, "KTXglFormat"))
            ApplyGLFormat(header, *glFormat);
    if (header.Header.PixelFormat == NumCompressedPFs)
        if (const SKTXKeyValue* dxgiFormat = FindEntry(entries, "KTXdxgiFormat__"))
            ApplyDXGIFormat(header, *dxgiFormat, dxgi);
}

std::string MakeKTXOrientationValue(const CZYNTextureHeader& header, bool ktx2)
{
    std::string value = ktx2 ? "" : "S=";
    // A 2D texture with y up gives "S=r,T=u" for KTX 1.1 and "ru" for KTX 2.0.
    value += header.GetOrientation(0) == 1 ? 'l' : 'r';
    if (!IsOneDimensionalTexture(header)) {
        value += ktx2 ? "" : ",T=";
        value += header.GetOrientation(1) == 2 ? 'u' : 'd';
    }
    if (header.GetDepth(0) > 1) {
        value += ktx2 ? "" : ",R=";
        value += header.GetOrientation(2) == 4 ? 'o' : 'i';
    }
    return value;
}

void AppendKTXKeyValue(std::vector<uint8_t>& out, const std::string& key, const void* value,
                       size_t valueSize)
{
    // "KTXorientation" (14 bytes), its NUL and "S=r,T=d" plus NUL (8 bytes) give 23, padded by 1
    // to 24, so 28 bytes are appended.
    const size_t pairSize = key.size() + 1 + valueSize;
    AppendU32(out, uint32_t(pairSize));
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    out.insert(out.end(), bytes, bytes + valueSize);
    out.insert(out.end(), PaddingTo4(pairSize), uint8_t(0));
}

void AppendKTXKeyValue(std::vector<uint8_t>& out, const std::string& key, const std::string& text)
{
    AppendKTXKeyValue(out, key, text.c_str(), text.size() + 1);
}

void BuildKTXKeyValue(const CZYNTextureHeader& header, uint32_t which, std::vector<uint8_t>& out,
                      bool ktx2)
{
    if (which == 0)
        AppendKTXKeyValue(out, "KTXorientation", MakeKTXOrientationValue(header, ktx2));
    else if (which == 1 && ktx2)
        AppendKTXKeyValue(out, "KTXwriter", std::string(kKTXWriterName));
    else
        AppendU32(out, 0);
}

} // namespace zyntexture
