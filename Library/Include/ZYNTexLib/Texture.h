// A texture: its header plus all texel data in one buffer, and owned
// sub-textures. Images lie level by level, then array member, then face, then
// depth slice. Loading, saving and the container readers and writers live here.
#pragma once

#include "ZYNTexLib/FileKinds.h"
#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/SaveTransaction.h"
#include "ZYNTexLib/TextureHeader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zyntexture {

// A texture's texel bytes: a byte vector whose storage comes from malloc and
// grows and shrinks through realloc. Growing leaves the new bytes
// uninitialised (whoever grows it writes every byte it exposes; use
// assign(n, 0) or AllocateData() where zeros are meant), and a large buffer
// grows or shrinks without its bytes being copied, since the C library remaps
// its pages: a MIP chain can be built behind level 0 where level 0 lies, and a
// narrowing conversion hands back the memory it no longer needs. It converts
// to and from std::vector<uint8_t> and compares with one, so code written
// against a plain byte vector keeps working. Allocation failure throws
// std::bad_alloc, a size above max_size() std::length_error, as a vector does.
class CTextureBuffer {
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = uint8_t&;
    using const_reference = const uint8_t&;
    using pointer = uint8_t*;
    using const_pointer = const uint8_t*;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    CTextureBuffer() noexcept = default;
    // n bytes left uninitialised.
    explicit CTextureBuffer(size_t n) { resize(n); }
    CTextureBuffer(size_t n, uint8_t value) { assign(n, value); }
    CTextureBuffer(const uint8_t* first, const uint8_t* last) { assign(first, last); }
    CTextureBuffer(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.end()); }
    CTextureBuffer(const std::vector<uint8_t>& bytes) { assign(bytes.data(), bytes.data() + bytes.size()); }
    CTextureBuffer(const CTextureBuffer& other) { assign(other.begin(), other.end()); }
    CTextureBuffer(CTextureBuffer&& other) noexcept
        : m_Data(std::exchange(other.m_Data, nullptr)), m_Size(std::exchange(other.m_Size, 0)),
          m_Capacity(std::exchange(other.m_Capacity, 0))
    {
    }
    ~CTextureBuffer() { std::free(m_Data); }

    CTextureBuffer& operator=(const CTextureBuffer& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    CTextureBuffer& operator=(CTextureBuffer&& other) noexcept
    {
        if (this != &other) {
            std::free(m_Data);
            m_Data = std::exchange(other.m_Data, nullptr);
            m_Size = std::exchange(other.m_Size, 0);
            m_Capacity = std::exchange(other.m_Capacity, 0);
        }
        return *this;
    }
    CTextureBuffer& operator=(const std::vector<uint8_t>& bytes)
    {
        assign(bytes.data(), bytes.data() + bytes.size());
        return *this;
    }
    CTextureBuffer& operator=(std::initializer_list<uint8_t> bytes)
    {
        assign(bytes.begin(), bytes.end());
        return *this;
    }
    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }

    uint8_t* data() noexcept { return m_Data; }
    const uint8_t* data() const noexcept { return m_Data; }
    size_t size() const noexcept { return m_Size; }
    size_t capacity() const noexcept { return m_Capacity; }
    bool empty() const noexcept { return m_Size == 0; }
    static constexpr size_t max_size() noexcept { return size_t(PTRDIFF_MAX); }

    uint8_t* begin() noexcept { return m_Data; }
    uint8_t* end() noexcept { return m_Data + m_Size; }
    const uint8_t* begin() const noexcept { return m_Data; }
    const uint8_t* end() const noexcept { return m_Data + m_Size; }
    const uint8_t* cbegin() const noexcept { return m_Data; }
    const uint8_t* cend() const noexcept { return m_Data + m_Size; }
    uint8_t& operator[](size_t i) noexcept { return m_Data[i]; }
    const uint8_t& operator[](size_t i) const noexcept { return m_Data[i]; }
    uint8_t& front() noexcept { return m_Data[0]; }
    const uint8_t& front() const noexcept { return m_Data[0]; }
    uint8_t& back() noexcept { return m_Data[m_Size - 1]; }
    const uint8_t& back() const noexcept { return m_Data[m_Size - 1]; }

    // Sizes the buffer to n bytes; new bytes are left uninitialised.
    void resize(size_t n)
    {
        if (n > m_Capacity)
            Reallocate(std::max(n, m_Size * 2));
        PatternGrown(m_Size, n);
        m_Size = n;
    }
    void resize(size_t n, uint8_t value)
    {
        const size_t old = m_Size;
        resize(n);
        if (n > old)
            std::memset(m_Data + old, value, n - old);
    }
    // Makes room for n bytes without changing the size.
    void reserve(size_t n)
    {
        if (n > m_Capacity)
            Reallocate(n);
    }
    // Gives back the storage past the size.
    void shrink_to_fit()
    {
        if (m_Capacity > m_Size)
            Reallocate(m_Size);
    }
    // Empties the buffer, keeping its storage.
    void clear() noexcept { m_Size = 0; }
    void assign(size_t n, uint8_t value)
    {
        if (value == 0 && n > m_Capacity) {
            AllocateZeroed(n);
            return;
        }
        m_Size = 0;
        resize(n, value);
    }
    void assign(const uint8_t* first, const uint8_t* last)
    {
        const size_t n = size_t(last - first);
        if (n > m_Capacity) {
            // Nothing of the old bytes is kept: no need to copy them on the way.
            std::free(m_Data);
            m_Data = nullptr;
            m_Size = m_Capacity = 0;
            Reallocate(n);
        }
        if (n != 0)
            std::memmove(m_Data, first, n);
        m_Size = n;
    }
    void push_back(uint8_t value)
    {
        if (m_Size == m_Capacity)
            Reallocate(std::max<size_t>(16, m_Size * 2));
        m_Data[m_Size++] = value;
    }
    void pop_back() noexcept { --m_Size; }
    // Inserts [first, last), which must not lie inside this buffer.
    uint8_t* insert(const uint8_t* position, const uint8_t* first, const uint8_t* last)
    {
        const size_t at = size_t(position - m_Data), n = size_t(last - first);
        if (m_Size + n > m_Capacity)
            Reallocate(std::max(m_Size + n, m_Size * 2));
        std::memmove(m_Data + at + n, m_Data + at, m_Size - at);
        if (n != 0)
            std::memcpy(m_Data + at, first, n);
        m_Size += n;
        return m_Data + at;
    }
    uint8_t* erase(const uint8_t* first, const uint8_t* last) noexcept
    {
        const size_t at = size_t(first - m_Data), n = size_t(last - first);
        std::memmove(m_Data + at, m_Data + at + n, m_Size - at - n);
        m_Size -= n;
        return m_Data + at;
    }
    uint8_t* erase(const uint8_t* position) noexcept { return erase(position, position + 1); }
    void swap(CTextureBuffer& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

    friend bool operator==(const CTextureBuffer& a, const CTextureBuffer& b) noexcept
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
    friend bool operator==(const CTextureBuffer& a, const std::vector<uint8_t>& b) noexcept
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }

