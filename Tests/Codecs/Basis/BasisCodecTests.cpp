// The decoding layer on its own: the CRC, the Huffman tables, UASTC blocks
// (every mode, from fixed vectors) and a whole ETC1S file small enough to
// read by hand.
#include "BasisTestUtil.h"
#include "BasisTiny.h"
#include "Codecs/Basis/BasisBitWriter.h"
#include "Codecs/Basis/BasisCRC16.h"
#include "Codecs/Basis/BasisCodec.h"
#include "Codecs/Basis/BasisContainer.h"
#include "Codecs/Basis/BasisHuffman.h"
#include "Codecs/Basis/ETC1SGlobalSelectors.h"
#include "Codecs/Basis/UASTCBlock.h"
#include "FileFormats/BASISFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace basistest {
namespace {

using namespace zyntexture::basis;

// Turns each pair of hex digits into one byte, so "0aff" gives {10, 255}; an odd last digit is
// dropped because the size is halved with truncation, and a non-hex pair makes std::stoul throw.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

TEST(BasisCRC16, CheckValueEmptyInputAndChaining)
{
    const char* digits = "123456789";
    // The nine ASCII digits are the usual check input for a CRC; the expected value is a fixed
    // constant, not a computed one.
    EXPECT_EQ(BasisCRC16(digits, 9), 0xD64E);
    // A zero length reads nothing and must give 0, so the starting value the function uses when no
    // seed is passed is 0.
    EXPECT_EQ(BasisCRC16(digits, 0), 0x0000);
    // Passing the CRC of the first four bytes as the seed and then the remaining five must equal
    // the CRC of all nine, which is what lets a checksum be built over pieces.
    EXPECT_EQ(BasisCRC16(digits + 4, 5, BasisCRC16(digits, 4)), 0xD64E);
    // The header and data checksums of a file basisu wrote.
    EXPECT_EQ(BasisCRC16(kTinyETC1S + 8, 69), LoadU16(kTinyETC1S + 6));
    // The header range is bytes 8 to 76 (8 + 69 = 77), and the data range starts right after it at
    // 77 and runs to the end of the file, so together the two checksums cover every byte after the
    // first 8.
    EXPECT_EQ(BasisCRC16(kTinyETC1S + 77, sizeof(kTinyETC1S) - 77), LoadU16(kTinyETC1S + 12));
}

// A bit writer for hand-made tables: LSB first, as the reader reads.
class CBitWriter {
public:
    // Writes the low `bits` bits of value, least significant first, and appends a fresh zero byte
    // whenever the bit count reaches a multiple of 8. Put(5, 3) then Put(1, 1) fills bits 0, 2 and
    // 3 and gives the byte 0x0D.
    void Put(uint32_t value, uint32_t bits)
    {
        for (uint32_t i = 0; i < bits; ++i) {
            if (m_Bit % 8 == 0)
                m_Bytes.push_back(0);
            m_Bytes.back() |= uint8_t(((value >> i) & 1) << (m_Bit % 8));
            ++m_Bit;
        }
    }
    // A Huffman code word, most significant bit first.
    void PutCode(uint32_t code, uint32_t bits)
    {
        // Walks from the top bit down and writes one bit at a time, so the code 110 of length 3
        // goes out as 1, 1, 0 in that order.
        for (uint32_t i = bits; i-- > 0;)
            Put((code >> i) & 1, 1);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    // Only the last byte is ever partly filled; earlier bytes are complete.
    std::vector<uint8_t> m_Bytes;
    // Total number of bits written so far; m_Bit % 8 is the position in the last byte.
    uint32_t m_Bit = 0;
};

// A serialised table of the given lengths (0..15), sent as literals with a
// code-length code in which length symbols 0..15 have 4-bit codes.
void PutTable(CBitWriter& w, const std::vector<uint8_t>& lengths)
{
    // The order in which the lengths of the 21 code-length symbols are sent.
    static constexpr uint8_t kOrder[21] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
    // The symbol count goes first, in 14 bits.
    w.Put(uint32_t(lengths.size()), 14);
    // Sends all 21 code-length lengths, so none is left implied.
    w.Put(21, 5);
    // Symbols 0..15 get length 4 and 16..20 get 0. Sixteen codes of 4 bits make a complete code,
    // and being canonical, symbol k gets code k, so each length below is sent as its own value in
    // 4 bits.
    for (const uint8_t symbol : kOrder)
        w.Put(symbol <= 15 ? 4 : 0, 3);
    for (const uint8_t length : lengths)
        w.PutCode(length, 4);
}

// Checks the Kraft sum of the lengths. {1,2,3,3} sums to 1/2+1/4+1/8+1/8 = 1 and is accepted.
// {2,2,2} sums to 3/4 and is refused as incomplete, and {1,1,1} sums to 3/2 and is refused as
// over-subscribed. A single used symbol and an all-zero table are both accepted.
TEST(BasisHuffman, TablesAreCheckedForCompleteness)
{
    struct SCase {
        const char* Name;
        std::vector<uint8_t> Lengths;
        bool Valid;
    };
    const SCase cases[] = {
        {"complete", {1, 2, 3, 3}, true},
        {"complete with unused symbols", {0, 2, 0, 2, 2, 2}, true},
        {"one symbol of length 1", {0, 0, 1}, true},
        {"one symbol of length 15", {15}, true},
        {"no symbol used", {0, 0, 0}, true},
        {"incomplete", {2, 2, 2}, false},
        {"over-subscribed", {1, 1, 1}, false},
        {"lengths reaching 15", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}, true},
    };
    for (const SCase& c : cases) {
        CBitWriter w;
        PutTable(w, c.Lengths);
        CBasisBitReader reader(w.Bytes().data(), w.Bytes().size());
        CBasisHuffman table;
        EXPECT_EQ(ReadBasisHuffman(reader, table), c.Valid) << c.Name;
    }
}

TEST(BasisHuffman, DecodesCanonicalCodesIncludingLongOnes)
{
    // Symbol s has length s + 1 (the last two share 15): codes 0, 10, 110, ...
    std::vector<uint8_t> lengths;
    for (uint8_t s = 0; s < 15; ++s)
        lengths.push_back(uint8_t(s + 1));
    lengths.push_back(15);
    CBitWriter w;
    PutTable(w, lengths);
    for (uint32_t s = 0; s < 16; ++s) {
        const uint32_t len = lengths[s];
        // For s below 15 this is len ones with the last bit cleared: s = 0 gives 0, s = 1 gives 10
        // and s = 2 gives 110, up to s = 14, which is 14 ones then a 0. Symbol 15 shares length 15
        // and takes the all-ones code 0x7FFF, the last canonical code.
        const uint32_t code = s == 15 ? (1u << 15) - 1 : ((1u << len) - 1) & ~1u;
        w.PutCode(code, len);
    }
    CBasisBitReader reader(w.Bytes().data(), w.Bytes().size());
    CBasisHuffman table;
    ASSERT_TRUE(ReadBasisHuffman(reader, table));
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(table.Decode(reader), s);
}

TEST(BasisHuffman, SingleSymbolReadsItsZeroBits)
{
    CBitWriter w;
    // Only symbol 2 is used, with length 3.
    PutTable(w, {0, 0, 3});
    // Decoding the lone symbol must still consume its three bits, which are written here as zeros,
    // twice.
    w.Put(0, 3);
    w.Put(0, 3);
    w.Put(1, 1);
    CBasisBitReader reader(w.Bytes().data(), w.Bytes().size());
    CBasisHuffman table;
    ASSERT_TRUE(ReadBasisHuffman(reader, table));
    EXPECT_EQ(table.Decode(reader), 2u);
    EXPECT_EQ(table.Decode(reader), 2u);
    // The marker bit is read back right after the two decodes, which proves each decode took
    // exactly three bits, neither fewer nor more.
    EXPECT_EQ(reader.Get(1), 1u);
}

TEST(BasisBitReader, VariableLengthNumbers)
{
    // Covers values at and just past the chunk boundaries, together with the largest 32-bit value,
    // which needs 5 groups of 7 bits or 8 groups of 4.
    for (const uint32_t value : {0u, 15u, 16u, 127u, 128u, 1u << 20, 0xFFFFFFFFu})
        for (const uint32_t chunk : {4u, 7u}) {
            CBitWriter w;
            uint32_t v = value;
            do {
                // Each group is `chunk` value bits with a continuation bit above them. With 16 in
                // chunks of 4, the first group is 0 with the flag set (0x10 in 5 bits), and the
                // second is 1 with no flag.
                const uint32_t more = (v >> chunk) != 0;
                w.Put((v & ((1u << chunk) - 1)) | more << chunk, chunk + 1);
                v >>= chunk;
            } while (v);
            CBasisBitReader reader(w.Bytes().data(), w.Bytes().size());
            EXPECT_EQ(reader.GetVLC(chunk), value) << value << " in chunks of " << chunk;
        }
    // Past the end the reader gives zeros, not garbage.
    const uint8_t one = 0xFF;
    CBasisBitReader reader(&one, 1);
    // Only 8 real bits exist, so the top 4 of the 12 come back as 0, which gives 0xFF.
    EXPECT_EQ(reader.Get(12), 0xFFu);
    // Every bit now lies past the end, so the whole read is zero.
    EXPECT_EQ(reader.Get(32), 0u);
}

// One golden case: Block is 32 hex digits (16 bytes) and Pixels is 128 hex digits, 16 texels of
// RGBA8 in row order.
struct SGolden {
    int Mode;
    const char* Block;
    const char* Pixels;
};

// Blocks of every mode with random fields (first 19 rows) and blocks basisu
// wrote (last 19), with the RGBA8 pixels basisu decodes them to.
const SGolden kGolden[] = {
    {0, "91e9be14b1fe80b4f0c75dbbe253bc0f",
     "118249ff2efd2eff1eba3dff28e633ff2aee31ff1aab40ff26dd35ff26dd35ff"
     "149145ff2cf62fff169944ff1aab40ff28e633ff26dd35ff2efd2eff118249ff"},
    {1, "75300433aa3a508840c749370b000000",
     "98d542ff81ba2dff518104ff81ba2dff98d542ff518104ff81ba2dff689d18ff"
     "98d542ff81ba2dff518104ff81ba2dff518104ff98d542ff518104ff689d18ff"},
    {2, "bd2d3adfa67b128fc106e3448de45500",
     "bf7b95ffff33ddff997700ff929b2bffa7957bffbf7b95ffd463adff8fa83bff"
     "d463adffbf7b95ffa7957bffa7957bffa7957bff66dd33ffd463adff91ad63ff"},
    {3, "e35f53bd7abe0ae0daac3a7459222300",
     "00008bffd28a92ffbabacafff8c2b3ff0007a2ffd28a92ffbabacafff8c2b3ff"
     "0007a2ffbabacaffe85c5cfff0b263ff00008bffa3e8ffffe85c5cfff0b263ff"},
    {4, "537ffcb4cfb52298c1b866c04d9f5a00",
     "f2a44efff2a44efff2a44eff6861ffffc58e88ff6861fffff2a44effc58e88ff"
     "6861ffff6861ffffc58e88ff9577c5ffffcb00ffb2b11bff137b54ff609538ff"},
    {5, "eb14b84c872cf0879dba48c63c2c0300",
     "bfac8cffb39098ff8d39bfffa674a5ffbfac8cffb39098ffb39098ff801dccff"
     "cbc87fffa674a5ff801dccffa674a5ffcbc87fffa674a5ffbfac8cffa674a5ff"},
    {6, "3b5ed3738b5004458a22a33972e9d358",
     "267eebff263eebff22bb80ff22bb80ff20bb4cff223e80ff243eb7ff20bb4cff"
     "22bb80ff207e4cff243eb7ff220180ff20bb4cff2401b7ff263eebff247eb7ff"},
    {7, "67d539f81d4d4daf7be76100fa902a00",
     "3aa4beff3aa4beff3aa4beff3aa4beff6c88a4ff6c88a4ff847b97ff9ab37bff"
     "5297b1ff3aa4beffced0b8ff689741ff5297b1ff5297b1ff9ab37bff9ab37bff"},
    {8, "d771ab1e433e5c020000000000000000",
     "8e5bf5188e5bf5188e5bf5188e5bf5188e5bf5188e5bf5188e5bf5188e5bf518"
     "8e5bf5188e5bf5188e5bf5188e5bf5188e5bf5188e5bf5188e5bf5188e5bf518"},
    {9, "4f0a2db78974584e70731c2782a18e2b",
     "9978cd2844aacc778899ee3344aacc77bb33881144aacc778899ee334483945b"
     "9978cd28443322229978cd2844aacc77bb3388114483945b9978cd284483945b"},
    {10, "daa42e9f6ee7b9775c7128dee80eac85",
     "b7be80c6b9c47cc2c2de6fb2b5b883c9b2af87cfc0d872b6a5899be7a78f98e3"
     "b2af87cfa5899be7a5899be7c4e46caea99595dfaea38ed7b9c47cc2b2af87cf"},
    {11, "ec2ce45b05d8d79249b1560a4e6adf9a",
     "ac30d420ac30d420fa4bc6275983a936ac68b72eac4bc6275968b72efa30d420"
     "0b68b72eac30d4205968b72eac68b72e0b83a9360b4bc6275968b72e594bc627"},
    {12, "d65db846bdf590390368b79b8fb04c05",
     "6bb627459a78148e9a78148e8b8c1a774dde3317a9640ea56bb627457ca0205f"
     "3ef139009a78148e5cca2d2e9a78148e7ca0205f5cca2d2e4dde33173ef13900"},
    {13, "9fe31df64058a6408f6628e4a51efe0b",
     "03993da161029a9061029aa161029aa103993d9003993d9003993d9061029a90"
     "61029aa103993da103993d9061029a9061029a9061029a9061029a9003993d90"},
    {14, "ed8f4b65a509c454a5de5404d35cce01",
     "5640554d5640554d8448b9476c44864a8448b9478448b9476c44864a8448b947"
     "9a4cea458448b9475640554d9a4cea456c44864a8448b9479a4cea455640554d"},
    {15, "05d380a5dd332ced1198ace3d7fab717",
     "9e9e9eb2a7a7a7b2767676b0bfbfbfb38e8e8eb1999999b2c4c4c4b47c7c7cb0"
     "cfcfcfb4b8b8b8b3999999b2c4c4c4b4cfcfcfb4b8b8b8b3c4c4c4b4b8b8b8b3"},
    {16, "5513ca5c15b56eb721c608c30e28a92a",
     "676767b7676767b7454545db454545db454545db676767b7676767b7888888c2"
     "676767b74d4d4db64d4d4db64d4d4db64d4d4db64d4d4db64d4d4db6888888c2"},
    {17, "a52c6818519d8c630d2621a2b6752a07",
     "a8a8a84ccacaca33a8a8a8648888881c8888884ccacaca648888884c8888884c"
     "8888884ca8a8a81ccacaca4ceaeaea33cacaca1c8888884ca8a8a84ccacaca1c"},
    {18, "894884a490b63adc2f1dfb6ff3cb3c81",
     "5c2564ff81286aff39235eff21215aff492461ff592563ff5f2665ff21215aff"
     "552563ff2d225cff2a215bff39235eff5f2665ff24215aff782869ff4f2462ff"},
    {0, "b1827142aecd9f92a1ebb5eedbfacfde",
     "644e28ff857050ff887354ff927e60ff745f3bff887354ff927e60ff927e60ff"
     "887354ff8f7b5cff857050ff958164ff958164ff8c7759ff927e60ff8f7b5cff"},
    {1, "f50b802c8c2c8c2cac15a5ea0a000000",
     "636363ff626262ff636363ff636363ff636363ff646464ff636363ff636363ff"
     "626262ff626262ff626262ff626262ff626262ff616161ff626262ff626262ff"},
    {2, "9d0302684602a280208049399a644b00",
     "443311ff443311ff241304ff1a0902ff41300eff382604ff382709ff2d1c07ff"
     "3a2907ff352402ff382709ff382709ff3a2907ff382604ff42310cff382709ff"},
    {3, "83746e4140d9574504c088daa82d2b00",
     "644d36ff452e17ff361f0fff361f0fff452e17ff452e17ff260f07ff260f07ff"
     "543d26ff736354ff170000ff260f07ff745c45ffd1d1d1ff260f07ff260f07ff"},
    {4, "930561b93f679497415a044ca8a41700",
     "543406ff624922ff624922ff766038ff543406ff543406ff624922ff624922ff"
     "583a0aff5d410eff4e340dff624922ff614713ff614713ff5d410eff4e340dff"},
    {5, "4b81a62d2d9dfc3c4ca42da2922b0000",
     "dad2cfffd9d1ceffd8d0ccffd8d0ccffd7cfcaffd7cfcaffd9d1ceffd8d0ccff"
     "d6cdc8ffd8d0ccffd9d1ceffd9d1ceffd2c9c3ffd8d0ccffd9d1ceffdad2cfff"},
    {6, "db81ee849b566bed1511b608bb625290",
     "d7cecbffd7cecbffd7cecbffd7cecbffd5cdc9ffd3ccc6ffd9cfc6ffd9cfcbff"
     "d3ccc6ffd3ccc6ffd5cdcbffd5cdc9ffd5cdcbffd7cec9ffd9cfcbffd7cec6ff"},
    {7, "87eb076e143aca2008098200f3ff7f00",
     "614e5bff614e5bff614e5bff614e5bff2b1c19ff2b1c19ff2f1e20ff342027ff"
     "060000ff060000ff060000ff060000ff060000ff060000ff060000ff060000ff"},
    {8, "57032a07b0220b010000000000000000",
     "1a5039801a5039801a5039801a5039801a5039801a5039801a5039801a503980"
     "1a5039801a5039801a5039801a5039801a5039801a5039801a5039801a503980"},
    {9, "8fa450d4d08e4a6ca4822042026b7348",
     "322105162211001122110011221100115544112244330b1c44330b1c32210516"
     "7d6644557d664455715532446644223388775566887755667d66445571553244"},
    {10, "d2d2311444014122004002c688376468",
     "150500ff150500ff150500ff261705ff1d0d02ff150500ff2e2008ff4a3e11ff"
     "382c0bff382c0bff322509ff211203ff261705ff2e2008ff382c0bff2e2008ff"},
    {11, "18e8302728a39245a41fb6bf06aa16af",
     "584a20ff60532eff675c36ff584a20ff605327ff675c2eff675c36ff675c2eff"
     "605327ff514120ff60532eff60532eff605327ff584a20ff675c36ff60532eff"},
    {12, "36d0311b1cc2000020088c19c20aa929",
     "180901ff1b0b01ff0c0101ff120501ff1b0b01ff120501ff1e0d02ff0c0101ff"
     "180901ff1b0b01ff120501ff120501ff180901ff150701ff180901ff1b0b01ff"},
    {13, "1f81d601f77774f433b334742f200a05",
     "dcd1cfd2dcd1ccd0dfd1ccd0dfd1ccd0dfd1cfd2dcd1cfd2dcd1cfd2dcd1cfd2"
     "dfd1cfd2dcd1cfd2dfd1cfd2dfd1cfd2dcd1cfd2dcd1cfd2dcd1ccd0dcd1ccd0"},
    {14, "cd013d713dfddcbc5cec8c1c68792a04",
     "d6cfc9ccd7cfcbced7cfcbced7cfcbced6cfc9ccd3cdc5c8d5cec7cad7cfcbce"
     "d3cdc5c8d3cdc5c8d7cfcbced6cfc9ccd6cfc9ccd6cfc9ccd7cfcbced5cec7ca"},
    {15, "059776871eae8405f657d8f5da11b911",
     "7a7a7a12a8a8a815b8b8b816a8a8a81582828212adadad15b4b4b415a4a4a414"
     "96969613b0b0b015b4b4b4159c9c9c149c9c9c14adadad15b0b0b0159c9c9c14"},
    {16, "1502ba8384c13d4490892138c8f3b9ca",
     "646464086363630a6363630c6262620e6363630a6363630c6262620e6666660f"
     "6363630a6363630c6262620e6b6b6b106363630c6363630c6161610f70707011"},
    {17, "e50b40822c0c0021cb0cca3655b77507",
     "6363630062626202636363056363630563636300646464026363630563636308"
     "6262620262626205626262056262620862626202616161056262620862626208"},
    {18, "e911b8b036789e35d40e8b5b32301062",
     "a28e61ffa89468ffa69265ffaf9d71ffa69265ffb19f74ffa89468ff9d885aff"
     "8b7342ff9b8657ffa89468ffbdad84ffb8a77dffaf9d71ffaf9d71ffa89468ff"},
};

TEST(UASTCBlock, DecodesEveryModeExactly)
{
    for (const SGolden& g : kGolden) {
        const std::vector<uint8_t> block = FromHex(g.Block);
        std::vector<uint8_t> pixels(64);
        // The 64-byte buffer is exactly 16 texels of 4 bytes, which the decoder fills.
        ASSERT_TRUE(DecodeUASTCBlock(block.data(), pixels.data())) << "mode " << g.Mode;
        // Compares all 64 bytes at once, so any wrong channel in any texel fails the case.
        EXPECT_EQ(pixels, FromHex(g.Pixels)) << "mode " << g.Mode << " block " << g.Block;
    }
}

TEST(UASTCBlock, WorkedExampleAndPaddingBits)
{
    const std::vector<uint8_t> block = FromHex("815ae351a129d5031732547698badcfe");
    // RGB of each of the 16 texels in row order; alpha is checked apart from them, below.
    const uint8_t expected[16][3] = {{36, 48, 61}, {25, 43, 60}, {30, 45, 60}, {36, 48, 61},
                                     {43, 52, 61}, {48, 55, 62}, {53, 58, 62}, {59, 61, 62},
                                     {67, 65, 63}, {72, 68, 63}, {78, 71, 64}, {83, 74, 64},
                                     {90, 77, 65}, {95, 80, 65}, {101, 83, 65}, {106, 86, 66}};
    uint8_t pixels[64];
    ASSERT_TRUE(DecodeUASTCBlock(block.data(), pixels));
    for (uint32_t t = 0; t < 16; ++t) {
        EXPECT_EQ(std::vector<uint8_t>(pixels + 4 * t, pixels + 4 * t + 3),
                  std::vector<uint8_t>(expected[t], expected[t] + 3))
            << "texel " << t;
        // This block must decode as fully opaque.
        EXPECT_EQ(pixels[4 * t + 3], 255);
    }
    // Mode 1 uses 100 bits; whatever the padding holds, the pixels stay.
    std::vector<uint8_t> mode1 = FromHex(kGolden[1].Block), padded = mode1;
    padded[13] |= 0xF0;
    padded[15] = 0xFF;
    uint8_t a[64], b[64];
    ASSERT_TRUE(DecodeUASTCBlock(mode1.data(), a));
    ASSERT_TRUE(DecodeUASTCBlock(padded.data(), b));
    EXPECT_EQ(0, std::memcmp(a, b, 64));
}

TEST(UASTCBlock, InvalidBlocksAreRefused)
{
    // Byte0 holds the mode code; when PatternBits is non-zero, Pattern is written into the block
    // least significant bit first, starting at bit PatternBit.
    struct SCase {
        const char* Name;
        uint8_t Byte0;
        uint32_t PatternBit, PatternBits, Pattern; // pattern field, when set
    };
    const SCase cases[] = {
        {"reserved mode code", 0x45, 0, 0, 0},
        {"mode 2 pattern 30", 0x1D, 20, 5, 30},
        {"mode 16 pattern 31", 0x15, 29, 5, 31},
        {"mode 7 pattern 19", 0x07, 20, 5, 19},
        {"mode 3 pattern 11", 0x03, 20, 4, 11},
    };
    for (const SCase& c : cases) {
        // The block is zero apart from byte 0, so only the mode code and the pattern can make it
        // invalid.
        uint8_t block[16] = {c.Byte0};
        // Bit n goes to byte n / 8, bit n % 8. For pattern 30 at bit 20 in 5 bits, bits 21..24 are
        // set: bits 5..7 of byte 2 and bit 0 of byte 3.
        for (uint32_t i = 0; i < c.PatternBits; ++i)
            if ((c.Pattern >> i) & 1)
                block[(c.PatternBit + i) / 8] |= uint8_t(1u << ((c.PatternBit + i) % 8));
        uint8_t pixels[64];
        EXPECT_FALSE(DecodeUASTCBlock(block, pixels)) << c.Name;
        // The last pattern in range decodes.
        if (c.PatternBits) {
            // Clears everything but byte 0, so the mode code stays for the in-range retry.
            std::memset(block + 1, 0, 15);
            // The in-range pattern is one below the refused value for the 4-bit and 5-bit limits
            // of 11 and 19, and 29 for the two cases that refuse 30 and 31.
            const uint32_t last = c.Pattern == 11 ? 10 : c.Pattern == 19 ? 18 : 29;
            for (uint32_t i = 0; i < c.PatternBits; ++i)
                if ((last >> i) & 1)
                    block[(c.PatternBit + i) / 8] |= uint8_t(1u << ((c.PatternBit + i) % 8));
            EXPECT_TRUE(DecodeUASTCBlock(block, pixels)) << c.Name;
        }
    }
}

TEST(ETC1S, TinyFileDecodesToItsOnePixelAndSliceChecksum)
{
    CZYNTexture texture;
    // Loading keeps the file's ETC1S blocks; Decode below is the call that turns them into RGBA8.
    ASSERT_TRUE(LoadBasisFromMemory(texture, kTinyETC1S, sizeof(kTinyETC1S)).Ok());
    EXPECT_EQ(texture.GetPixelFormat(), BASISU_ETC1S);
    EXPECT_EQ(texture.Header.Width, 1u);
    EXPECT_EQ(texture.GetColourSpace(), 1u); // flags 0x11
    const CZYNTexture decoded = Decode(texture);
    // One 1 x 1 texel, so exactly 4 bytes.
    ASSERT_EQ(decoded.Data.size(), 4u);
    EXPECT_EQ(decoded.Data, (std::vector<uint8_t>{10, 249, 134, 255}));

    // The descriptor's checksum is that of the slice as ETC1 blocks.
    CETC1SDecoder decoder;
    // The three sections passed lie back to back in the file (100 + 42 = 142, 142 + 5 = 147, 147 +
    // 43 = 190), and the slice that follows starts at byte 190.
    ASSERT_EQ(decoder.DecodeGlobal(kTinyETC1S + 100, 42, 1, kTinyETC1S + 142, 5, 1, kTinyETC1S + 147, 43),
              EETC1SError::None);
    uint16_t crc = 0;
    // The slice checksum is computed through this decoder, so it can only follow the DecodeGlobal
    // call above.
    ASSERT_TRUE(BasisSliceCRC16(&decoder, kTinyETC1S + 190, 1, 1, 1, crc));
    EXPECT_EQ(crc, 0xC571);
}

// A Huffman table in which only `symbol` is used (code: one 0 bit).
void PutSingleSymbolTable(basis::CBasisBitWriter& w, uint32_t symbol)
{
    // The count is symbol + 1, so the one used symbol is the last one in the table.
    w.Put(symbol + 1, 14);
    w.Put(19, 5); // code-length codes up to the 19th in send order, which is length 1
    // Four 3-bit zeros: the first four code-length symbols in send order are unused.
    w.Put(0, 12);
    w.Put(1, 3); // length 0 gets a 1-bit code
    // Thirteen more zeros fill the entries up to the 19th one sent (4 + 1 + 13 + 1 = 19).
    for (uint32_t i = 0; i < 13; ++i)
        w.Put(0, 3);
    w.Put(1, 3); // and so does length 1
    // With two 1-bit codes, 0 means length 0 and 1 means length 1, so every symbol below `symbol`
    // gets length 0 and `symbol` gets length 1.
    for (uint32_t i = 0; i < symbol; ++i)
        w.Put(0, 1);
    w.Put(1, 1);
}

// The first bits of a selector codebook from the global palette: 1 for the
// global form, 0 then 1 for the hybrid one.
void PutSelectorForm(basis::CBasisBitWriter& w, bool hybrid)
{
    // Put writes least significant bit first, so 2 in 2 bits goes out as 0 then 1. The global form
    // is a single 1 bit.
    if (hybrid)
        w.Put(2, 2);
    else
        w.Put(1, 1);
}

TEST(ETC1S, GlobalPaletteSelectorCodebooks)
{
    // Bit 9 of a modifier is the noise modifier, the same bit CountNoiseModifiers counts.
    constexpr int32_t kNoise = 1 << 9;
    struct SCase {
        const char* Name;
        bool Hybrid;
        uint32_t IndexBits, Index;
        int32_t Modifier; // -1: no modifier table
        EETC1SError Result;
        std::optional<uint32_t> Expected; // basisu's unpacking of the entry; else the entry as rebuilt
    };
    const SCase cases[] = {
        {"entry 1", false, 12, 1, -1, EETC1SError::None, {}},
        {"no index bits: entry 0", false, 0, 0, -1, EETC1SError::None, {}},
        {"modifier bit 8", false, 12, 7, 1 << 8, EETC1SError::None, {}},
        {"modifier bit 10", false, 12, 7, 1 << 10, EETC1SError::None, {}},
        {"every modifier bit but noise", false, 12, 4095, 16382 & ~kNoise, EETC1SError::None, {}},
        {"hybrid, named entry", true, 12, 9, 3, EETC1SError::None, {}},
        {"entry past the palette", false, 13, 4096, -1, EETC1SError::SelectorCodebook, {}},
        // The noise modifier, pinned to what basisu 1.15 unpacks.
        {"noise alone", false, 12, 7, kNoise, EETC1SError::None, 0xbad4a4eau},
        {"noise on an all-zero entry (a zero seed)", false, 12, 0, kNoise, EETC1SError::None, 0x00000400u},
        {"noise, then the value swap", false, 12, 7, kNoise | 1 << 8, EETC1SError::None, 0xdf42f27fu},
        {"noise, then invert", false, 12, 3000, kNoise | 1 << 3, EETC1SError::None, 0xefd69a99u},
        {"noise, then contrast and invert", false, 12, 100, kNoise | 5 << 4 | 1 << 3, EETC1SError::None,
         0x00000330u},
        {"shifts and dilate, then noise", false, 12, 2049, kNoise | 1 << 10 | 1 << 11 | 1 << 12, EETC1SError::None,
         0x1ab9fdfdu},
        {"rotation and erode, then noise", false, 12, 1234, kNoise | 1 << 13 | 3, EETC1SError::None, 0x80400414u},
        {"every modifier bit", false, 12, 4095, 16382, EETC1SError::None, 0x80a0a080u},
        {"hybrid, named entry with noise", true, 12, 7, kNoise, EETC1SError::None, 0xbad4a4eau},
    };
    // The stream is written in this order: the form bits, 4 bits of index width, 4 bits of
    // modifier width, then the flag table, then the modifier table, then the entries. A decoder
    // that reads them in another order fails.
    for (const SCase& c : cases) {
        basis::CBasisBitWriter w;
        PutSelectorForm(w, c.Hybrid);
        w.Put(c.IndexBits, 4);
        // 15 modifier bits when a table follows, or 0 for none; 16382 is below 2^14, so every
        // modifier used here fits.
        w.Put(c.Modifier < 0 ? 0 : 15, 4);
        if (c.Hybrid)
            PutSingleSymbolTable(w, 1); // the first entry is named, the rest sent
        if (c.Modifier >= 0)
            PutSingleSymbolTable(w, uint32_t(c.Modifier));
        // The flag table's only symbol is 1, so this single 0 bit decodes to 1. Bit 0 is set, so
        // entry 0 is named, and bit 1 is clear, so entry 1 is sent as raw bits.
        if (c.Hybrid)
            w.Put(0, 1); // the flag symbol of entries 0 to 7
        // With 0 index bits nothing is written and entry 0 is chosen. In the 13-bit case the index
        // 4096 must be refused, while 4095 in 12 bits is accepted.
        w.Put(c.Index, c.IndexBits);
        // The modifier table's lone symbol is coded as one 0 bit and decodes to c.Modifier.
        if (c.Modifier >= 0)
            w.Put(0, 1);
        if (c.Hybrid)
            w.Put(0x12345678, 32); // entry 1, sent as it is
        const std::vector<uint8_t> bytes = w.Finish();
        CETC1SDecoder decoder;
        // Cut short, the stream reads as zero bits: a result either way, never a read past the end.
        for (size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
            (void)decoder.DecodeSelectors(cut.data(), cut.size(), c.Hybrid ? 2 : 1);
        }
        // The hybrid cases hold two entries, the named one and the raw one; every other case holds
        // one.
        ASSERT_EQ(decoder.DecodeSelectors(bytes.data(), bytes.size(), c.Hybrid ? 2 : 1), c.Result) << c.Name;
        if (c.Result != EETC1SError::None)
            continue;
        uint32_t expected = 0;
        // Rebuilds the entry from the index and the modifier, using 0 when there is no modifier
        // table, and must succeed for every accepted case.
        ASSERT_TRUE(GlobalSelectorEntry(c.Index, uint32_t(std::max(c.Modifier, 0)), expected)) << c.Name;
        // Where no pinned value is given, value_or compares the rebuilt entry with itself, so only
        // the pinned cases check the rebuild against a fixed number.
        EXPECT_EQ(expected, c.Expected.value_or(expected)) << c.Name;
        EXPECT_EQ(decoder.Selectors().at(0), expected) << c.Name;
        if (c.Hybrid) {
            EXPECT_EQ(decoder.Selectors().at(1), 0x12345678u) << c.Name;
        }
    }

    // Malformed codebooks: an empty modifier or hybrid flag table.
    for (const bool hybrid : {false, true}) {
        basis::CBasisBitWriter w;
        PutSelectorForm(w, hybrid);
        w.Put(12, 4);
        // With hybrid on and 0 modifier bits, the next table read is the flag table. Without
        // hybrid, 8 modifier bits make it the modifier table. Either way that table holds zero
        // symbols.
        w.Put(hybrid ? 0 : 8, 4);
        w.Put(0, 14);
        const std::vector<uint8_t> bytes = w.Finish();
        CETC1SDecoder decoder;
        // A table of zero symbols in either place must give SelectorCodebook rather than an empty
        // codebook.
        EXPECT_EQ(decoder.DecodeSelectors(bytes.data(), bytes.size(), 1), EETC1SError::SelectorCodebook) << hybrid;
    }
}

TEST(ETC1S, GlobalPaletteModifiersMatchBasisu)
{
    // Needs the external basisu tool; without it the test fails instead of being skipped.
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    // Block i shows palette entry i under a random modifier; written by
    // ETC1SGlobalSelectorPalette.mjs --fixture.
    const std::string dir = CaseFolder("modifiers");
    const std::vector<uint8_t> file =
        zyntest::ReadFileBytes(std::string(ZYN_TEST_DATA_DIR) + "/basis/global_selector_modifiers.basis");
    // The file is copied into the case folder so the tool unpacks the same bytes that were just
    // decoded.
    zyntest::WriteFileBytes(dir + "/mods.basis", file);
    CZYNTexture texture;
    ASSERT_TRUE(LoadBasisFromMemory(texture, file.data(), file.size()).Ok());
    const CZYNTexture decoded = Decode(texture);
    ASSERT_FALSE(decoded.Data.empty());
    ASSERT_TRUE(RunBasisu(dir, "-unpack -no_ktx -file mods.basis"));
    ExpectMatchesTool(decoded, dir, "mods");
}

// How many entries of a selector codebook name a palette entry, and how many
// of those carry the noise modifier, read straight from the codebook's bits.
struct SNamedEntries {
    uint32_t Named = 0, Noise = 0;
};

// Reads the codebook in the same order DecodeSelectors does. If the form is neither global nor
// hybrid, or a table fails to read, it returns zero counts.
SNamedEntries CountNoiseModifiers(const std::vector<uint8_t>& codebook, uint32_t count)
{
    SNamedEntries n;
    CBasisBitReader r(codebook.data(), codebook.size());
    // The && short-circuits, so the second bit is read only when the first is 0.
    const bool global = r.Get(1) != 0, hybrid = !global && r.Get(1) != 0;
    if (!global && !hybrid)
        return n;
    const uint32_t indexBits = r.Get(4), modifierBits = r.Get(4);
    CBasisHuffman flags, modifiers;
    if ((hybrid && !ReadBasisHuffman(r, flags)) || (modifierBits && !ReadBasisHuffman(r, modifiers)))
        return n;
    uint32_t named = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Hybrid codebooks send one flag symbol for each run of 8 entries; bit i % 8 of it says
        // whether entry i names a palette entry.
        if (hybrid && i % 8 == 0)
            named = flags.Decode(r);
        if (hybrid && !((named >> (i % 8)) & 1)) {
            // An entry that is not named is 32 raw bits, skipped here as four reads of 8.
            for (int b = 0; b < 4; ++b)
                (void)r.Get(8);
            continue;
        }
        (void)r.Get(indexBits);
        const uint32_t modifier = modifierBits ? modifiers.Decode(r) : 0;
        ++n.Named;
        // Adds 1 only when bit 9, the noise modifier, is set.
        n.Noise += (modifier >> 9) & 1;
    }
    return n;
}

