// The blocking loop of the baseline single-precision GEMM, shared by the
// baseline path and reproducible mode, which differ only in their callees
// (the `Calls` parameter: edge kernel, scaling routine and GEMV).
//
// Blocks depend only on m, n and k: N panels of up to 2000 columns over the
// first 4*floor(n/4) columns; K blocks of 112 with the remainder block
// [k - t, k), t = k mod 112 (112 when that is 0), taken first; M blocks of up
// to 640 rows over the first 8*floor(m/8) rows. beta is folded into the
// kernel of the first K block (one kernel per beta case); the later blocks
// add. The last m mod 8 rows of every (panel, K block) go to the edge kernel,
// the last n mod 4 columns to GEMV, and small problems (m, n or k below 8)
// or a missing workspace to the edge kernel as a whole.
#pragma once
#include <cstdint>

#include "blas/level3/sgemm_baseline.h"
#include "service/errors.h"
#include "service/qvr_types.h"
#include "service/work_buffers.h"

namespace QVR_PATH_NS {
namespace sgemm_driver {

constexpr qvr_int kblock = 112;
constexpr qvr_int mblock = 640;
constexpr qvr_int npanel = 2000;

using inner_fn = void (*)(const qvr_int *, const qvr_int *, const qvr_int *, const float *, const float *,
                          const qvr_int *, float *, const qvr_int *, float *, const float *);
using pack_a_fn = void (*)(const qvr_int *, const qvr_int *, const float *, const qvr_int *, float *,
                           const float *);
using pack_b_fn = void (*)(const qvr_int *, const qvr_int *, const float *, const qvr_int *, float *);

inline bool not_trans(char c) { return c == 'N' || c == 'n'; }

template <class Calls>
void run(const char *transa, const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp,
         const float *alphap, const float *a, const qvr_int *ldap, const float *b, const qvr_int *ldbp,
         const float *betap, float *c, const qvr_int *ldcp) {
    const qvr_int m = *mp, n = *np, k = *kp;
    if (m < 1 || n < 1) return;
    const float alpha = *alphap, beta = *betap;
    const qvr_int lda = *ldap, ldb = *ldbp, ldc = *ldcp;

    if (alpha == 0.0f) {
        if (beta == 0.0f)
            Calls::zero_c(mp, np, c, ldcp);
        else if (beta != 1.0f)
            Calls::mul_c(mp, np, betap, c, ldcp);
        return;
    }
    if (m < 8 || k < 8 || n < 8) {
        Calls::edge(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, betap, c, ldcp);
        return;
    }

    const qvr_int nb = n < npanel ? n : npanel;
    void *buf = qvr::qvr_buffer_alloc(static_cast<uint64_t>(nb) * 448 + 0x4C100, 128);
    if (qvr::qvr_is_null(buf)) {
        Calls::edge(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, betap, c, ldcp);
        return;
    }
    const uintptr_t p = reinterpret_cast<uintptr_t>(buf);
    float *const abuf = reinterpret_cast<float *>((p & ~uintptr_t(4095)) + 4096);
    float *const scratch = reinterpret_cast<float *>(((p + 0x48200) & ~uintptr_t(127)) + 256);
    float *const bbuf = reinterpret_cast<float *>(((p + 0x4A100) & ~uintptr_t(4095)) + 4096);

    alignas(16) const float beta4[4] = {beta, beta, beta, beta};
    const float one = 1.0f;
    const qvr_int kb = kblock;

    qvr_int t = k % kblock;
    if (t == 0) t = kblock;
    const qvr_int t4 = (t + 3) & ~qvr_int(3);
    const qvr_int m_main = m & ~qvr_int(7);
    const qvr_int n_main = n & ~qvr_int(3);
    const qvr_int m_edge = m - m_main;

    const inner_fn first = beta == 1.0f ? Calls::inner_v3 : beta == 0.0f ? Calls::inner_v2 : Calls::inner_v1;
    const bool a_n = not_trans(*transa), b_n = not_trans(*transb);
    const pack_a_fn pack_a = a_n ? Calls::pack_a_n : Calls::pack_a_t;
    const pack_b_fn pack_b = b_n ? Calls::pack_b_n : Calls::pack_b_t;
    // Addresses of op(A)(i, l) and op(B)(l, j).
    auto a_at = [&](qvr_int i, qvr_int l) { return a_n ? a + i + l * lda : a + l + i * lda; };
    auto b_at = [&](qvr_int l, qvr_int j) { return b_n ? b + l + j * ldb : b + j + l * ldb; };

    // One K block [k0, k0 + len) of the panel at column j0.
    auto block = [&](qvr_int j0, qvr_int cols, qvr_int k0, qvr_int len, qvr_int len4, inner_fn kern,
                     const float *edge_beta) {
        pack_b(&len, &cols, b_at(k0, j0), ldbp, bbuf);
        for (qvr_int i0 = 0; i0 < m_main; i0 += mblock) {
            const qvr_int rows = m_main - i0 < mblock ? m_main - i0 : mblock;
            pack_a(&rows, &len, a_at(i0, k0), ldap, abuf, alphap);
            kern(&rows, &cols, &len4, abuf, bbuf, &kb, c + i0 + j0 * ldc, ldcp, scratch, beta4);
        }
        if (m_edge != 0)
            Calls::edge(transa, transb, &m_edge, &cols, &len, alphap, a_at(m_main, k0), ldap, b_at(k0, j0), ldbp,
                        edge_beta, c + m_main + j0 * ldc, ldcp);
    };

    for (qvr_int j0 = 0; j0 < n_main; j0 += nb) {
        const qvr_int cols = n_main - j0 < nb ? n_main - j0 : nb;
        block(j0, cols, k - t, t, t4, first, betap);
        for (qvr_int k0 = 0; k0 < k - t; k0 += kblock) block(j0, cols, k0, kblock, kblock, Calls::inner_v4, &one);
    }

    // The last n mod 4 columns, one GEMV each over the whole of k.
    const qvr_int rows_a = a_n ? m : k, cols_a = a_n ? k : m;
    const qvr_int inc1 = 1;
    for (qvr_int j = n_main; j < n; ++j)
        Calls::gemv(transa, &rows_a, &cols_a, alphap, a, ldap, b_n ? b + j * ldb : b + j, b_n ? &inc1 : ldbp,
                    betap, c + j * ldc, &inc1);

    qvr::qvr_buffer_free(buf);
}

}  // namespace sgemm_driver
}  // namespace QVR_PATH_NS
