/*
 * Parses option values: integers with a sign and an optional base prefix, and floats through
 * strtof. Each is accepted only when the whole text is the number and it lies within the given
 * bounds.
 */
#include "NumberParsing.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zyntexture {
namespace {

uint32_t DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint32_t(c - 'A' + 10);
    // 99 is at or above every base, so the caller's digit >= base test rejects any non-digit.
    return 99;
}

// Where the digits start and in which base, after the sign.
uint32_t ReadBasePrefix(const std::string& text, EIntegerBase base, size_t& i)
{
    // A lone "0" stays decimal. "0x" alone turns into hex with no digits left, which ReadInteger
    // refuses.
    if (base == EIntegerBase::Decimal || i + 1 >= text.size() || text[i] != '0')
        return 10;
    if (text[i + 1] == 'x' || text[i + 1] == 'X') {
        i += 2;
        return 16;
    }
    // Octal consumes only the zero, so "017" reads 17 in base 8, which is 15.
    i += 1;
    return 8;
}

} // namespace

bool ReadInteger(const std::string& text, const SIntRange& range, int64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const uint32_t base = ReadBasePrefix(text, range.Base, i);
    if (i >= text.size())
        return false;
    // Any magnitude beyond 2^62 is out of every range an option has.
    constexpr uint64_t kLimit = uint64_t(1) << 62;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const uint32_t digit = DigitValue(text[i]);
        if (digit >= base)
            return false;
        // At or above kLimit / base the magnitude saturates at kLimit instead of overflowing, and
        // the check below then refuses it.
        magnitude = magnitude >= kLimit / base ? kLimit : magnitude * base + digit;
    }
    // Negating cannot overflow, since the magnitude is at most 2^62.
    const int64_t parsed = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (magnitude == kLimit || parsed < range.Min || parsed > range.Max)
        return false;
    value = parsed;
    return true;
}

bool ReadFloat(const std::string& text, float min, float max, float& value)
{
    // strtof would skip leading blanks; the whole text must be the number.
    const char first = text.empty() ? '\0' : text[0];
    // This also refuses an empty text.
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+' && first != '.')
        return false;
    const char* start = text.c_str();
    char* end = nullptr;
    const int savedErrno = errno;
    const float parsed = std::strtof(start, &end);
    // strtof may set ERANGE; restoring errno leaves the caller's value as it was.
    errno = savedErrno;
    // "1.5x" fails on end, and "-inf" fails on isfinite.
    if (end != start + text.size() || !std::isfinite(parsed) || parsed < min || parsed > max)
        return false;
    value = parsed;
    return true;
}

} // namespace zyntexture
