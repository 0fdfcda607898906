// The component generators' remainders without a division: wasm has no
// division by a constant, so a `%` there is a division instruction in the
// cycles' tightest loop. Both give exactly what `%` gives.
#ifndef TAVREK_VARIATES_MODULAR_H
#define TAVREK_VARIATES_MODULAR_H

#include <cstdint>

// p mod m for p < 2^23 and m < 2^15, by a reciprocal: the quotient's
// rounding error, below p / 2^40, never reaches 1/m.
template <uint32_t m>
constexpr uint32_t mod_small(uint32_t p) {
    static_assert(m < (1u << 15));
    constexpr uint64_t reciprocal = (uint64_t{1} << 40) / m + 1;
    const auto q = static_cast<uint32_t>((uint64_t{p} * reciprocal) >> 40);
    return p - q * m;
}

// p mod (2^31 - c) for p < 2^47 and c < 2^16: 2^31 is c modulo it, so the
// high part folds into the low with one product and at most one
// subtraction.
template <uint32_t c>
constexpr uint32_t mod_below_2_31(uint64_t p) {
    static_assert(c < (1u << 16));
    constexpr uint64_t m = (uint64_t{1} << 31) - c;
    const uint64_t r = (p >> 31) * c + (p & 0x7FFFFFFFu);
    return static_cast<uint32_t>(r >= m ? r - m : r);
}

#endif
