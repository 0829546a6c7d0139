// The blocking loop of the packing real GEMM drivers, C := alpha * op(A) *
// op(B) + beta * C, shared by the single- and double-precision families of
// every path that has one. A family gives it, as a traits class F:
//
//   elem                 float or double
//   blocking             its path's gemm_blocking (gemm_blocking.h)
//   beta_first           true: beta is applied to C on its own before any
//                        product (scale_c), and every later update adds;
//                        false: beta is folded into the first K block (the
//                        first block's kernel, the unpacked kernel on the
//                        rows below the packed blocks and the GEMV of the
//                        last columns all get the caller's beta), and
//                        scale_c only serves alpha == 0
//   scale_c              C := beta * C, +0 for beta == 0 (not called for beta 1)
//   unpacked             the unpacked kernel: the whole product on the
//                        caller's arrays, for the rows below the packed blocks
//                        and for a product too small to pack or without a
//                        workspace
//   pack_a_n, pack_a_t   packing of alpha * op(A) for transa N and T/C
//   pack_b_n, pack_b_t   packing of op(B)
//   inner(first, depth, beta)
//                        the inner kernel for a K block (the first one or a
//                        later one) of `depth` steps, a multiple of 4
//   inner_word           the value whose address the kernels get as their
//                        sixth argument (they do not read it)
//   gemv                 the GEMV of the path, for the last n mod nr columns
//
// Order of the work, which fixes every sum: N panels of the first multiple of
// nr columns, in order; in a panel the K blocks, the block of k mod kc steps
// first or last as the blocking says; per K block one packed B panel, then
// the A blocks of the first multiple of mr rows (packed A, inner kernel),
// then the other rows through the unpacked kernel. The last n mod nr columns
// are one GEMV each over the whole of k, after every panel.
#pragma once
#include <cstdint>

#include "blas/level3/l3_types.h"
#include "service/errors.h"
#include "service/qvr_types.h"
#include "service/trans_code.h"

namespace qvr {

// The work-buffer cache (service/work_buffers.h), declared here so that path
// code does not pull in the cache's own headers.
void *qvr_buffer_alloc(uint64_t size, int32_t alignment);
void qvr_buffer_free(void *pointer);

}  // namespace qvr

