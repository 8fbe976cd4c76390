// A texture: its header plus all texel data in one buffer, and owned
// sub-textures. Images lie level by level, then array member, then face, then
// depth slice. Loading, saving and the container readers and writers live here.
#pragma once

#include "ZYNTexLib/TextureHeader.h"

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zyntexture {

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
    bool Commit(SSaveError* error = nullptr);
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
    // Loads a file chosen by its extension. A file that cannot be read leaves a
    // texture without data; nothing is thrown for bad input.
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
    bool AllocateData();
    // Adds a padding block so that a ZYN file's texel data starts aligned.
    void AddPaddingMetaData(uint32_t alignment);

    // Writes the whole texture in its current format into the container named by
    // the extension (ZYN for any other). A failed writer leaves no new file.
    // Saves replace a regular file through a temporary beside it (a symbolic
    // link is followed), write into a character device or FIFO directly, and
    // refuse directories and other non-files. When given, error receives the
    // cause of a failure on the file's side; it stays None when the writer
    // itself refused the texture.
    bool SaveFile(const std::string& utf8Path, SSaveError* error = nullptr) const;
    // Writes the legacy version 2 ZYN container.
    bool SaveLegacyFile(const std::string& utf8Path, SSaveError* error = nullptr) const;
    // Writes level 0 of one surface as PNG, JPEG, BMP, TGA or Radiance HDR.
    bool SaveSurfaceImage(const std::string& utf8Path, uint32_t arrayMember, uint32_t face, uint32_t slice,
                          SSaveError* error = nullptr) const;

    // Container readers fill this (newly constructed) texture; false on any problem.
    bool ReadZYNFile(FILE* file);
    bool ReadDDSFile(FILE* file);
    bool ReadKTXFile(std::istream& stream);
    bool ReadASTCFile(std::istream& stream);
    bool ReadBASISFile(std::istream& stream);
    bool ReadEXRFile(std::istream& stream);
    // Decodes an ordinary image (PNG, JPEG, BMP, GIF, PSD, PIC, PNM, HDR, TGA).
    bool ReadImageFile(FILE* file);

    // Container writers; false when the texture cannot be written or the stream fails.
    bool WriteZYNFile(std::ostream& stream) const;
    bool WriteKTX1File(std::ostream& stream) const;
    bool WriteKTX2File(std::ostream& stream) const;
    bool WriteDDSFile(std::ostream& stream) const;
    bool WriteASTCFile(std::ostream& stream) const;
    bool WriteBASISFile(std::ostream& stream) const;
    // C source: one array, named after `name` made into a C identifier, that
    // holds exactly the bytes WriteZYNFile writes.
    bool WriteCHeaderFile(std::ostream& stream, const std::string& name) const;

    std::vector<uint8_t> Data;
    std::vector<std::unique_ptr<CZYNTexture>> SubTextures;
};

// Which reader a path's extension selects (case does not matter).
enum class ZYNTexLibContainerType : uint32_t { KTX = 0, ASTC = 1, BASIS = 2, DDS = 3, ZYN = 4, EXR = 5, Image = 6 };
ZYNTexLibContainerType ClassifyFileExtension(const std::string& utf8Path);

// Why the loader cannot read a file, when the file itself says so (for example
// "unsupported supercompression (Zstandard)" for a KTX 2.0 file); empty when
// there is nothing more specific to say than that it is invalid.
std::string DescribeUnreadableFile(const std::string& utf8Path);

// Opens a file by UTF-8 path with a C mode string ("rb", "wb"); null on failure.
FILE* OpenFileUtf8(const std::string& utf8Path, const char* mode);

} // namespace zyntexture
