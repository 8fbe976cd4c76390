/*
 * Reads one integer or float from the start of a text with scanf-like prefix rules, without
 * scanf's undefined behaviour on out-of-range values. The integer readers share ReadIntegerPrefix,
 * which skips blanks, reads a sign, chooses a base and accumulates a 64-bit magnitude that sticks
 * at its maximum. Each public reader then narrows that magnitude to its own type. ReadFloat
 * delegates to strtof and restores errno afterwards, so callers see no leftover range error.
 */
#include "NumberParsing.h"

#include <cerrno>
#include <cstdlib>

namespace zyntexture {
namespace {

// These are the six characters isspace accepts in the C locale, tested directly so the result
// never depends on the current locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Letters count as digits 10 to 35 in either case. Any other character gets 99, which is at or
// above every base used here, so a test of DigitValue(c) < base stops on it.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// The sign and magnitude of an integer prefix; the magnitude saturates at
// 2^64 - 1, far beyond any 32-bit range, so callers can saturate from it.
struct SIntegerPrefix {
    // Set once a digit has been read, or once a leading zero has been seen in base 0, so that "0"
    // alone and "0x" count as zero.
    bool Found = false;
    bool Negative = false;
    uint64_t Magnitude = 0;
};

// base 0 picks the base from the prefix as "%i" does.
SIntegerPrefix ReadIntegerPrefix(const std::string& text, int base)
{
    SIntegerPrefix result;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // A sign is consumed even when no digits follow; "-" alone leaves Found false and the caller's
    // value untouched.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        result.Negative = text[i++] == '-';
    if (base == 0) {
        base = 10;
        // For example, "017" reads as octal 15 and "0x1F" as hex 31. In "0xg", 'g' is not a hex
        // digit, so the 'x' is left in place and the loop stops there, giving zero.
        if (i < text.size() && text[i] == '0') {
            // A lone "0" (or "0x" without hex digits) still reads as zero.
            result.Found = true;
            base = 8;
            ++i;
            if (i < text.size() && (text[i] == 'x' || text[i] == 'X') && i + 1 < text.size() &&
                DigitValue(text[i + 1]) < 16) {
                base = 16;
                ++i;
            }
        }
    }
    for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
        result.Found = true;
        const uint64_t digit = uint64_t(DigitValue(text[i]));
        // This tests whether Magnitude * base + digit would exceed 2^64 - 1 before computing it.
        // Once saturated, the magnitude stays at UINT64_MAX for the remaining digits.
        if (result.Magnitude > (UINT64_MAX - digit) / uint64_t(base))
            result.Magnitude = UINT64_MAX;
        else
            result.Magnitude = result.Magnitude * uint64_t(base) + digit;
    }
    return result;
}

int32_t SaturateSigned(const SIntegerPrefix& prefix)
{
    // The negative limit reaches one further than the positive one. A magnitude of 2147483648 maps
    // straight to INT32_MIN, and anything smaller negates without overflow.
    if (prefix.Negative)
        return prefix.Magnitude >= 2147483648ull ? INT32_MIN : -int32_t(prefix.Magnitude);
    return prefix.Magnitude >= 2147483647ull ? INT32_MAX : int32_t(prefix.Magnitude);
}

} // namespace

bool ReadDecimalInt(const std::string& text, int32_t& value)
{
    const SIntegerPrefix prefix = ReadIntegerPrefix(text, 10);
    if (prefix.Found)
        value = SaturateSigned(prefix);
    return prefix.Found;
}

bool ReadDecimalUnsigned(const std::string& text, uint32_t& value)
{
    const SIntegerPrefix prefix = ReadIntegerPrefix(text, 10);
    if (!prefix.Found)
        return false;
    // A magnitude beyond 32 bits saturates even when negative. Otherwise a minus wraps modulo
    // 2^32, so "-1" gives 4294967295.
    if (prefix.Magnitude > UINT32_MAX)
        value = UINT32_MAX;
    else
        value = prefix.Negative ? uint32_t(0u - uint32_t(prefix.Magnitude)) : uint32_t(prefix.Magnitude);
    return true;
}

bool ReadAnyBaseInt(const std::string& text, int32_t& value)
{
    const SIntegerPrefix prefix = ReadIntegerPrefix(text, 0);
    if (prefix.Found)
        value = SaturateSigned(prefix);
    return prefix.Found;
}

bool ReadFloat(const std::string& text, float& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // strtof may set errno to ERANGE on overflow or underflow; restoring the saved value keeps
    // that from leaking to callers, while the returned value, infinity on overflow, is kept.
    const int savedErrno = errno;
    const float parsed = std::strtof(start, &end);
    errno = savedErrno;
    // strtof leaves end at start exactly when no prefix formed a number, so value is left
    // unchanged.
    if (end == start)
        return false;
    value = parsed;
    return true;
}

} // namespace zyntexture
