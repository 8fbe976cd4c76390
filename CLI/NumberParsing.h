// Readers of one number at the start of a text, with the prefix rules of the C
// library's scanf conversions: leading blanks are skipped, the longest prefix
// that forms a number is read and the rest is ignored ("64px" reads as 64).
// Each returns whether a value was assigned; the value is left alone otherwise.
// Out-of-range magnitudes saturate instead of being undefined.
#pragma once

#include <cstdint>
#include <string>

namespace zyntexture {

// "%d": optional sign, decimal digits; saturates to the int32 range.
[[nodiscard]] bool ReadDecimalInt(const std::string& text, int32_t& value);
// "%u": optional sign, decimal digits; a minus negates modulo 2^32, a
// magnitude above 2^32 - 1 saturates to 2^32 - 1.
[[nodiscard]] bool ReadDecimalUnsigned(const std::string& text, uint32_t& value);
// "%i": optional sign, then "0x" hexadecimal, "0" octal or decimal digits;
// saturates to the int32 range.
[[nodiscard]] bool ReadAnyBaseInt(const std::string& text, int32_t& value);
// "%f": a decimal or hexadecimal float, "inf" or "nan"; overflow gives infinity.
[[nodiscard]] bool ReadFloat(const std::string& text, float& value);

} // namespace zyntexture
