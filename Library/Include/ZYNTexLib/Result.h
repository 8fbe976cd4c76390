// The result of a library operation that can fail for a reason worth telling
// (a refused file, a conversion that cannot be made, a save the file system
// refused): success, or the reason. The readers, the saves, the transcode,
// the public codec calls and the codec entries behind the transcode return
// it. A size is asked of a function of its own (GetETCDecodedSize,
// GetZYNTCDataSize), never read from a result. Questions (IsCompressedFormat),
// the image operations and the container stream writers answer bool: they
// have nothing to say beyond yes or no. Inner loops behind the edge keep
// cheaper forms. A success holds an empty string: returning one costs little.
//
// CResult has no conversion to bool or to an integer on purpose: success is
// always asked for by name, `if (!result.Ok())`, so a call written for another
// convention does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace zyntexture {

// Why an operation failed.
enum class ZYNTexLibStatus : uint32_t {
    Ok = 0,
    Invalid,     // the data contradicts its own format (bad signature, inconsistent header)
    Truncated,   // the data ends before what its header declares
    TooLarge,    // the declared sizes exceed what the library builds or the data could hold
    Unsupported, // well formed, but a format or feature this library does not read or convert
    CannotOpen,  // the file system refused the file; the detail is the system's words
    NotAFile,    // a folder, device or other thing that is not a regular file
    CannotWrite, // a save the file system refused; the detail is the cause in words
};

class [[nodiscard]] CResult {
public:
    static CResult Success() { return CResult(ZYNTexLibStatus::Ok, std::string()); }
    // detail, when given, names the particular cause ("supercompression
    // (Zstandard)", "pixel format 1234"). Details end up in messages and may
    // quote a file, so they are kept as PrintableText of at most
    // kMaxDetailBytes bytes.
    static CResult Failure(ZYNTexLibStatus status, std::string detail = std::string());
    static constexpr size_t kMaxDetailBytes = 512;

    bool Ok() const { return m_Status == ZYNTexLibStatus::Ok; }
    ZYNTexLibStatus Status() const { return m_Status; }
    const std::string& Detail() const { return m_Detail; }
    // The reason in words for a message line: "truncated", "too large: ...",
    // "unsupported supercompression (Zstandard)", "invalid file"; empty on
    // success. Unsupported reads "unsupported " + detail ("unsupported
    // format" without one); the others their word, then ": " + detail.
    std::string Describe() const;

private:
    CResult(ZYNTexLibStatus status, std::string detail) : m_Status(status), m_Detail(std::move(detail)) {}
    ZYNTexLibStatus m_Status;
    std::string m_Detail;
};

// Shorthands for the readers and converters.
inline CResult FailTruncated(std::string detail = std::string())
{
    return CResult::Failure(ZYNTexLibStatus::Truncated, std::move(detail));
}
inline CResult FailTooLarge(std::string detail = std::string())
{
    return CResult::Failure(ZYNTexLibStatus::TooLarge, std::move(detail));
}
inline CResult FailUnsupported(std::string detail = std::string())
{
    return CResult::Failure(ZYNTexLibStatus::Unsupported, std::move(detail));
}
inline CResult FailInvalid(std::string detail = std::string())
{
    return CResult::Failure(ZYNTexLibStatus::Invalid, std::move(detail));
}

} // namespace zyntexture
