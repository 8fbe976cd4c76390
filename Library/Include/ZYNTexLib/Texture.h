// A texture: its header plus all texel data in one buffer, and owned
// sub-textures. Images lie level by level, then array member, then face, then
// depth slice. Loading, saving and the container readers and writers live here.
#pragma once

#include "ZYNTexLib/Result.h"
#include "ZYNTexLib/TextureHeader.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zyntexture {

namespace detail {
// Fresh bytes are filled with this value when a test asks for it (see
// SetTextureBufferFillForTesting); 0 means leave them as the heap gives them.
int TextureBufferTestFill() noexcept;
} // namespace detail

// Allocator that leaves new elements default-initialised: growing a byte
// buffer that is about to be overwritten costs no memset and no page touch.
template <typename T>
struct SDefaultInitAllocator {
    using value_type = T;
    SDefaultInitAllocator() noexcept = default;
    template <typename U>
    SDefaultInitAllocator(const SDefaultInitAllocator<U>&) noexcept
    {
    }
    template <typename U>
    struct rebind {
        using other = SDefaultInitAllocator<U>;
    };

    T* allocate(size_t n)
    {
        T* p = std::allocator<T>().allocate(n);
        if (const int fill = detail::TextureBufferTestFill())
            std::memset(static_cast<void*>(p), fill & 0xFF, n * sizeof(T));
        return p;
    }
    void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const SDefaultInitAllocator&, const SDefaultInitAllocator&) noexcept { return true; }
};

// A texture's texel bytes. A std::vector whose resize() leaves new bytes
// uninitialised: whoever grows it writes every byte it exposes (use
// assign(n, 0) or AllocateData() where zeros are meant). It converts to and
// from std::vector<uint8_t> and compares with one, so code written against a
// plain byte vector keeps working.
class CTextureBuffer : public std::vector<uint8_t, SDefaultInitAllocator<uint8_t>> {
public:
    using Base = std::vector<uint8_t, SDefaultInitAllocator<uint8_t>>;
    using Base::Base;
    using Base::operator=;
    CTextureBuffer() = default;
    CTextureBuffer(const std::vector<uint8_t>& bytes) : Base(bytes.begin(), bytes.end()) {}
    CTextureBuffer& operator=(const std::vector<uint8_t>& bytes)
    {
        assign(bytes.begin(), bytes.end());
        return *this;
    }
    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }

    friend bool operator==(const CTextureBuffer& a, const CTextureBuffer& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
    friend bool operator==(const CTextureBuffer& a, const std::vector<uint8_t>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }
};

// Makes every later texture buffer allocation start filled with `value`
// (1..255; 0 turns it off), so that tests can show no byte of a result was
// left unwritten. Not for use while other threads allocate buffers.
void SetTextureBufferFillForTesting(uint8_t value);

// Why a save failed on the file's side.
struct SSaveError {
    enum class EKind { None, NotAFile, CannotOpen, CannotWrite };
    EKind Kind = EKind::None;
    int SystemError = 0; // errno of the failed call, for CannotOpen and CannotWrite
};

// Holds back the saves that this thread makes while the batch exists: each
// file is written in full to its temporary, and Commit() puts them all in
// place together. A batch destroyed without Commit() removes every temporary,
// so a failed run neither adds files nor changes existing ones. Writes into
// devices and FIFOs cannot be held back and happen at once. Batches nest; the
// innermost one holds.
class CSaveBatch {
public:
    CSaveBatch();
    ~CSaveBatch();
    CSaveBatch(const CSaveBatch&) = delete;
    CSaveBatch& operator=(const CSaveBatch&) = delete;

    // Renames every held file over its target, in the order saved; false (and
    // the cause in error) when one fails, the rest then being removed.
    [[nodiscard]] bool Commit(SSaveError* error = nullptr);
    // The targets of the files held so far, in the order saved.
    std::vector<std::string> HeldTargets() const;

    // Used by the save path: the innermost batch of this thread, or null.
    static thread_local CSaveBatch* Current;
    void Hold(const std::string& temporary, const std::string& target, int slot);

private:
    struct SHeld;
    std::vector<SHeld> m_Held;
    CSaveBatch* m_Previous;
};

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
    // the extension (ZYN for any other). A failed writer leaves no new file.
    // Saves replace a regular file through a temporary beside it (a symbolic
    // link is followed), write into a character device or FIFO directly, and
    // refuse directories and other non-files. When given, error receives the
    // cause of a failure on the file's side; it stays None when the writer
    // itself refused the texture.
    [[nodiscard]] bool SaveFile(const std::string& utf8Path, SSaveError* error = nullptr) const;
    // Writes the legacy version 2 ZYN container.
    [[nodiscard]] bool SaveLegacyFile(const std::string& utf8Path, SSaveError* error = nullptr) const;
    // Writes level 0 of one surface as PNG, JPEG, BMP, TGA or Radiance HDR.
    [[nodiscard]]
    bool SaveSurfaceImage(const std::string& utf8Path, uint32_t arrayMember, uint32_t face, uint32_t slice,
                          SSaveError* error = nullptr) const;

    // Replaces this texture by the file at utf8Path, the reader chosen by the
    // extension. Only regular files are read. On failure the texture is left
    // empty (no data, default header) and the result says why: CannotOpen
    // with the system's words, Truncated, TooLarge, Unsupported or Invalid.
    CResult Load(const std::string& utf8Path);

    // Container readers fill this (newly constructed) texture. On failure
    // they may leave it partly filled (Load empties it) and say why: the data
    // ends early (Truncated), declares sizes beyond the file or the library's
    // limits (TooLarge), names a format or feature not read here
    // (Unsupported), or contradicts itself (Invalid).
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
    // holds exactly the bytes WriteZYNFile writes.
    [[nodiscard]] bool WriteCHeaderFile(std::ostream& stream, const std::string& name) const;

    CTextureBuffer Data;
    std::vector<std::unique_ptr<CZYNTexture>> SubTextures;
};

// Which reader a path's extension selects (case does not matter).
enum class ZYNTexLibContainerType : uint32_t { KTX = 0, ASTC = 1, BASIS = 2, DDS = 3, ZYN = 4, EXR = 5, Image = 6 };
ZYNTexLibContainerType ClassifyFileExtension(const std::string& utf8Path);

// Opens a file by UTF-8 path with a C mode string ("rb", "wb"); null on failure.
FILE* OpenFileUtf8(const std::string& utf8Path, const char* mode);

} // namespace zyntexture
