// Data of the rotation tests: value fills that make fused and separately
// rounded products differ, and the table of test sizes.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include "service/qvr_types.h"

namespace rot_test {

// Counts that cross the heads, the unrolled blocks, the bit blocks and the
// tails of every member.
inline const std::vector<qvr_int>& sizes() {
    static const std::vector<qvr_int> v = {0,  1,  2,  3,  7,  8,   15,  16,  17,   31,
                                           32, 33, 63, 64, 65, 100, 127, 129, 3751, 5000};
    return v;
}

// Values of varied sign and magnitude with full mantissas, and in every 37th
// slot a special: infinities, NaNs, signed zeros, a denormal.
template <class T>
void fill_values(unsigned char* p, std::size_t count, uint32_t seed, bool specials = true) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> mant(-2.0, 2.0);
    std::uniform_int_distribution<int> ex(-6, 6);
    const T sp[] = {INFINITY, -INFINITY, NAN, T(0), -T(0), std::numeric_limits<T>::denorm_min()};
    for (std::size_t i = 0; i < count; ++i) {
        T v = static_cast<T>(std::ldexp(mant(g), ex(g)));
        if (specials && i % 37 == 19) v = sp[(i / 37) % 6];
        std::memcpy(p + i * sizeof(T), &v, sizeof v);
    }
}

template <class T> T cos07() { return static_cast<T>(std::cos(0.7)); }
template <class T> T sin07() { return static_cast<T>(std::sin(0.7)); }

}  // namespace rot_test
