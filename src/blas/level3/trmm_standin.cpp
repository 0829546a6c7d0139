// Triangular matrix products B := alpha op(A) B (side "L") or alpha B op(A)
// (side "R"), single, double and complex single: plain routines that serve
// the LAPACK layer until the TRMM family has its drivers and per-path
// kernels. The left-side product without transposition, the one the
// triangular inversions use, runs in diagonal blocks with the rest of each
// block row as one matrix product; every other case goes column by column
// (row by row for side "R") through the plain triangular product.
#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/level3_entry.h"
#include "blas/plain_triangular.h"

#include <type_traits>

namespace qvr {
namespace {
namespace pl = QVR_PATH_NS::plain;

constexpr qvr_int trmm_block = 64;

inline bool is_one(float x) { return x == 1.0f; }
inline bool is_one(double x) { return x == 1.0; }
inline bool is_one(pl::cfloat x) { return x.re == 1.0f && x.im == 0.0f; }

template <class T> struct gemm_of;
template <> struct gemm_of<float> {
    static constexpr auto gemm = sgemm_dispatch;
};
template <> struct gemm_of<double> {
    static constexpr auto gemm = dgemm_dispatch;
};
template <> struct gemm_of<pl::cfloat> {
    static constexpr auto gemm = cgemm_dispatch;
};

template <class T> auto* raw(T* p) {
    if constexpr (std::is_same_v<std::remove_const_t<T>, pl::cfloat>)
        return reinterpret_cast<std::conditional_t<std::is_const_v<T>, const float*, float*>>(p);
    else
        return p;
}

template <class T>
void trmm_plain(const char* side, const char* uplo, const char* transa, const char* diag, qvr_int m, qvr_int n,
                T alpha, const T* a, qvr_int lda, T* b, qvr_int ldb) {
    if (m < 1 || n < 1) return;
    if (pl::is_zero(alpha)) {
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) pl::at(b, ldb, i, j) = T{};
        return;
    }
    const bool left = pl::letter_is(side, 'L');
    const bool upper = pl::letter_is(uplo, 'U');
    if (left && pl::letter_is(transa, 'N') && m > trmm_block) {
        // Block rows of B: B_i := A_ii B_i + A_i,rest B_rest, the rest (below
        // for upper, above for lower) not yet overwritten when block i is done.
        const T one{1};
        const qvr_int blocks = (m + trmm_block - 1) / trmm_block;
        for (qvr_int s = 0; s < blocks; ++s) {
            const qvr_int bi = upper ? s : blocks - 1 - s;
            const qvr_int i0 = bi * trmm_block;
            const qvr_int ib = m - i0 < trmm_block ? m - i0 : trmm_block;
            for (qvr_int j = 0; j < n; ++j)
                pl::tri_vector<T, false>(uplo, "N", diag, ib, &pl::at(a, lda, i0, i0), lda, &pl::at(b, ldb, i0, j), 1);
            const qvr_int r0 = upper ? i0 + ib : 0;
            const qvr_int k = upper ? m - i0 - ib : i0;
            if (k > 0)
                gemm_of<T>::gemm("N", "N", &ib, &n, &k, raw(&one), raw(&pl::at(a, lda, i0, r0)), &lda,
                                 raw(&pl::at(b, ldb, r0, 0)), &ldb, raw(&one), raw(&pl::at(b, ldb, i0, 0)), &ldb);
        }
    } else if (left) {
        for (qvr_int j = 0; j < n; ++j) pl::tri_vector<T, false>(uplo, transa, diag, m, a, lda, &pl::at(b, ldb, 0, j), 1);
    } else {
        // Row r of B times op(A) is op(A)^T applied to the row as a vector.
        const bool conjugate = pl::letter_is(transa, 'C');
        const char* t = pl::letter_is(transa, 'N') ? "T" : "N";
        for (qvr_int i = 0; i < m; ++i) {
            T* row = &pl::at(b, ldb, i, 0);
            if (conjugate)
                for (qvr_int j = 0; j < n; ++j) row[j * ldb] = pl::conj(row[j * ldb]);
            pl::tri_vector<T, false>(uplo, t, diag, n, a, lda, row, ldb);
            if (conjugate)
                for (qvr_int j = 0; j < n; ++j) row[j * ldb] = pl::conj(row[j * ldb]);
        }
    }
    if (!is_one(alpha))
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) pl::at(b, ldb, i, j) = alpha * pl::at(b, ldb, i, j);
}

}  // namespace

void strmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                 const qvr_int* ldb, qvr_len, qvr_len, qvr_len, qvr_len) {
    trmm_plain<float>(side, uplo, transa, diag, *m, *n, *alpha, a, *lda, b, *ldb);
}

void dtrmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                 const qvr_int* ldb, qvr_len, qvr_len, qvr_len, qvr_len) {
    trmm_plain<double>(side, uplo, transa, diag, *m, *n, *alpha, a, *lda, b, *ldb);
}

void ctrmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                 const qvr_int* ldb, qvr_len, qvr_len, qvr_len, qvr_len) {
    trmm_plain<pl::cfloat>(side, uplo, transa, diag, *m, *n, pl::cfloat{alpha[0], alpha[1]},
                           reinterpret_cast<const pl::cfloat*>(a), *lda, reinterpret_cast<pl::cfloat*>(b), *ldb);
}

}  // namespace qvr