// A photograph (ImageMagick's built-in "rose:", 70 x 46) as RGBA8, with a
// soft alpha ramp when asked.
CZYNTexture Photo(bool alpha)
{
    const CZYNTexture photo = ReadPNG(std::string(ZYN_TEST_DATA_DIR) + "/basis/rose.png");
    const uint32_t w = photo.Header.Width, h = photo.Header.Height;
    // A failed load leaves Data empty, so the channel count is 0 and the loop below copies
    // nothing.
    const uint32_t channels = photo.Data.empty() ? 0 : GetChannelCount(photo.GetPixelFormat());
    CZYNTexture t(CZYNTextureHeader(PixelFormats::RGBA8, h, w, 1, UnsignedByteNorm));
    for (size_t i = 0; channels >= 3 && i < size_t(w) * h; ++i) {
        for (uint32_t c = 0; c < 3; ++c)
            t.Data[4 * i + c] = photo.Data[channels * i + c];
        // Alpha falls by up to 200 across a row and up to 50 down the image. For 70 x 46, the last
        // pixel gets 255 - 69*200/70 - 45*50/46 = 255 - 197 - 48 = 10.
        t.Data[4 * i + 3] = alpha ? uint8_t(255 - (i % w) * 200 / w - (i / w) * 50 / h) : 255;
    }
    return t;
}