namespace QVR_PATH_NS {
namespace gemm_driver_detail {

// Block sizes of one call.
struct block_sizes {
    qvr_int kc, mc, nc;
};

inline block_sizes blocks_for(const qvr::gemm_blocking &r, qvr_int m, qvr_int n, qvr_int k) {
    block_sizes b{r.kc, r.mc, n < r.nc ? n : r.nc};
    if (r.split_k && k > r.kc && k <= 2 * r.kc) {
        b.kc = (k / 2) & ~qvr_int(3);
        if (b.kc < 4) b.kc = 4;
    }
    if (r.shallow_mn > 0 && k <= r.shallow_k && m + n >= r.shallow_mn) {
        const qvr_int g = k < b.kc ? k : b.kc;
        for (int q = 0; q < 3; ++q)
            if (g <= r.shallow_depth[q]) {
                b.mc = r.shallow_mc[q];
                break;
            }
    }
    return b;
}

// The three areas of the work buffer (see gemm_workspace_layout).
template <class T>
struct workspace {
    void *buffer;
    T *a, *scratch, *b;
};

inline uint64_t workspace_bytes(const qvr::gemm_workspace_layout &w, const block_sizes &b, qvr_int elem_bytes) {
    return static_cast<uint64_t>(b.mc * b.kc * elem_bytes + b.kc * w.scratch_per_k + b.kc * b.nc * elem_bytes +
                                 w.slack);
}

template <class T>
workspace<T> workspace_at(void *buffer, const qvr::gemm_workspace_layout &w, const block_sizes &b) {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t page = static_cast<std::uintptr_t>(w.page);
    const std::uintptr_t a_end = base + static_cast<std::uintptr_t>(b.mc * b.kc * qvr_int(sizeof(T)));
    const std::uintptr_t scratch_base = a_end + static_cast<std::uintptr_t>(w.scratch_gap);
    const std::uintptr_t b_base =
        scratch_base + static_cast<std::uintptr_t>(b.kc * w.scratch_per_k + w.b_gap);
    workspace<T> ws;
    ws.buffer = buffer;
    ws.a = reinterpret_cast<T *>((base & ~(page - 1)) + page);
    ws.scratch = reinterpret_cast<T *>((scratch_base & ~(static_cast<std::uintptr_t>(w.scratch_align) - 1)) +
                                       static_cast<std::uintptr_t>(w.scratch_skew));
    ws.b = reinterpret_cast<T *>((b_base & ~(page - 1)) + page);
    return ws;
}

}  // namespace gemm_driver_detail

template <class F>
void gemm_driver(const char *transa, const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp,
                 const typename F::elem *alphap, const typename F::elem *a, const qvr_int *ldap,
                 const typename F::elem *b, const qvr_int *ldbp, const typename F::elem *betap,
                 typename F::elem *c, const qvr_int *ldcp) {
    using T = typename F::elem;
    using namespace gemm_driver_detail;
    static constexpr T one = T(1);
    static constexpr qvr_int inc_one = 1;
    const qvr_int m = *mp, n = *np, k = *kp;
    if (m < 1 || n < 1) return;
    const qvr::gemm_blocking &rec = F::blocking;
    const T alpha = *alphap, beta = *betap;

    // The beta that the first contribution to an element of C meets.
    const T *beta_in = betap;
    if constexpr (F::beta_first) {
        if (!(beta == T(1))) F::scale_c(mp, np, betap, c, ldcp);
        // With no inner index there is nothing to add: C is beta * C
        // whatever alpha holds.
        if (alpha == T(0) || k < 1) return;
        beta_in = &one;
    } else if (alpha == T(0)) {
        if (!(beta == T(1))) F::scale_c(mp, np, betap, c, ldcp);
        return;
    }
    if (m < rec.min_dim || n < rec.min_dim || k < rec.min_dim) {
        F::unpacked(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, beta_in, c, ldcp);
        return;
    }

    const block_sizes blk = blocks_for(rec, m, n, k);
    void *buffer = qvr::qvr_buffer_alloc(workspace_bytes(rec.workspace, blk, qvr_int(sizeof(T))),
                                         rec.workspace.alignment);
    if (qvr::qvr_is_null(buffer)) {
        F::unpacked(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp, beta_in, c, ldcp);
        return;
    }
    const workspace<T> ws = workspace_at<T>(buffer, rec.workspace, blk);

    alignas(16) T beta_copies[16 / sizeof(T)];
    for (T &x : beta_copies) x = beta;
    const bool a_n = qvr::trans_code(transa) == qvr::trans_none;
    const bool b_n = qvr::trans_code(transb) == qvr::trans_none;
    const auto pack_a = a_n ? F::pack_a_n : F::pack_a_t;
    const auto pack_b = b_n ? F::pack_b_n : F::pack_b_t;
    const qvr_int lda = *ldap, ldb = *ldbp, ldc = *ldcp;
    // Addresses of op(A)(i, l) and op(B)(l, j).
    auto a_at = [&](qvr_int i, qvr_int l) { return a_n ? a + i + l * lda : a + l + i * lda; };
    auto b_at = [&](qvr_int l, qvr_int j) { return b_n ? b + l + j * ldb : b + j + l * ldb; };
    const qvr_int m_main = m - m % rec.mr, m_rest = m - m_main;
    const qvr_int n_main = n - n % rec.nr;

    // One K block [k0, k0 + len) of the panel of `cols` columns at j0.
    auto block = [&](qvr_int j0, qvr_int cols, qvr_int k0, qvr_int len, bool first) {
        const qvr_int depth = (len + 3) & ~qvr_int(3);
        const auto inner = F::inner(first, depth, beta);
        pack_b(&len, &cols, b_at(k0, j0), ldbp, ws.b);
        for (qvr_int i0 = 0; i0 < m_main; i0 += blk.mc) {
            const qvr_int rows = m_main - i0 < blk.mc ? m_main - i0 : blk.mc;
            pack_a(&rows, &len, a_at(i0, k0), ldap, ws.a, alphap);
            inner(&rows, &cols, &depth, ws.a, ws.b, &F::inner_word, c + i0 + j0 * ldc, ldcp, ws.scratch,
                  beta_copies);
        }
        if (m_rest != 0)
            F::unpacked(transa, transb, &m_rest, &cols, &len, alphap, a_at(m_main, k0), ldap, b_at(k0, j0), ldbp,
                        first ? beta_in : &one, c + m_main + j0 * ldc, ldcp);
    };

    for (qvr_int j0 = 0; j0 < n_main; j0 += blk.nc) {
        const qvr_int cols = n_main - j0 < blk.nc ? n_main - j0 : blk.nc;
        if (rec.remainder_first) {
            qvr_int t = k % blk.kc;
            if (t == 0) t = blk.kc;
            block(j0, cols, k - t, t, true);
            for (qvr_int k0 = 0; k0 < k - t; k0 += blk.kc) block(j0, cols, k0, blk.kc, false);
        } else {
            for (qvr_int k0 = 0; k0 < k; k0 += blk.kc) block(j0, cols, k0, k - k0 < blk.kc ? k - k0 : blk.kc, k0 == 0);
        }
    }

    // The last columns, each as one matrix-vector product over all of k.
    const qvr_int rows_a = a_n ? m : k, cols_a = a_n ? k : m;
    for (qvr_int j = n_main; j < n; ++j)
        F::gemv(transa, &rows_a, &cols_a, alphap, a, ldap, b_n ? b + j * ldb : b + j, b_n ? &inc_one : ldbp, beta_in,
                c + j * ldc, &inc_one, 1);

    qvr::qvr_buffer_free(buffer);
}

}  // namespace QVR_PATH_NS
