// Blocked recursive LU factorisations with partial pivoting, A = P L U.
//
// DGETRF is right-looking: the panel width comes from the block-size query,
// each panel is factored by DGETRF itself, the block row of U by a triangular
// solve and the trailing matrix by one GEMM per panel; the interchanges found
// later are applied to the columns on the left at the end. CGETRF and SGETRF
// are left-looking (Crout order) with widths from a fixed list: each block
// column receives its whole update from the columns on its left when it is
// reached, then is factored recursively, and the block row to its right is
// brought up to date. Every leaf reports its step to the progress hook; a
// nonzero answer unwinds every level with result 1.
//
// The level-3 calls go to the dispatchers; the guards in front of them skip
// the empty problems, as the routing stubs do.
#include <cstdint>
#include <type_traits>

#include "lapack/lapack_internal.h"

namespace qvr {
namespace {

// 32-bit views of the progress arguments, as the hook takes them (the low
// half of the 64-bit values: the offsets never exceed 32 bits).
inline int32_t low32(const qvr_int* v) { return static_cast<int32_t>(*v); }

inline bool report_leaf(const qvr_int* thread, qvr_int step, const char* stage) {
    const int32_t t = low32(thread);
    const int32_t s = static_cast<int32_t>(step);
    return lapack_progress(&t, &s, stage, 6) != 0;
}

// ---------------------------------------------------------------------------
// DGETRF.

inline double* at(double* a, qvr_int lda, qvr_int i, qvr_int j) { return a + (i - 1) + (j - 1) * lda; }

}  // namespace

qvr_int DGETRF(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
               const qvr_int* thread, const qvr_int* step) {
    const qvr_int M = *m, N = *n, LDA = *lda;
    const qvr_int ispec = 1, minus_one = -1;
    const qvr_int nb = lapack_block_size_query(&ispec, "DGETRF", "S", m, n, &minus_one, &minus_one, 6, 1);
    const qvr_int mn = M < N ? M : N;
    if (nb <= 1 || nb >= mn) {
        dgetrf_panel(m, n, a, lda, ipiv, info);
        return report_leaf(thread, N + *step, "DGETRF") ? 1 : 0;
    }
    const double one = 1.0, minus = -1.0;
    const qvr_int inc = 1;
    for (qvr_int j = 1; j <= mn; j += nb) {
        const qvr_int jb = nb < mn - j + 1 ? nb : mn - j + 1;
        const qvr_int rows = M - j + 1;
        qvr_int local = 0;
        const qvr_int offset = *step + j - 1;
        if (DGETRF(&rows, &jb, at(a, LDA, j, j), lda, ipiv + (j - 1), &local, thread, &offset) != 0) return 1;
        if (*info == 0 && local > 0) *info = local + j - 1;
        for (qvr_int i = j; i <= j + jb - 1; ++i) ipiv[i - 1] += j - 1;
        if (j + jb <= N) {
            const qvr_int cols = N - j - jb + 1;
            const qvr_int k1 = j, k2 = j + jb - 1;
            dlaswp_entry(&cols, at(a, LDA, 1, j + jb), lda, &k1, &k2, ipiv, &inc);
            dtrsm_entry("Left", "Lower", "No transpose", "Unit", &jb, &cols, &one, at(a, LDA, j, j), lda,
                        at(a, LDA, j, j + jb), lda, 4, 5, 12, 4);
            if (j + jb <= M) {
                const qvr_int below = M - j - jb + 1;
                dgemm_dispatch("No transpose", "No transpose", &below, &cols, &jb, &minus, at(a, LDA, j + jb, j), lda,
                               at(a, LDA, j, j + jb), lda, &one, at(a, LDA, j + jb, j + jb), lda);
            }
        }
    }
    const qvr_int panels_left = (mn - 1) / nb;
    for (qvr_int i = 0; i < panels_left; ++i) {
        const qvr_int j = 1 + i * nb;
        const qvr_int k1 = j + nb;
        dlaswp_entry(&nb, at(a, LDA, 1, j), lda, &k1, &mn, ipiv, &inc);
    }
    return 0;
}

namespace {

// ---------------------------------------------------------------------------
// CGETRF and SGETRF: one algorithm over the element width (1 float for
// single real, 2 for complex single).

struct sgetrf_ops {
    static constexpr qvr_int width = 1;
    static constexpr const char* stage = "SGETRF";
    static constexpr float one[2] = {1.0f, 0.0f};
    static constexpr float minus_one[2] = {-1.0f, 0.0f};
    static void panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
        sgetrf_panel(m, n, a, lda, ipiv, info);
    }
    static void laswp(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                      const qvr_int* ipiv, const qvr_int* incx) {
        slaswp_entry(n, a, lda, k1, k2, ipiv, incx);
    }
    static void gemm_nn(const qvr_int* m, const qvr_int* n, const qvr_int* k, const float* a, const qvr_int* lda,
                        const float* b, const qvr_int* ldb, float* c, const qvr_int* ldc) {
        if (*m < 1 || *n < 1 || *k < 1) return;
        sgemm_dispatch("N", "N", m, n, k, minus_one, a, lda, b, ldb, one, c, ldc);
    }
    static void trsm_llnu(const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda, float* b,
                          const qvr_int* ldb) {
        strsm_entry("L", "L", "N", "U", m, n, one, a, lda, b, ldb, 1, 1, 1, 1);
    }
};

struct cgetrf_ops {
    static constexpr qvr_int width = 2;
    static constexpr const char* stage = "CGETRF";
    static constexpr float one[2] = {1.0f, 0.0f};
    static constexpr float minus_one[2] = {-1.0f, 0.0f};
    static void panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
        cgetrf_panel(m, n, a, lda, ipiv, info);
    }
    static void laswp(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                      const qvr_int* ipiv, const qvr_int* incx) {
        claswp_entry(n, a, lda, k1, k2, ipiv, incx);
    }
    static void gemm_nn(const qvr_int* m, const qvr_int* n, const qvr_int* k, const float* a, const qvr_int* lda,
                        const float* b, const qvr_int* ldb, float* c, const qvr_int* ldc) {
        if (*m < 1 || *n < 1 || *k < 1) return;
        cgemm_dispatch("N", "N", m, n, k, minus_one, a, lda, b, ldb, one, c, ldc);
    }
    static void trsm_llnu(const qvr_int* m, const qvr_int* n, const float* a, const qvr_int* lda, float* b,
                          const qvr_int* ldb) {
        ctrsm_entry("L", "L", "N", "U", m, n, one, a, lda, b, ldb, 1, 1, 1, 1);
    }
};

