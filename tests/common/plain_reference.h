// Long-double references of GEMM, GEMV and the rank-one update for real and
// complex data (complex = interleaved pairs of T, `w` reals per element), with
// an error bound per result element, for the tests of the plain per-path
// routines.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/bits.h"

namespace qvr_test {

using wide_complex = std::complex<long double>;

// Element i (counted in elements) of an array of pairs or of reals.
template <class T>
wide_complex element(const T* p, int64_t i, bool complex_data) {
    return complex_data ? wide_complex(p[2 * i], p[2 * i + 1]) : wide_complex(p[i], 0.0L);
}

// Option letter: 0 plain, 1 transpose, 2 conjugate transpose (real data: 1).
inline int option_of(char c, bool complex_data) {
    c = static_cast<char>(c & ~0x20);
    if (c == 'N') return 0;
    if (c == 'C' && complex_data) return 2;
    return 1;
}

template <class T>
std::vector<T> random_reals(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T> v(count);
    for (auto& e : v) e = static_cast<T>(u(rng));
    return v;
}

// |got - want| within `factor` roundings of the element's magnitude bound.
template <class T>
bool close_to(wide_complex got, wide_complex want, long double bound, int64_t terms, double factor = 8.0) {
    const long double eps = std::numeric_limits<T>::epsilon();
    return std::abs(got - want) <= factor * eps * static_cast<long double>(terms + 2) * bound +
                                       std::numeric_limits<long double>::min();
}

}  // namespace qvr_test
