// The blocking loop shared by the baseline DGEMM driver and its
// reproducible-mode twin. The two differ only in the routines they call; the
// block sizes depend on m, n and k alone, never on the processor or on where
// the data lie, so that reproducible mode always cuts every sum the same way.
//
// Each element of C receives beta first (one pass over C), then one
// contribution per K block in increasing k: from the inner kernel for the
// first even number of rows and the first multiple of 4 columns, from the
// edge kernel for an odd last row, and one GEMV contribution over all of k
// for the last n mod 4 columns.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {

struct dgemm_baseline_routines {
    using gemm_fn = void (*)(const char *, const char *, const qvr_int *, const qvr_int *,
                             const qvr_int *, const double *, const double *, const qvr_int *,
                             const double *, const qvr_int *, const double *, double *,
                             const qvr_int *);
    using scale_fn = void (*)(const qvr_int *, const qvr_int *, const double *, double *,
                              const qvr_int *);
    using pack_a_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *,
                               double *, const double *);
    using pack_b_fn = void (*)(const qvr_int *, const qvr_int *, const double *, const qvr_int *,
                               double *);
    using inner_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const double *,
                              const double *, const qvr_int *, double *, const qvr_int *, double *,
                              const double *);
    using gemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const double *,
                             const double *, const qvr_int *, const double *, const qvr_int *,
                             const double *, double *, const qvr_int *, qvr_len);

    scale_fn scale_c;
    gemm_fn edge;
    pack_a_fn pack_a_n, pack_a_t;
    pack_b_fn pack_b_n, pack_b_t;
    inner_fn inner, inner_k128;
    gemv_fn gemv;
    void *(*buffer_alloc)(uint64_t bytes, int32_t alignment);
    void (*buffer_free)(void *);
    int32_t (*is_null)(const void *);
};

// Block sizes of one call.
struct dgemm_baseline_blocking {
    qvr_int kb, mb, nb;
};

inline dgemm_baseline_blocking dgemm_baseline_blocks(qvr_int m, qvr_int n, qvr_int k) {
    dgemm_baseline_blocking b{128, 512, n < 4992 ? n : 4992};
    // Between one and two full blocks deep: two nearly equal blocks.
    if (k > 128 && k <= 256) {
        b.kb = (k / 2) & ~qvr_int(3);
        if (b.kb < 4) b.kb = 4;
    }
    // Shallow products over many rows and columns: taller A blocks.
    if (k <= 256 && m + n >= 10000) {
        const qvr_int g = k < b.kb ? k : b.kb;
        b.mb = g <= 16 ? 1536 : g <= 32 ? 1024 : g <= 64 ? 768 : 512;
    }
    return b;
}

// Bytes of the work buffer: the A block, the kernel's duplicated B sliver and
// the B panel, with room to start the two panels on fresh pages.
inline qvr_int dgemm_baseline_buffer_bytes(const dgemm_baseline_blocking &b) {
    return b.kb * 192 + b.mb * b.kb * 8 + b.kb * b.nb * 8 + 18176;
}

inline void dgemm_baseline_driver(const dgemm_baseline_routines &r, const char *transa,
                                  const char *transb, const qvr_int *m_, const qvr_int *n_,
                                  const qvr_int *k_, const double *alpha, const double *a,
                                  const qvr_int *lda_, const double *b, const qvr_int *ldb_,
                                  const double *beta, double *c, const qvr_int *ldc_) {
    const qvr_int m = *m_, n = *n_, k = *k_;
    if (m < 1 || n < 1) return;

    // Every later update adds into C with beta one.
    static const double one = 1.0;
    static const qvr_int int_one = 1, int_zero = 0;
    if (!(*beta == 1.0)) r.scale_c(m_, n_, beta, c, ldc_);
    if (*alpha == 0.0) return;
    // With no inner index there is nothing to add: C is beta * C whatever
    // alpha holds.
    if (k < 1) return;
    if (m < 2 || n < 2 || k < 2) {
        r.edge(transa, transb, m_, n_, k_, alpha, a, lda_, b, ldb_, &one, c, ldc_);
        return;
    }

    const dgemm_baseline_blocking blk = dgemm_baseline_blocks(m, n, k);
    void *buffer = r.buffer_alloc(static_cast<uint64_t>(dgemm_baseline_buffer_bytes(blk)), 128);
    if (r.is_null(buffer)) {
        r.edge(transa, transb, m_, n_, k_, alpha, a, lda_, b, ldb_, &one, c, ldc_);
        return;
    }
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t a_bytes = static_cast<std::uintptr_t>(blk.mb * blk.kb * 8);
    double *apack = reinterpret_cast<double *>((base & ~std::uintptr_t(4095)) + 4096);
    double *work =
        reinterpret_cast<double *>(((base + a_bytes + 8704) & ~std::uintptr_t(127)) + 640);
    double *bpack = reinterpret_cast<double *>(
        ((base + a_bytes + 8704 + static_cast<std::uintptr_t>(blk.kb * 192) + 768) &
         ~std::uintptr_t(4095)) +
        4096);

    const bool an = *transa == 'N' || *transa == 'n';
    const bool bn = *transb == 'N' || *transb == 'n';
    const qvr_int lda = *lda_, ldb = *ldb_, ldc = *ldc_;
    const auto pack_a = an ? r.pack_a_n : r.pack_a_t;
    const auto pack_b = bn ? r.pack_b_n : r.pack_b_t;
    alignas(16) const double beta_pair[2] = {*beta, *beta};

    const qvr_int m_even = m & ~qvr_int(1);
    const qvr_int n_main = n & ~qvr_int(3);
    for (qvr_int j0 = 0; j0 < n_main; j0 += blk.nb) {
        const qvr_int cols = n_main - j0 < blk.nb ? n_main - j0 : blk.nb;
        for (qvr_int k0 = 0; k0 < k; k0 += blk.kb) {
            const qvr_int kk = k - k0 < blk.kb ? k - k0 : blk.kb;
            const qvr_int kk4 = (kk + 3) & ~qvr_int(3);
            const auto inner = kk4 == 128 ? r.inner_k128 : r.inner;
            pack_b(&kk, &cols, bn ? b + k0 + j0 * ldb : b + j0 + k0 * ldb, ldb_, bpack);
            for (qvr_int i0 = 0; i0 < m_even; i0 += blk.mb) {
                const qvr_int rows = m_even - i0 < blk.mb ? m_even - i0 : blk.mb;
                pack_a(&rows, &kk, an ? a + i0 + k0 * lda : a + k0 + i0 * lda, lda_, apack, alpha);
                inner(&rows, &cols, &kk4, apack, bpack, &int_zero, c + i0 + j0 * ldc, ldc_, work,
                      beta_pair);
            }
            if (m_even < m) {
                r.edge(transa, transb, &int_one, &cols, &kk, alpha,
                       an ? a + m_even + k0 * lda : a + k0 + m_even * lda, lda_,
                       bn ? b + k0 + j0 * ldb : b + j0 + k0 * ldb, ldb_, &one,
                       c + m_even + j0 * ldc, ldc_);
            }
        }
    }
    // The last columns, each as one matrix-vector product over all of k.
    const qvr_int *a_rows = an ? m_ : k_;
    const qvr_int *a_cols = an ? k_ : m_;
    for (qvr_int j = n_main; j < n; ++j) {
        r.gemv(transa, a_rows, a_cols, alpha, a, lda_, bn ? b + j * ldb : b + j,
               bn ? &int_one : ldb_, &one, c + j * ldc, &int_one, 1);
    }
    r.buffer_free(buffer);
}

}  // namespace QVR_PATH_NS