// With 10 or more modifier bits basisu also names palette entries with the
// noise modifier. At 15 bits it fails to build its modifier code and writes
// no file, so 14 is the most a file can have. Few palette bits keep basisu's
// search for each entry short.
struct SNoiseCase {
    // Name also becomes the test name and names the case folder.
    const char* Name;
    // KTX2 picks the output container; Alpha adds the ramp to the source image.
    bool KTX2, Alpha;
    // Passed as they stand to the basisu command line.
    const char* Options;
};

const SNoiseCase kNoiseCases[] = {
    {"mod10_global", false, false, "-global_sel_pal -no_hybrid_sel_cb -global_pal_bits 2 -global_mod_bits 10"},
    {"mod12_q255_global_alpha_mipmaps", false, true,
     "-q 255 -global_sel_pal -no_hybrid_sel_cb -global_pal_bits 1 -global_mod_bits 12 -mipmap"},
    {"mod14_q64_hybrid", false, false, "-q 64 -global_sel_pal -global_pal_bits 1 -global_mod_bits 14"},
    {"ktx2_mod11_hybrid_alpha_mipmaps", true, true, "-global_sel_pal -global_pal_bits 2 -global_mod_bits 11 -mipmap"},
    {"ktx2_mod13_q200_global", true, false,
     "-q 200 -global_sel_pal -no_hybrid_sel_cb -global_pal_bits 1 -global_mod_bits 13"},
};