// The block width of the left-looking LU: the first of the list below n;
// 0 when n <= 16 (a leaf).
inline qvr_int crout_block_width(qvr_int n) {
    static constexpr qvr_int widths[] = {8192, 4096, 2048, 1024, 128, 64, 32, 16};
    for (qvr_int d : widths)
        if (d < n) return d;
    return 0;
}

template <class Ops>
qvr_int getrf_crout(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
                    const qvr_int* thread, const qvr_int* step) {
    const qvr_int M = *m, N = *n, LDA = *lda;
    auto at = [&](qvr_int i, qvr_int j) { return a + Ops::width * ((i - 1) + (j - 1) * LDA); };
    const qvr_int d = crout_block_width(N);
    if (d == 0) {
        Ops::panel(m, n, a, lda, ipiv, info);
        return report_leaf(thread, N + *step, Ops::stage) ? 1 : 0;
    }
    const qvr_int mn = M < N ? M : N;
    if (mn <= 0) return 0;
    const qvr_int inc = 1;
    for (qvr_int l = 0; l < mn; l += d) {
        const qvr_int t = mn - l < d ? mn - l : d;
        const qvr_int rows = M - l;
        if (l > 0) Ops::gemm_nn(&rows, &t, &l, at(l + 1, 1), lda, at(1, l + 1), lda, at(l + 1, l + 1), lda);
        qvr_int local = 0;
        const qvr_int offset = *step + l;
        if (getrf_crout<Ops>(&rows, &t, at(l + 1, l + 1), lda, ipiv + l, &local, thread, &offset) != 0) return 1;
        if (*info == 0 && local > 0) *info = l + local;
        for (qvr_int i = l; i < l + t; ++i) ipiv[i] += l;
        const qvr_int k1 = l + 1, k2 = l + t;
        if (l > 0) Ops::laswp(&l, at(1, 1), lda, &k1, &k2, ipiv, &inc);
        const qvr_int u = N - l - t;
        if (u > 0) {
            Ops::laswp(&u, at(1, l + t + 1), lda, &k1, &k2, ipiv, &inc);
            if (l > 0) Ops::gemm_nn(&t, &u, &l, at(l + 1, 1), lda, at(1, l + t + 1), lda, at(l + 1, l + t + 1), lda);
            Ops::trsm_llnu(&t, &u, at(l + 1, l + 1), lda, at(l + 1, l + t + 1), lda);
        }
    }
    return 0;
}

}  // namespace

qvr_int CGETRF(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
               const qvr_int* thread, const qvr_int* step) {
    return getrf_crout<cgetrf_ops>(m, n, a, lda, ipiv, info, thread, step);
}
qvr_int SGETRF(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
               const qvr_int* thread, const qvr_int* step) {
    return getrf_crout<sgetrf_ops>(m, n, a, lda, ipiv, info, thread, step);
}

}  // namespace qvr
