// The single-precision symmetric kernels of the tridiagonal reductions by
// path, their two bodies, and operands placed for them: a square matrix
// whose unread triangle and rows past m hold NaN, and x, y at chosen byte
// offsets from a 64-byte boundary.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "blas/level2/ssymv_tridiag.h"
#include "common/tridiag_model.h"

namespace qvr_test {

using trd_kernel = void (*)(const char*, const qvr_int*, const qvr_int*, const float*, const float*, const qvr_int*,
                            const float*, const qvr_int*, const float*, float*, const qvr_int*, qvr_len);
using trd_body = void (*)(const char*, qvr_int, qvr_int, float, const float*, qvr_int, const float*, float*);

struct trd_member {
    const char* tag;
    trd_kernel kernel;
    trd_body columns;
    trd_body blocked;  // null where the fast order is the single-column one
    trd_order order;
};

inline const trd_member trd_members[] = {
    {"sse2", qvr::ssymv_tridiag_sse2, qvr::ssymv_tridiag_columns_sse2, nullptr, trd_order::sse},
    {"ssse3", qvr::ssymv_tridiag_ssse3, qvr::ssymv_tridiag_columns_ssse3, qvr::ssymv_tridiag_blocked_ssse3,
     trd_order::sse},
    {"sse42", qvr::ssymv_tridiag_sse42, qvr::ssymv_tridiag_columns_sse42, qvr::ssymv_tridiag_blocked_sse42,
     trd_order::sse},
    {"avx", qvr::ssymv_tridiag_avx, qvr::ssymv_tridiag_columns_avx, qvr::ssymv_tridiag_blocked_avx, trd_order::avx},
    {"avx2", qvr::ssymv_tridiag_avx2, qvr::ssymv_tridiag_columns_avx2, qvr::ssymv_tridiag_blocked_avx2,
     trd_order::avx2},
    {"avx512m", qvr::ssymv_tridiag_avx512m, qvr::ssymv_tridiag_columns_avx512m, nullptr, trd_order::avx512m},
    {"avx512", qvr::ssymv_tridiag_avx512, qvr::ssymv_tridiag_columns_avx512, nullptr, trd_order::avx512},
};

inline const trd_member& trd_member_of(const char* tag) {
    for (const trd_member& m : trd_members)
        if (std::strcmp(m.tag, tag) == 0) return m;
    return trd_members[0];
}

// Full-mantissa values in [-1, 1) from a xorshift stream.
struct trd_values {
    uint64_t s;
    explicit trd_values(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 7) {}
    float next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return float(int64_t(s >> 40) - (int64_t(1) << 23)) / float(int64_t(1) << 23);
    }
};

// Where the operands lie: byte offsets from a 64-byte boundary, and lda.
struct trd_place {
    unsigned a_off, x_off, y_off;
    qvr_int lda_extra;   // lda = m + lda_extra, or with round4
    bool round4 = false;  // m rounded up to a multiple of 4, + lda_extra
    qvr_int lda_for(qvr_int m) const { return (round4 ? (m + 3) / 4 * 4 : m) + lda_extra; }
};

// A symmetric problem of order m: the triangle `upper` names holds values,
// the other one and the rows past m NaN.
struct trd_problem {
    qvr_int m, lda;
    bool upper;
    std::vector<float> store;
    float *a, *x, *y;
    std::vector<float> y0;

    trd_problem(qvr_int m_, bool upper_, trd_place p, uint64_t seed) : m(m_), lda(p.lda_for(m_)), upper(upper_) {
        const std::size_t na = std::size_t(lda) * std::size_t(m), pad = 64;
        store.assign(na + 2 * std::size_t(m) + 3 * pad, std::numeric_limits<float>::quiet_NaN());
        a = grid(0, p.a_off);
        x = grid(na + pad, p.x_off);
        y = grid(na + std::size_t(m) + 2 * pad, p.y_off);
        trd_values v(seed);
        for (qvr_int j = 0; j < m; ++j)
            for (qvr_int i = 0; i < m; ++i)
                if (upper ? i <= j : i >= j) a[i + j * lda] = v.next();
        for (qvr_int i = 0; i < m; ++i) x[i] = v.next();
        for (qvr_int i = 0; i < m; ++i) y[i] = v.next();
        y0.assign(y, y + m);
    }
    trd_problem(const trd_problem&) = delete;

    void reset_y() { std::memcpy(y, y0.data(), sizeof(float) * std::size_t(m)); }
    std::vector<float> result() const { return std::vector<float>(y, y + m); }

private:
    // `bytes` (a multiple of 4) past a 64-byte boundary at or after element k.
    float* grid(std::size_t k, unsigned bytes) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(store.data() + k);
        const uintptr_t q = (p + 63) / 64 * 64 + bytes;
        return reinterpret_cast<float*>(q);
    }
};

// The off-diagonal row counts that the tables visit (orders L + 1).
inline constexpr qvr_int trd_row_counts[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33};

// The orders of the tables: every listed row count as a first column, and
// orders with several blocks of each width.
inline std::vector<qvr_int> trd_orders() {
    std::vector<qvr_int> ms;
    for (qvr_int L : trd_row_counts) ms.push_back(L + 1);
    for (qvr_int m : {40, 65, 70, 97}) ms.push_back(m);
    return ms;
}

// Column counts for order m: all, and fewer (down to 1).
inline std::vector<qvr_int> trd_column_counts(qvr_int m) {
    std::vector<qvr_int> ns;
    for (qvr_int n : {m, m - 1, m - 2, m - 3, m / 2, qvr_int(5), qvr_int(6), qvr_int(7), qvr_int(3), qvr_int(1)})
        if (n >= 1 && n <= m) {
            bool seen = false;
            for (qvr_int k : ns) seen = seen || k == n;
            if (!seen) ns.push_back(n);
        }
    return ns;
}

}  // namespace qvr_test
