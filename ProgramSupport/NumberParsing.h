// The one reader of the numbers that options take. The whole text must be a
// single number of the kind asked for: no blanks, no trailing text ("64px",
// "1e3" and "1.9" are not integers), and a value outside the option's range
// is refused rather than saturated or wrapped. Each reader returns whether it
// accepted the text; the value is left alone otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace zyntexture {

enum class EIntegerBase : uint8_t {
    Decimal,  // an optional sign, then decimal digits
    Prefixed, // an optional sign, then "0x" hexadecimal, "0" octal or decimal digits
};

// The integers an option accepts, both ends included.
struct SIntRange {
    int64_t Min;
    int64_t Max;
    EIntegerBase Base = EIntegerBase::Decimal;
};

[[nodiscard]] bool ReadInteger(const std::string& text, const SIntRange& range, int64_t& value);

// A finite float (decimal or hexadecimal notation) from min to max, both
// included; "inf" and "nan" are refused.
[[nodiscard]] bool ReadFloat(const std::string& text, float min, float max, float& value);

} // namespace zyntexture