private:
    // Moves the storage to exactly n bytes of capacity (n >= size, or the
    // bytes past n are dropped); the bytes kept stay as they were.
    void Reallocate(size_t n);
    // Replaces the storage with n zero bytes from calloc, which for a large
    // buffer maps zero pages that cost nothing until they are written.
    void AllocateZeroed(size_t n);
    // Gives bytes [from, to) the pattern tests may ask for, so that bytes
    // left unwritten show; nothing otherwise.
    void PatternGrown(size_t from, size_t to) noexcept;

    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// What a file that CZYNTexture::SaveFile writes keeps of the texture's colour
// space: the container's name for messages ("KTX 1.1", "DDS", ...) and the
// colour space the file reads back with. That differs from the texture's own
// where the container has no code for it.
struct SSavedColourSpace {
    const char* Container;
    uint32_t ColourSpace;
};

// What the surface images that SaveSurfaceImage writes under a name lose of a
// texture's values, for a warning. PNG, JPEG, BMP and TGA hold 8 bits a
// channel from 0 to 1, JPEG and Radiance HDR no alpha, Radiance HDR no
// negative values. Only values the texture really holds count: an alpha that
// is opaque everywhere is no loss, nor are values that sit on 8-bit steps.
struct SSurfaceImageLoss {
    const char* FileType = nullptr; // "PNG", "JPEG", ... for messages; null when no image writer takes the name
    bool EightBits = false; // the file holds 8 bits a channel from 0 to 1 (all but Radiance HDR)
    bool Alpha = false;    // some alpha is not opaque, and the file has none
    bool Negative = false; // some value is negative and becomes 0
    bool Above = false;    // some value lies above 1 and becomes 1 (8-bit files)
    bool Rounded = false;  // some value does not come back from the 8 bits the file stores in its colour
                           // space (8-bit files)
    bool NaN = false;      // some value is NaN and becomes 0
    bool Huge = false;     // some value lies beyond the largest the file holds (infinity included) and
                           // becomes HighestHeld (Radiance HDR)
    float HighestHeld = 0.0f;
    bool Float = false;    // the texture holds float values (for the wording)
    uint32_t Bits = 0;     // the bits a channel the texture keeps (for the wording)
};

