// The 4x4 block layer of the ETC encoder: one object per block holding its
// source pixels and its current best encoding, refined one iteration at a
// time, and the list that orders the blocks not yet done by their error.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Etc {

class Image;

// How a block's error is measured.
enum class ErrorMetric : uint32_t { RGBA = 0, RGBX = 1, REC709 = 2, NUMERIC = 3, NORMALXYZ = 4, RGBA_WEIGHTED = 5 };

// The block kinds an image can be encoded to; the sRGB forms share the bits
// of their linear forms.
enum class BlockFormat : uint32_t { ETC1, RGB8, RGBA8, RGB8A1, R11, SIGNED_R11, RG11, SIGNED_RG11 };

// The pixels of one block as the encodings see them: row by row (4y + x),
// channels quantised to the range of the target, and whether each pixel lies
// inside the image (pixels outside carry no error).
struct BlockPixels {
    int Colour[16][3];  // 0..255
    int Alpha[16];      // 0..255
    int Channel[2][16]; // 11-bit targets of red and green: 0..2047, or -1023..1023 when signed
    bool Inside[16];
    int Weights[3]; // error weight of R, G, B
};

// One block's encoding: a search refined by successive iterations, keeping
// the best bits found so far.
class Block4x4Encoding {
public:
    virtual ~Block4x4Encoding() = default;
    // One more round of search, each wider than the last.
    virtual void PerformIteration(float effort) = 0;
    // Writes the block's bits (8 or 16 bytes) at out.
    virtual void SetEncodingBits(uint8_t* out) const = 0;
    // Weighted squared error of the best bits so far.
    virtual uint64_t GetError() const = 0;
    // True when further iterations cannot improve the block.
    virtual bool IsDone() const = 0;
};

class Block4x4 {
public:
    Block4x4() = default;
    ~Block4x4() = default;

    // Reads the block whose top-left pixel is (x, y) from the image's source
    // (pixels beyond the edge repeat the last column and row, and carry no
    // error), picks the encoding for the image's format and adds to the
    // image's pixel statistics. encodingBits: the block's place in the output.
    void InitFromSource(Image* image, uint32_t x, uint32_t y, uint8_t* encodingBits, ErrorMetric metric);
    void PerformEncodingIteration(float effort) { m_encoding->PerformIteration(effort); }
    void SetEncodingBits() const { m_encoding->SetEncodingBits(m_encodingBits); }
    uint64_t GetError() const { return m_encoding->GetError(); }
    bool IsDone() const { return m_encoding->IsDone(); }

private:
    std::unique_ptr<Block4x4Encoding> m_encoding;
    uint8_t* m_encodingBits = nullptr;
};

// The blocks not yet done, ordered by error, worst first: blocks fall into
// buckets by their error relative to the worst one and keep block order
// within a bucket, so the order never depends on timing.
class SortedBlockList {
public:
    struct Link {
        Block4x4* Block = nullptr;
        Link* Next = nullptr;
    };

    SortedBlockList(uint32_t maxBlocks, uint32_t buckets);
    void AddBlock(Block4x4* block);
    // Rebuilds the linked list from the blocks that are not done.
    void Sort();
    uint32_t GetNumberOfSortedBlocks() const { return m_sortedCount; }
    Link* GetLinkHead() { return m_head; }

private:
    std::vector<Block4x4*> m_blocks;
    std::vector<Link> m_links;
    std::vector<std::vector<Link*>> m_buckets;
    Link* m_head = nullptr;
    uint32_t m_sortedCount = 0;
};

} // namespace Etc
