// Machine parameters and the small scalar routines that the LAPACK routines
// share. The parameters are constants of the IEEE single and double formats
// with rounding to nearest, not measured at run time.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lapack/lapack_internal.h"

namespace qvr {
namespace {

// The parameter of a letter: the first character with bit 0x20 cleared (a to
// z become A to Z), 0 for a letter outside the table.
template <class T> struct machine_table;
template <> struct machine_table<float> {
    static constexpr float eps = 0x1p-24f, sfmin = 0x1p-126f;
    static constexpr float digits = 24, emin = -125, emax = 128;
    static constexpr float rmax = 3.40282347e+38f;
    static constexpr float cube_root_sfmin = 0x1p-42f, cube_root_inv = 0x1p42f;
    static constexpr float rot_min = 0x1p-51f, rot_max = 0x1p51f;
    static constexpr float tolerance = 8.0f;
};
template <> struct machine_table<double> {
    static constexpr double eps = 0x1p-53, sfmin = 0x1p-1022;
    static constexpr double digits = 53, emin = -1021, emax = 1024;
    static constexpr double rmax = 1.7976931348623157e+308;
    static constexpr double cube_root_sfmin = 0x1p-340, cube_root_inv = 0x1p340;
    static constexpr double rot_min = 0x1p-484, rot_max = 0x1p484;
    static constexpr double tolerance = 98.70149282610821;  // 2^(53/8)
};

template <class T> T lamch(const char* cmach) {
    using P = machine_table<T>;
    switch (static_cast<char>(*cmach & ~0x20)) {
    case 'E': return P::eps;
    case 'S': return P::sfmin;
    case 'B': return T(2);
    case 'P': return P::eps * T(2);
    case 'N': return P::digits;
    case 'R': return T(1);
    case 'M': return P::emin;
    case 'U': return P::sfmin;
    case 'L': return P::emax;
    case 'O': return P::rmax;
    case 'A': return P::cube_root_sfmin;
    case 'I': return P::cube_root_inv;
    case 'F': return P::rot_min;
    case 'X': return P::rot_max;
    case 'T': return P::tolerance;
    default: return T(0);
    }
}

template <class T> T sign_of(T a, T b) {
    if (b < T(0)) return a <= T(0) ? a : -a;
    return std::fabs(a);
}

// The smallest value of T not below n (or L, the largest value below 2^63):
// the nearest value, corrected upward by adding the last shortfall, doubled,
// to the integer converted.
template <class T> T size_to_float(qvr_int n, T limit) {
    T x = static_cast<T>(n);
    if (x > limit) return limit;
    qvr_int t = static_cast<qvr_int>(x);
    if (t >= n) return x;
    qvr_int d = n - t, m = n;
    for (;;) {
        m = m + d;
        x = static_cast<T>(m);
        if (x > limit) return limit;
        t = static_cast<qvr_int>(x);
        d = 2 * (m - t);
        if (t >= n) return x;
    }
}

}  // namespace

float slamch(const char* cmach, qvr_len) { return lamch<float>(cmach); }
double dlamch(const char* cmach, qvr_len) { return lamch<double>(cmach); }

void lapack_concat_name(char* dst, const char* a, const char* b, int32_t dst_len, int32_t a_len, int32_t b_len) {
    const int32_t first = dst_len < a_len ? dst_len : a_len;
    if (first > 0) std::memmove(dst, a, static_cast<size_t>(first));
    const int32_t total = a_len + b_len < dst_len ? a_len + b_len : dst_len;
    if (total - first > 0) std::memmove(dst + first, b, static_cast<size_t>(total - first));
    for (int32_t i = a_len + b_len; i < dst_len; ++i)
        if (i >= 0) dst[i] = ' ';
}

float lapack_sign_s(const float* a, const float* b) { return sign_of(*a, *b); }
double lapack_sign_d(const double* a, const double* b) { return sign_of(*a, *b); }

int32_t lapack_double_to_int(const double* x) {
    const double v = *x;
    // Truncation toward zero; a NaN or a value whose truncation leaves the
    // 32-bit range gives the integer indefinite value.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float lapack_size_to_float(const qvr_int* n) { return size_to_float<float>(*n, 0x1p63f - 0x1p39f); }
double lapack_size_to_double(const qvr_int* n) { return size_to_float<double>(*n, 0x1p63 - 0x1p10); }

qvr_int lapack_block_partition(const qvr_int* i, const qvr_int* parts, const qvr_int* count, qvr_int* length) {
    const qvr_int I = *i, P = *parts, C = *count;
    if (P <= 1) {
        *length = I == 0 ? C : 0;
        return 0;
    }
    if (I < 0 || I >= P) {
        *length = 0;
        return 0;
    }
    const qvr_int q = C / P, r = C % P;
    *length = I < r ? q + 1 : q;
    return I * q + (I < r ? I : r);
}

void slabad(float* small, float* large) {
    if (std::log10(static_cast<double>(*large)) > 2000.0) {
        *small = std::sqrt(*small);
        *large = std::sqrt(*large);
    }
}

}  // namespace qvr