struct STranscodeOptions;

class CZYNTexture : public CZYNTextureHeader {
public:
    CZYNTexture() = default;
    // Copies the header; allocates GetDataSize() zeroed bytes (none when 0) and
    // copies that many bytes from data when given.
    explicit CZYNTexture(const CZYNTextureHeader& header, const void* data = nullptr);
    // Copies the header and allocates GetDataSize() bytes left uninitialised:
    // for results whose every byte the caller writes.
    struct SUninitialised {};
    CZYNTexture(const CZYNTextureHeader& header, SUninitialised);
    // Loads a file chosen by its extension. A file that cannot be read leaves a
    // texture without data; nothing is thrown for bad input. Load says why.
    explicit CZYNTexture(const std::string& utf8Path);
    CZYNTexture(const CZYNTexture& other);
    CZYNTexture& operator=(const CZYNTexture& other);
    // Takes header, metadata, data and sub-textures; the source keeps its header
    // fields but is left without metadata, data and sub-textures.
    CZYNTexture(CZYNTexture&& other) noexcept;
    CZYNTexture& operator=(CZYNTexture&& other) noexcept;
    ~CZYNTexture() override = default;

    void SetUnsizedFormatParameters(uint32_t a, uint32_t b, uint32_t c) override;

    // Byte offset of an image; checks nothing.
    uint64_t GetDataOffset(uint32_t level, uint32_t arrayMember, uint32_t face, uint32_t slice) const;
    // Start of an image, or null for an index out of range or empty data.
    uint8_t* GetDataPtr(uint32_t level, uint32_t arrayMember, uint32_t face, uint32_t slice);
    const uint8_t* GetDataPtr(uint32_t level, uint32_t arrayMember, uint32_t face, uint32_t slice) const;
    // Sizes Data to GetDataSize() (new bytes zero); false when that size is 0.
    [[nodiscard]] bool AllocateData();
    // The same, but new bytes are left uninitialised: for readers and steps
    // that write every byte.
    [[nodiscard]] bool AllocateUninitialisedData();
    // Adds a padding block so that a ZYN file's texel data starts aligned.
    void AddPaddingMetaData(uint32_t alignment);

    // Writes the whole texture in its current format into the container named by
    // the extension (ZYN for any other). Saves replace a regular file through a
    // temporary beside it (a symbolic link is followed), write into a character
    // device or FIFO directly, and refuse directories and other non-files; a
    // failed save leaves no new file. The failures of the three saves below,
    // whose Detail() is the reason in words for a message line:
    // - Unsupported: the texture cannot go into the file. A container without
    //   room for all of it (CheckContainerHolds) is refused before anything is
    //   written, with that check's sentence as the detail; a writer that
    //   refuses the texture gives no detail.
    // - CannotWrite: the file's side refused, DescribeSaveError's words ("is a
    //   directory", "cannot open: ...", "No space left on device").
    // jobs bounds the threads a writer may use (0 = the whole worker pool,
    // 1 = the calling thread only); the bytes do not depend on it.
    CResult SaveFile(const std::string& utf8Path, uint32_t jobs = 0) const;
    // The container SaveFile (or, with legacy, SaveLegacyFile) chooses for
    // utf8Path and the colour space its file would read back with; nothing is
    // written.
    SSavedColourSpace GetSavedColourSpace(const std::string& utf8Path, bool legacy = false) const;
    // Writes the legacy version 2 ZYN container, failing as SaveFile does.
    CResult SaveLegacyFile(const std::string& utf8Path) const;
    // Writes level 0 of one surface as PNG, JPEG, BMP, TGA or Radiance HDR,
    // failing as SaveFile does; a surface that cannot be converted to what the
    // file type holds is Unsupported with the reason.
    CResult SaveSurfaceImage(const std::string& utf8Path, uint32_t arrayMember, uint32_t face,
                             uint32_t slice) const;
    // What the images SaveSurfaceImage writes under utf8Path lose of this
    // texture; nothing is written. With savedAs, of the texture as a
    // TranscodeTexture to savedAs would leave it, the texture itself
    // unchanged; a block-compressed savedAs is not encoded: the channels its
    // codec decodes to are weighed instead. A texture that cannot be
    // converted for weighing is reported by its file type alone.
    SSurfaceImageLoss GetSurfaceImageLoss(const std::string& utf8Path,
                                          const STranscodeOptions* savedAs = nullptr) const;

