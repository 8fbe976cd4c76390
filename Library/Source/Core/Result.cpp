/*
 * Builds failure results and renders a status with its optional detail as a short message. Failure
 * escapes and caps the detail, and Describe joins a status word with it.
 */
#include "ZYNTexLib/Result.h"

#include "ZYNTexLib/StringUtils.h"

namespace zyntexture {

CResult CResult::Failure(ZYNTexLibStatus status, std::string detail)
{
    // Ok is turned into Invalid, so a failure never carries the success status.
    return CResult(status == ZYNTexLibStatus::Ok ? ZYNTexLibStatus::Invalid : status,
                   PrintableText(detail, kMaxDetailBytes));
}

std::string CResult::Describe() const
{
    const char* word = "";
    switch (m_Status) {
    case ZYNTexLibStatus::Ok:
        return std::string();
    case ZYNTexLibStatus::Unsupported:
        // Unsupported joins its detail with a space: detail "DDS" gives "unsupported DDS", and an
        // empty detail gives "unsupported format".
        return "unsupported " + (m_Detail.empty() ? std::string("format") : m_Detail);
    case ZYNTexLibStatus::Invalid:
        word = "invalid file";
        break;
    case ZYNTexLibStatus::Truncated:
        word = "truncated";
        break;
    case ZYNTexLibStatus::TooLarge:
        word = "too large";
        break;
    case ZYNTexLibStatus::NotAFile:
        word = "not a file";
        break;
    case ZYNTexLibStatus::CannotOpen:
        word = "cannot open";
        break;
    case ZYNTexLibStatus::CannotWrite:
        word = "cannot write";
        break;
    }
    return m_Detail.empty() ? std::string(word) : word + (": " + m_Detail);
}

} // namespace zyntexture