class GlobalPaletteNoise : public ::testing::TestWithParam<SNoiseCase> {};

TEST_P(GlobalPaletteNoise, DecodesAsBasisu)
{
    ASSERT_TRUE(HaveBasisu()) << "basisu missing: run scripts/setup.sh";
    const SNoiseCase& c = GetParam();
    const std::string dir = CaseFolder(std::string("noise_") + c.Name);
    // The source image is written into the case folder so basisu encodes the same pixels.
    ASSERT_TRUE(Photo(c.Alpha).SaveSurfaceImage(dir + "/src.png", 0, 0, 0).Ok());
    const std::string reference = std::string("ref.") + (c.KTX2 ? "ktx2" : "basis");
    ASSERT_TRUE(RunBasisu(dir, std::string("-file src.png ") + (c.KTX2 ? "-ktx2 " : "") + c.Options +
                                   " -output_file " + reference));
    const CZYNTexture texture(dir + "/" + reference);
    ASSERT_FALSE(texture.Data.empty());
    SBasisLZGlobal global;
    // The global data is read from the file basisu wrote, so the noise count below reflects that
    // file.
    ASSERT_TRUE(GetBasisGlobalData(texture, global));
    const SNamedEntries entries = CountNoiseModifiers(global.Selectors, global.SelectorCount);
    // Guards the case itself: if basisu wrote no noise-modified entry, the comparison below would
    // not exercise noise at all.
    EXPECT_GT(entries.Noise, 0u) << entries.Named << " named entries";
    ExpectDecodesAsBasisu(texture, dir, c.KTX2);
}

// Each test takes its name from the case's Name field.
INSTANTIATE_TEST_SUITE_P(Files, GlobalPaletteNoise, ::testing::ValuesIn(kNoiseCases),
                         [](const ::testing::TestParamInfo<SNoiseCase>& info) { return info.param.Name; });

} // namespace
} // namespace basistest