    // Replaces this texture by the file at utf8Path, the reader chosen by the
    // extension. Only regular files are read. On failure the texture is left
    // empty (no data, default header) and the result says why: CannotOpen
    // with the system's words, Truncated, TooLarge, Unsupported or Invalid.
    // A file whose images do not fit in memory throws std::bad_alloc (or, past
    // max_size(), std::length_error), the texture again left empty.
    CResult Load(const std::string& utf8Path);

    // Container readers fill this (newly constructed) texture. On failure
    // they may leave it partly filled (Load empties it) and say why: the data
    // ends early (Truncated), declares sizes beyond the file or the library's
    // limits (TooLarge), names a format or feature not read here
    // (Unsupported), or contradicts itself (Invalid). Running out of memory
    // throws std::bad_alloc.
    CResult ReadZYNFile(FILE* file);
    CResult ReadDDSFile(FILE* file);
    CResult ReadKTXFile(std::istream& stream);
    CResult ReadASTCFile(std::istream& stream);
    CResult ReadBASISFile(std::istream& stream);
    CResult ReadEXRFile(std::istream& stream);
    // Decodes an ordinary image (PNG, JPEG, BMP, GIF, PSD, PIC, PNM, HDR, TGA).
    CResult ReadImageFile(FILE* file);

    // Container writers; false when the texture cannot be written or the stream fails.
    [[nodiscard]] bool WriteZYNFile(std::ostream& stream) const;
    [[nodiscard]] bool WriteKTX1File(std::ostream& stream) const;
    [[nodiscard]] bool WriteKTX2File(std::ostream& stream) const;
    [[nodiscard]] bool WriteDDSFile(std::ostream& stream) const;
    [[nodiscard]] bool WriteASTCFile(std::ostream& stream) const;
    [[nodiscard]] bool WriteBASISFile(std::ostream& stream) const;
    // C source: one array, named after `name` made into a C identifier, that
    // holds exactly the bytes WriteZYNFile writes. Large data is formatted on
    // at most `jobs` threads (as SaveFile), the text the same for any count.
    [[nodiscard]] bool WriteCHeaderFile(std::ostream& stream, const std::string& name, uint32_t jobs = 0) const;

    CTextureBuffer Data;
    std::vector<std::unique_ptr<CZYNTexture>> SubTextures;
};

// How CheckContainerHolds reads the texture's pixel format.
enum class ZYNTexLibHoldsCheck : uint32_t {
    // The format, channel type and colour space as they are.
    AsItIs = 0,
    // The format the texture is about to be encoded to: an enumerated format,
    // whose codec may record a channel type of its own, is refused only when
    // the container holds it under no channel type.
    BeforeEncoding = 1,
};

// Whether a save has room in its container for all of the texture: the
// container SaveFile chooses for utf8Path, or with legacy SaveLegacyFile's.
// It checks the format (the writer has a code for it) and the shape (MIP
// levels, faces, array members, depth). On refusal the result is
// Unsupported and Detail() is one sentence naming the container, what it
// cannot hold and the containers that can, for a message line: "ASTC files
// cannot hold several MIP levels (this texture has 5); ZYN, KTX 1.1 or
// KTX 2.0 files can". A format the container's files have a code for, which
// its writer does not write, is named so: "KTX 2.0 files can hold B5 G6 R5,
// but this tool does not write it to them; it writes it to ZYN files". Only
// the header is read.
CResult CheckContainerHolds(const CZYNTextureHeader& texture, const std::string& utf8Path, bool legacy,
                            ZYNTexLibHoldsCheck check = ZYNTexLibHoldsCheck::AsItIs);

// Which reader a path's extension selects (case does not matter): the
// extension's row in kFileKinds, Image for one no row names.
ZYNTexLibContainerType ClassifyFileExtension(const std::string& utf8Path);

// The extensions (lower case, without the dot) that SaveSurfaceImage writes,
// and those for which SaveFile writes a container other than ZYN (any other
// extension, none included, gets ZYN); each in table order.
std::vector<std::string> SurfaceImageExtensions();
std::vector<std::string> ContainerExtensions();

// Opens a file by UTF-8 path with a C mode string ("rb", "wb"); null on failure.
FILE* OpenFileUtf8(const std::string& utf8Path, const char* mode);

} // namespace zyntexture
