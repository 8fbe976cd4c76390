// Overflow-checked size arithmetic for sizes that come from files.
#pragma once

#include <cstdint>
#include <limits>

namespace zyntexture {

// An unsigned 64-bit value that remembers whether any step overflowed.
class CheckedU64 {
public:
    constexpr CheckedU64() = default;
    constexpr explicit CheckedU64(uint64_t value) : m_Value(value) {}

    constexpr CheckedU64& operator+=(CheckedU64 other)
    {
        m_Overflow |= other.m_Overflow || __builtin_add_overflow(m_Value, other.m_Value, &m_Value);
        return *this;
    }
    constexpr CheckedU64& operator*=(CheckedU64 other)
    {
        m_Overflow |= other.m_Overflow || __builtin_mul_overflow(m_Value, other.m_Value, &m_Value);
        return *this;
    }
    constexpr CheckedU64& operator+=(uint64_t v) { return *this += CheckedU64(v); }
    constexpr CheckedU64& operator*=(uint64_t v) { return *this *= CheckedU64(v); }
    friend constexpr CheckedU64 operator+(CheckedU64 a, CheckedU64 b) { return a += b; }
    friend constexpr CheckedU64 operator*(CheckedU64 a, CheckedU64 b) { return a *= b; }
    friend constexpr CheckedU64 operator+(CheckedU64 a, uint64_t b) { return a += b; }
    friend constexpr CheckedU64 operator*(CheckedU64 a, uint64_t b) { return a *= b; }
    friend constexpr CheckedU64 operator/(CheckedU64 a, uint64_t b)
    {
        CheckedU64 r(b ? a.m_Value / b : 0);
        r.m_Overflow = a.m_Overflow || b == 0;
        return r;
    }

    constexpr bool Overflowed() const { return m_Overflow; }
    constexpr uint64_t ValueOr(uint64_t fallback) const { return m_Overflow ? fallback : m_Value; }
    // True and the value when no step overflowed.
    [[nodiscard]] constexpr bool Get(uint64_t& out) const
    {
        out = m_Value;
        return !m_Overflow;
    }

private:
    uint64_t m_Value = 0;
    bool m_Overflow = false;
};

// x >> shift for any shift; shifts of 32 or more give 0 instead of undefined behaviour.
constexpr uint32_t LevelShift(uint32_t x, uint32_t shift)
{
    return shift >= 32 ? 0u : x >> shift;
}

// v rounded up to a multiple of m (m > 0); values are at most 2^32, so no overflow.
constexpr uint64_t RoundUp(uint64_t v, uint64_t m)
{
    return (v + m - 1) / m * m;
}

} // namespace zyntexture
