// The .basis and KTX 2.0 containers around Basis Universal data: hostile and
// damaged files are refused before anything large is allocated, and the
// writers keep shapes, flags and per-image offsets right.
#include "BasisTestUtil.h"
#include "BasisTiny.h"
#include "FlatETC1S.h"
#include "Codecs/Basis/BasisCRC16.h"
#include "Codecs/Basis/BasisCodec.h"
#include "FileFormats/BASISFile.h"
#include "FileFormats/KTX2File.h"
#include "ZYNTexLib/Transcode.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

namespace basistest {
namespace {

using namespace zyntexture::basis;
using Bytes = std::vector<uint8_t>;

Bytes Tiny()
{
    return Bytes(kTinyETC1S, kTinyETC1S + sizeof(kTinyETC1S));
}

void Put(Bytes& f, size_t at, uint32_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        f[at + i] = uint8_t(value >> (8 * i));
}

// Recomputes both checksums after an edit, so that only the edit is judged.
void FixChecksums(Bytes& f)
{
    const uint32_t dataSize = std::min<uint32_t>(LoadU16(&f[8]) | LoadU16(&f[10]) << 16, uint32_t(f.size() - 77));
    Put(f, 12, BasisCRC16(f.data() + 77, dataSize), 2);
    Put(f, 6, BasisCRC16(f.data() + 8, 69), 2);
}

bool Loads(const Bytes& f)
{
    CZYNTexture t;
    return LoadBasisFromMemory(t, f.data(), f.size()).Ok();
}

TEST(BasisFile, TruncatedOrFlippedFilesAreRefused)
{
    const Bytes file = Tiny();
    ASSERT_TRUE(Loads(file));
    for (size_t n = 0; n < file.size(); ++n)
        EXPECT_FALSE(Loads(Bytes(file.begin(), file.begin() + long(n)))) << n << " bytes";
    for (size_t i = 0; i < file.size(); ++i)
        for (const uint8_t bit : {0x01, 0x80}) {
            Bytes f = file;
            f[i] ^= bit;
            EXPECT_FALSE(Loads(f)) << "byte " << i << " bit " << int(bit);
        }
}

TEST(BasisFile, EditedHeadersAndDescriptors)
{
    // Offsets into the tiny file: header fields, then its one descriptor at 77.
    constexpr size_t kSlice = 77;
    struct SCase {
        const char* Name;
        std::function<void(Bytes&)> Edit;
        bool Loads;
    };
    const SCase cases[] = {
        {"as written", [](Bytes&) {}, true},
        {"trailing bytes", [](Bytes& f) { f.push_back(0); }, true},
        {"reserved, user data and extended fields set",
         [](Bytes& f) { Put(f, 27, 7, 4), Put(f, 31, 0x12345678, 4), Put(f, 69, 5, 4), Put(f, 73, 5, 4); }, true},
        {"sRGB flag clear: linear", [](Bytes& f) { Put(f, 21, 0x01, 2); }, true},
        {"version 0x12", [](Bytes& f) { Put(f, 2, 0x12, 2); }, false},
        {"header size 78", [](Bytes& f) { Put(f, 4, 78, 2); }, false},
        {"data size past the end", [](Bytes& f) { Put(f, 8, 115, 4); }, false},
        {"no slices", [](Bytes& f) { Put(f, 14, 0, 3); }, false},
        {"no images", [](Bytes& f) { Put(f, 17, 0, 3); }, false},
        {"more images than slices", [](Bytes& f) { Put(f, 17, 2, 3); }, false},
        {"a second slice without a descriptor", [](Bytes& f) { Put(f, 14, 2, 3), Put(f, 17, 2, 3); }, false},
        {"UASTC format with the ETC1S flag", [](Bytes& f) { Put(f, 20, 1, 1); }, false},
        {"ETC1S flag missing", [](Bytes& f) { Put(f, 21, 0x10, 2); }, false},
        {"alpha slices with an odd slice count", [](Bytes& f) { Put(f, 21, 0x15, 2); }, false},
        {"global codebook flag", [](Bytes& f) { Put(f, 21, 0x19, 2); }, false},
        {"texture type 5", [](Bytes& f) { Put(f, 23, 5, 1); }, false},
        {"cube map of one image", [](Bytes& f) { Put(f, 23, 2, 1); }, false},
        {"endpoint section empty", [](Bytes& f) { Put(f, 45, 0, 3); }, false},
        {"tables past the end", [](Bytes& f) { Put(f, 57, 180, 4); }, false},
        {"descriptors past the end", [](Bytes& f) { Put(f, 65, 180, 4); }, false},
        {"image index out of range", [](Bytes& f) { Put(f, kSlice, 1, 3); }, false},
        {"level 16: a 17th level", [](Bytes& f) { Put(f, kSlice + 3, 16, 1); }, false},
        {"level 1 without level 0", [](Bytes& f) { Put(f, kSlice + 3, 1, 1); }, false},
        {"alpha slice first", [](Bytes& f) { Put(f, kSlice + 4, 1, 1); }, false},
        {"block counts disagree with the size", [](Bytes& f) { Put(f, kSlice + 9, 2, 2); }, false},
        {"slice past the end", [](Bytes& f) { Put(f, kSlice + 13, 191, 4); }, false},
        {"slice size 2^32 - 1", [](Bytes& f) { Put(f, kSlice + 17, 0xFFFFFFFF, 4); }, false},
        {"16384 x 16384 from one byte of slice: refused before allocating",
         [](Bytes& f) { Put(f, kSlice + 5, 16384, 2), Put(f, kSlice + 7, 16384, 2), Put(f, kSlice + 9, 4096, 2),
                        Put(f, kSlice + 11, 4096, 2); },
         false},
    };
    for (const SCase& c : cases) {
        Bytes f = Tiny();
        c.Edit(f);
        FixChecksums(f);
        EXPECT_EQ(Loads(f), c.Loads) << c.Name;
    }
}

TEST(BasisFile, OpenReportsWhy)
{
    Bytes f = Tiny();
    Put(f, 21, 0x19, 2);
    FixChecksums(f);
    CBasisFile file;
    EXPECT_EQ(file.Open(f.data(), f.size()), EBasisError::GlobalCodebook);
    EXPECT_NE(std::string(DescribeBasisError(EBasisError::GlobalCodebook)).find("global"), std::string::npos);
    Bytes g = Tiny();
    g[100] ^= 1;
    EXPECT_EQ(file.Open(g.data(), g.size()), EBasisError::DataCRC);
}

// A file whose checksums hold but whose payload does not decode is refused as
// it is read, and a texture made in memory with the same damage fails to
// decode: both say what failed and why.
struct SUndecodable {
    const char* Name;
    size_t At;
    uint8_t Value;
    const char* Reason;
};

// The byte at file offset `at` of the tiny file in a texture read from it:
// the sections (from 100) lie after the key-7 header and one descriptor, the
// slice (at 190) at the start of the slot.
uint8_t& TextureByte(CZYNTexture& t, size_t at, MetaDataBlock& global)
{
    constexpr size_t kSections = 100, kSliceAt = 190;
    return at < kSliceAt ? global.Data[kBasisLZHeaderBytes + kBasisLZImageBytes + at - kSections]
                         : t.GetDataPtr(0, 0, 0, 0)[at - kSliceAt];
}

TEST(BasisFile, PayloadThatDoesNotDecodeSaysWhy)
{
    const SUndecodable cases[] = {
        {"EndpointCodebook", 100, 0x00, "invalid file: cannot decode the BasisLZ endpoint codebook"},
        {"SelectorCodebook", 142, 0x00, "invalid file: cannot decode the BasisLZ selector codebook"},
        {"GlobalPaletteSelectorsCutShort", 142, 0xFF, "invalid file: cannot decode the BasisLZ selector codebook"},
        {"HuffmanTables", 147, 0xFF, "invalid file: cannot decode the BasisLZ Huffman tables"},
        {"SelectorRun", 188, 0x00, "invalid file: cannot decode ETC1S image 0, colour slice: selector run past the end of the slice"},
        // The tables have one symbol each, whose code is a zero bit.
        {"NoSuchCode", 190, 0xFF, "invalid file: cannot decode ETC1S image 0, colour slice: bits that are no code of their table"},
    };
    for (const SUndecodable& c : cases) {
        Bytes f = Tiny();
        f[c.At] = c.Value;
        FixChecksums(f);
        CZYNTexture refused;
        EXPECT_EQ(LoadBasisFromMemory(refused, f.data(), f.size()).Describe(), c.Reason) << c.Name;
        EXPECT_TRUE(refused.Data.empty()) << c.Name;

        CZYNTexture t;
        ASSERT_TRUE(LoadBasisFromMemory(t, kTinyETC1S, sizeof(kTinyETC1S)).Ok());
        MetaDataBlock global = t.GetMetaDataBlock(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData);
        TextureByte(t, c.At, global) = c.Value;
        t.AddMetaData(global);
        STranscodeOptions options;
        options.PixelFormat = PixelFormats::RGBA8;
        EXPECT_EQ(TranscodeTexture(t, options).Describe(), c.Reason) << c.Name;
        EXPECT_EQ(t.GetPixelFormat(), BASISU_ETC1S) << c.Name;
    }
}

// A UASTC texture whose every block is the same mode-0 block.
// height 0: as wide as high.
CZYNTexture MakeUASTC(uint32_t size, uint32_t members, uint32_t faces, uint32_t depth, uint32_t levels,
                      uint32_t colourSpace = 1, uint32_t height = 0)
{
    CZYNTextureHeader h(BASISU_UASTC, height ? height : size, size, colourSpace, UnsignedByteNorm);
    h.Header.NumArrayMembers = members;
    h.Header.NumFaces = faces;
    h.Header.Depth = depth;
    h.Header.NumMIPMaps = levels;
    CZYNTexture t(h);
    static constexpr uint8_t kBlock[16] = {0x81, 0x5a, 0xe3, 0x51, 0xa1, 0x29, 0xd5, 0x03,
                                           0x17, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    for (size_t i = 0; i + 16 <= t.Data.size(); i += 16)
        std::memcpy(&t.Data[i], kBlock, 16);
    return t;
}

Bytes WriteBasis(const CZYNTexture& t, bool& ok)
{
    std::ostringstream out(std::ios::binary);
    ok = t.WriteBASISFile(out);
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

TEST(BasisFile, WriterShapes)
{
    struct SCase {
        const char* Name;
        uint32_t Members, Faces, Depth, Levels;
        bool Written;
        uint32_t Type, Images, Slices;
        uint32_t ReadMembers, ReadFaces;
    };
    const SCase cases[] = {
        {"one 2-D image", 1, 1, 1, 1, true, 0, 1, 1, 1, 1},
        {"one 2-D image with levels", 1, 1, 1, 3, true, 0, 1, 3, 1, 1},
        {"2-D array of two", 2, 1, 1, 1, true, 1, 2, 2, 2, 1},
        {"cube map of 3 levels", 1, 6, 1, 3, true, 2, 6, 18, 1, 6},
        {"two cube maps", 2, 6, 1, 1, true, 2, 12, 12, 2, 6},
        {"volume of depth 4: four array members", 1, 1, 4, 1, true, 4, 4, 4, 4, 1},
        // Images are array members or faces in sixes: other counts of faces
        // would read back as another shape.
        {"2 faces: would read back as 2 array members", 1, 2, 1, 1, false, 0, 0, 0, 0, 0},
        {"5 faces", 1, 5, 1, 1, false, 0, 0, 0, 0, 0},
        {"7 faces", 1, 7, 1, 1, false, 0, 0, 0, 0, 0},
        {"12 faces: would read back as 2 cube maps", 1, 12, 1, 1, false, 0, 0, 0, 0, 0},
        {"2 members of 2 faces", 2, 2, 1, 2, false, 0, 0, 0, 0, 0},
        {"volume with 2 levels", 1, 1, 4, 2, false, 0, 0, 0, 0, 0},
        {"array of volumes", 2, 1, 4, 1, false, 0, 0, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        const CZYNTexture t = MakeUASTC(8, c.Members, c.Faces, c.Depth, c.Levels);
        bool ok = false;
        const Bytes f = WriteBasis(t, ok);
        ASSERT_EQ(ok, c.Written) << c.Name;
        if (!ok) {
            EXPECT_TRUE(f.empty()) << c.Name;
            continue;
        }
        CBasisFile file;
        ASSERT_EQ(file.Open(f.data(), f.size()), EBasisError::None) << c.Name;
        EXPECT_EQ(file.Header().TextureType, c.Type) << c.Name;
        EXPECT_EQ(file.Header().TotalImages, c.Images) << c.Name;
        EXPECT_EQ(file.Slices().size(), c.Slices) << c.Name;
        CZYNTexture back;
        ASSERT_TRUE(LoadBasisFromMemory(back, f.data(), f.size()).Ok()) << c.Name;
        EXPECT_EQ(back.GetNumArrayMembers(), c.ReadMembers) << c.Name;
        EXPECT_EQ(back.GetNumFaces(), c.ReadFaces) << c.Name;
        EXPECT_EQ(back.GetNumMIPMaps(), c.Levels) << c.Name;
        EXPECT_EQ(back.Data, t.Data) << c.Name;
    }
}

// Our reader takes a cube map's faces square, as every graphics API does, so
// the writer refuses other cube maps rather than write a file it cannot read.
TEST(BasisFile, CubeMapFacesAreSquare)
{
    struct SCase {
        uint32_t Width, Height, Faces;
        bool Written;
    };
    const SCase cases[] = {{8, 8, 6, true}, {8, 4, 6, false}, {4, 8, 6, false}, {8, 4, 1, true}};
    for (const SCase& c : cases) {
        const CZYNTexture t = MakeUASTC(c.Width, 1, c.Faces, 1, 1, 1, c.Height);
        bool ok = false;
        const Bytes f = WriteBasis(t, ok);
        ASSERT_EQ(ok, c.Written) << c.Width << " x " << c.Height << ", " << c.Faces << " faces";
        if (!ok)
            continue;
        CZYNTexture back;
        ASSERT_TRUE(LoadBasisFromMemory(back, f.data(), f.size()).Ok());
        EXPECT_EQ(back.Data, t.Data);
    }
}

// A cube map array's images are faces in sixes: any other count is refused
// rather than regrouped. The files are arrays whose type then says cube maps.
TEST(BasisFile, CubeMapArraysHoldWholeCubes)
{
    for (const uint32_t images : {1u, 2u, 5u, 6u, 7u, 12u}) {
        SCOPED_TRACE(images);
        bool ok = false;
        Bytes f = WriteBasis(MakeUASTC(4, images, 1, 1, 1), ok);
        ASSERT_TRUE(ok);
        Put(f, 23, uint32_t(EBasisTextureType::CubeArray), 1);
        FixChecksums(f);
        CZYNTexture back;
        const CResult read = LoadBasisFromMemory(back, f.data(), f.size());
        if (images % 6 != 0) {
            EXPECT_EQ(read.Describe(), "invalid file: image shapes disagree");
            EXPECT_TRUE(back.Data.empty());
            continue;
        }
        ASSERT_TRUE(read.Ok()) << read.Describe();
        EXPECT_EQ(back.GetNumFaces(), 6u);
        EXPECT_EQ(back.GetNumArrayMembers(), images / 6);
    }
}

TEST(BasisFile, ColourSpaceRoundTripsBothWays)
{
    for (const uint32_t colourSpace : {0u, 1u}) {
        bool ok = false;
        const Bytes f = WriteBasis(MakeUASTC(4, 1, 1, 1, 1, colourSpace), ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(bool(LoadU16(&f[21]) & kBasisFlagSRGB), colourSpace == 1);
        CZYNTexture back;
        ASSERT_TRUE(LoadBasisFromMemory(back, f.data(), f.size()).Ok());
        EXPECT_EQ(back.GetColourSpace(), colourSpace);
    }
}

// An ETC1S array of two 1x1 images, each the tiny file's slice, with an
// alpha slice when asked, so that every image needs its own offsets.
CZYNTexture MakeETC1SArray(bool alpha)
{
    CZYNTextureHeader h(BASISU_ETC1S, 1, 1, 1, UnsignedByteNorm);
    h.Header.NumArrayMembers = 2;
    CZYNTexture t(h);
    SBasisLZGlobal g;
    g.EndpointCount = 1;
    g.SelectorCount = 1;
    g.Endpoints.assign(kTinyETC1S + 100, kTinyETC1S + 142);
    g.Selectors.assign(kTinyETC1S + 142, kTinyETC1S + 147);
    g.Tables.assign(kTinyETC1S + 147, kTinyETC1S + 190);
    g.Images.resize(2);
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t* slot = t.GetDataPtr(0, i, 0, 0);
        slot[0] = kTinyETC1S[190];
        slot[1] = kTinyETC1S[190];
        g.Images[i].RGBLength = 1;
        g.Images[i].AlphaLength = alpha ? 1 : 0;
    }
    SetBasisGlobalData(t, g);
    return t;
}

TEST(BasisFile, EveryImageHasItsOwnSliceOffsets)
{
    for (const bool alpha : {false, true}) {
        bool ok = false;
        const Bytes f = WriteBasis(MakeETC1SArray(alpha), ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(LoadU16(&f[21]), alpha ? 0x15u : 0x11u);
        CZYNTexture back;
        ASSERT_TRUE(LoadBasisFromMemory(back, f.data(), f.size()).Ok());
        SBasisLZGlobal g;
        ASSERT_TRUE(GetBasisGlobalData(back, g));
        const uint32_t step = alpha ? 2 : 1;
        EXPECT_EQ(g.Images[0].RGBOffset, 0u);
        EXPECT_EQ(g.Images[1].RGBOffset, step);
        EXPECT_EQ(g.Images[1].AlphaOffset, alpha ? 3u : 0u);
        const CZYNTexture decoded = Decode(back);
        ASSERT_EQ(decoded.Data.size(), 8u);
        // The alpha slice's green is the pixel's alpha.
        EXPECT_EQ(decoded.Data, (Bytes{10, 249, 134, uint8_t(alpha ? 249 : 255), 10, 249, 134,
                                       uint8_t(alpha ? 249 : 255)}));
    }
}

TEST(BasisFile, SurfaceImagesOfEveryArrayMember)
{
    const CZYNTexture t = MakeETC1SArray(true);
    const std::string path = zyntest::OutputPath("member1.png");
    ASSERT_TRUE(t.SaveSurfaceImage(path, 1, 0, 0).Ok());
    const CZYNTexture png(path);
    EXPECT_EQ(png.Data, (Bytes{10, 249, 134, 249}));
}

TEST(BasisFile, WriterRefusesBadGlobalData)
{
    struct SCase {
        const char* Name;
        std::function<void(CZYNTexture&)> Edit;
        bool KTX2Refuses; // storing in KTX 2.0 needs no decoding
    };
    const SCase cases[] = {
        {"no global data",
         [](CZYNTexture& t) { t.RemoveMetaData(kZYNMagic, ZYNTexLibMetaDataKey::SupercompressionGlobalData); }, true},
        {"slices longer than the slot",
         [](CZYNTexture& t) {
             SBasisLZGlobal g;
             EXPECT_TRUE(GetBasisGlobalData(t, g));
             g.Images[1].RGBLength = 9;
             SetBasisGlobalData(t, g);
         },
         true},
        {"fewer descriptors than images",
         [](CZYNTexture& t) {
             SBasisLZGlobal g;
             EXPECT_TRUE(GetBasisGlobalData(t, g));
             g.Images.pop_back();
             SetBasisGlobalData(t, g);
         },
         true},
        {"a slice that does not decode",
         [](CZYNTexture& t) {
             SBasisLZGlobal g;
             EXPECT_TRUE(GetBasisGlobalData(t, g));
             g.Tables.assign(4, 0);
             SetBasisGlobalData(t, g);
         },
         false},
    };
    for (const SCase& c : cases) {
        CZYNTexture t = MakeETC1SArray(true);
        c.Edit(t);
        bool ok = true;
        EXPECT_TRUE(WriteBasis(t, ok).empty()) << c.Name;
        EXPECT_FALSE(ok) << c.Name;
        EXPECT_TRUE(Decode(t).Data.empty()) << c.Name;
        std::ostringstream out(std::ios::binary);
        EXPECT_EQ(t.WriteKTX2File(out), !c.KTX2Refuses) << c.Name;
    }
}

Bytes WriteKTX2(const CZYNTexture& t)
{
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(t.WriteKTX2File(out));
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

bool ReadsKTX2(const Bytes& f, CZYNTexture* result = nullptr)
{
    std::istringstream in(std::string(f.begin(), f.end()), std::ios::binary);
    CZYNTexture t;
    const bool ok = ReadKTX2Texture(t, in).Ok();
    if (result)
        *result = std::move(t);
    return ok;
}

TEST(BasisKTX2, PayloadsRoundTripAndTruncationFails)
{
    const CZYNTexture textures[] = {MakeETC1SArray(true), MakeUASTC(8, 1, 6, 1, 2, 0)};
    for (const CZYNTexture& t : textures) {
        const Bytes f = WriteKTX2(t);
        CZYNTexture back;
        ASSERT_TRUE(ReadsKTX2(f, &back));
        EXPECT_EQ(back.GetPixelFormat(), t.GetPixelFormat());
        EXPECT_EQ(back.GetColourSpace(), t.GetColourSpace());
        EXPECT_EQ(back.Data, t.Data);
        for (size_t n = 0; n < f.size(); ++n)
            EXPECT_FALSE(ReadsKTX2(Bytes(f.begin(), f.begin() + long(n)))) << n << " bytes";
    }
}

TEST(BasisKTX2, EditedFilesAreRefused)
{
    const Bytes etc1s = WriteKTX2(MakeETC1SArray(true)), uastc = WriteKTX2(MakeUASTC(8, 1, 1, 1, 1));
    const auto sgd = [](const Bytes& f) { return size_t(LoadU16(&f[64]) | LoadU16(&f[66]) << 16); };
    const auto dfd = [](const Bytes& f) { return size_t(LoadU16(&f[48])); };
    struct SCase {
        const char* Name;
        const Bytes& File;
        std::function<void(Bytes&)> Edit;
    };
    const SCase cases[] = {
        {"image slices longer than the slot", etc1s, [&](Bytes& f) { Put(f, sgd(f) + 20 + 8, 9, 4); }},
        {"image slice outside its level", etc1s, [&](Bytes& f) { Put(f, sgd(f) + 20 + 24, 4, 4); }},
        {"colour slice of length 0", etc1s, [&](Bytes& f) { Put(f, sgd(f) + 20 + 8, 0, 4); }},
        {"global data shorter than its sections", etc1s, [](Bytes& f) { Put(f, 72, 20 + 40 + 42 + 5 + 42, 4); }},
        {"global data of length 0", etc1s, [](Bytes& f) { Put(f, 72, 0, 4); }},
        {"extended data declared", etc1s, [&](Bytes& f) { Put(f, sgd(f) + 16, 1, 4); }},
        {"selector codebook empty", etc1s, [&](Bytes& f) { Put(f, sgd(f) + 8, 0, 4); }},
        {"ETC1S descriptor without BasisLZ", etc1s, [](Bytes& f) { Put(f, 44, 0, 4); }},
        {"BasisLZ with a UASTC descriptor", etc1s, [&](Bytes& f) { f[dfd(f) + 12] = 166; }},
        {"UASTC with Zstandard", uastc, [](Bytes& f) { Put(f, 44, 2, 4); }},
        {"UASTC with channel id 6 (RG)", uastc, [&](Bytes& f) { f[dfd(f) + 31] = 6; }},
    };
    for (const SCase& c : cases) {
        Bytes f = c.File;
        ASSERT_TRUE(ReadsKTX2(f)) << c.Name;
        c.Edit(f);
        EXPECT_FALSE(ReadsKTX2(f)) << c.Name;
    }
}

TEST(BasisKTX2, ColourSpaceFromTheDescriptor)
{
    for (const uint32_t colourSpace : {0u, 1u}) {
        CZYNTexture t = MakeETC1SArray(false);
        t.SetColourSpace(colourSpace);
        const Bytes f = WriteKTX2(t);
        EXPECT_EQ(f[LoadU16(&f[48]) + 14], colourSpace ? 2 : 1);
        CZYNTexture back;
        ASSERT_TRUE(ReadsKTX2(f, &back));
        EXPECT_EQ(back.GetColourSpace(), colourSpace);
    }
}


// ---- What the slices decode to ------------------------------------------

// A .basis, KTX 2.0 or ZYN file read as its extension says.
CResult ReadETC1SContainer(const std::string& extension, const Bytes& f, CZYNTexture& t)
{
    if (extension == "basis")
        return LoadBasisFromMemory(t, f.data(), f.size());
    if (extension == "ktx2") {
        std::istringstream in(std::string(f.begin(), f.end()), std::ios::binary);
        return ReadKTX2Texture(t, in);
    }
    FILE* file = fmemopen(const_cast<uint8_t*>(f.data()), f.size(), "rb");
    if (!file)
        return FailInvalid("fmemopen");
    const CResult read = t.ReadZYNFile(file);
    std::fclose(file);
    return read;
}

// Where the fields of the only image of a flat texture's file lie: its
// height, and its colour slice's length; each container records them apart.
struct SImageFields {
    size_t Height, HeightBytes, SliceLength;
};

SImageFields ImageFields(const std::string& extension, const Bytes& f)
{
    if (extension == "basis") {
        const size_t slice = LoadU16(&f[65]) | LoadU16(&f[67]) << 16; // the descriptors follow the data
        return {slice + 7, 2, slice + 17};
    }
    if (extension == "ktx2")
        return {24, 4, size_t(LoadU16(&f[64]) | LoadU16(&f[66]) << 16) + 20 + 8};
    return {24, 4, 52 + 12 + 20 + 8}; // the key-7 block is the only one, right after the header
}

// Declares one more block row than the slice codes, block count included.
void AddBlockRow(const std::string& extension, Bytes& f)
{
    const SImageFields at = ImageFields(extension, f);
    const uint32_t height = LoadU16(&f[at.Height]) + 4;
    Put(f, at.Height, height, uint32_t(at.HeightBytes));
    if (extension == "basis")
        Put(f, at.Height + 4, (height + 3) / 4, 2);
}

// Takes the last byte of the colour slice away; ZYN stores only the slice's
// bytes, so its file loses one too.
void ShortenSlice(const std::string& extension, Bytes& f)
{
    const SImageFields at = ImageFields(extension, f);
    Put(f, at.SliceLength, LoadU16(&f[at.SliceLength]) - 1, 4);
    if (extension == "zyn")
        f.pop_back();
}

struct SCodedSizeCase {
    const char* Name;
    const char* Extension;
    uint32_t Width, Height;
    std::function<void(const std::string&, Bytes&)> Edit;
    std::string Reason; // empty: the file loads
};

void PrintTo(const SCodedSizeCase& c, std::ostream* os) { *os << c.Name; }

const std::string kCodesEnd = "colour slice: its codes end before its last block";
const std::string kOverLimit = " pixels, over the limit of 268435456 (16384 x 16384) pixels an image may decode to";

const auto kAsWritten = [](const std::string&, Bytes&) {};
// The padding bits after the last code read as a group code whose first
// block takes the endpoint to its left, at the left edge.
const std::string kRowPastTheCodes =
    "invalid file: cannot decode ETC1S image 0, colour slice: endpoint predicted from outside the image";

// A flat picture codes its blocks in a few bytes, so the readers weigh a
// size by what the codes decode to, in every container the same: they must
// reach the last block within the slice's bytes (truncated), through blocks
// that decode (invalid). The first block row of an image beyond the
// decoded-size limit is over the limit by itself and refused undecoded.
const SCodedSizeCase kCodedSizes[] = {
    {"BasisAsWritten", "basis", 64, 64, kAsWritten, ""},
    {"BasisOneBlockRowMore", "basis", 64, 64, AddBlockRow, kRowPastTheCodes},
    {"BasisSliceOneByteShort", "basis", 64, 64, ShortenSlice, "truncated: ETC1S image 0 (64 x 64 pixels), " + kCodesEnd},
    {"KTX2AsWritten", "ktx2", 64, 64, kAsWritten, ""},
    {"KTX2OneBlockRowMore", "ktx2", 64, 64, AddBlockRow, kRowPastTheCodes},
    {"KTX2SliceOneByteShort", "ktx2", 64, 64, ShortenSlice, "truncated: ETC1S image 0 (64 x 64 pixels), " + kCodesEnd},
    {"KTX2FirstRowOverTheLimit", "ktx2", 64, 1, [](const std::string&, Bytes& f) { Put(f, 20, 300000000, 4); },
     "too large: 300000000 x 1" + kOverLimit},
    {"ZYNAsWritten", "zyn", 64, 64, kAsWritten, ""},
    {"ZYNOneBlockRowMore", "zyn", 64, 64, AddBlockRow, kRowPastTheCodes},
    {"ZYNSliceOneByteShort", "zyn", 64, 64, ShortenSlice, "truncated: ETC1S image 0 (64 x 64 pixels), " + kCodesEnd},
};

class ETC1SCodedSize : public ::testing::TestWithParam<SCodedSizeCase> {};

TEST_P(ETC1SCodedSize, LoadsWhatItsCodesReach)
{
    const SCodedSizeCase& c = GetParam();
    Bytes f = zyntest::FlatETC1SFile(c.Width, c.Height, c.Extension);
    ASSERT_FALSE(f.empty());
    c.Edit(c.Extension, f);
    if (std::string(c.Extension) == "basis")
        FixChecksums(f);
    CZYNTexture t;
    const CResult read = ReadETC1SContainer(c.Extension, f, t);
    EXPECT_EQ(read.Describe(), c.Reason);
    if (!c.Reason.empty())
        return;
    const CZYNTexture decoded = Decode(t);
    ASSERT_EQ(decoded.Data.size(), size_t(c.Width) * c.Height * 4);
    for (size_t i = 0; i < decoded.Data.size(); ++i)
        ASSERT_EQ(decoded.Data[i], i % 4 == 3 ? 255 : zyntest::kFlatETC1SGrey) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Files, ETC1SCodedSize, ::testing::ValuesIn(kCodedSizes),
                         [](const auto& info) { return std::string(info.param.Name); });

// Over the limit, the codes are followed as far as the limit: codes that stop
// short of it name the slices as the cause, not the size.
TEST(ETC1SCodedSize, CodesThatStopShortOfTheLimitAreTheCause)
{
    Bytes f = Tiny();
    constexpr size_t kSlice = 77;
    Put(f, kSlice + 5, 16388, 2), Put(f, kSlice + 7, 16384, 2), Put(f, kSlice + 9, 4097, 2), Put(f, kSlice + 11, 4096, 2);
    FixChecksums(f);
    CZYNTexture t;
    EXPECT_EQ(LoadBasisFromMemory(t, f.data(), f.size()).Describe(),
              "truncated: ETC1S image 0 (16388 x 16384 pixels), " + kCodesEnd);
}

} // namespace
} // namespace basistest
