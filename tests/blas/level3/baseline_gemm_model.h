// Scalar models of the packing real GEMM drivers of the baseline path and of
// reproducible mode, and of their unpacked kernels: the order in which each
// element of C receives its products, replayed with the helpers of
// common/gemm_model.h so that a member can be compared bit for bit.
//
//   baseline_gemm_model<T>::driver(g, real_c, peels, no_buffer)
//   baseline_gemm_model<T>::unpacked(g, real_c, peels)
//
// write the model's result into g.c (the model's copy of C). `real_c` is the
// C the member writes (the baseline members peel some loops to its 16-byte
// boundaries, which regroups a few sums); `peels` is true for the baseline
// member; `no_buffer` models a driver whose workspace cannot be had.
//
// The block sizes here are the model's own knowledge of each driver (they fix
// the sums), not read from the library.
#pragma once
#include <cstdint>
#include <vector>

#include "common/gemm_model.h"

namespace qvr_test {

template <class T> struct baseline_gemm_model;

inline bool off16(const void *p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) != 0; }

// Floats from address p up to its next 16-byte boundary.
inline int64_t floats_to_boundary(const void *p) {
    const uintptr_t ad = reinterpret_cast<uintptr_t>(p);
    return static_cast<int64_t>(((16 - (ad & 15)) & 15) / 4);
}

// ---------------------------------------------------------------------------
// Double precision: beta first, K blocks of 128 forward (two halves for a
// depth up to 256), odd last row and last n mod 4 columns apart.

template <> struct baseline_gemm_model<double> {
    // The unpacked kernel on a sub-problem: rows of op(A) from i_sub's block
    // of m_sub rows, inner indices [l0, l1), beta applied by the caller for
    // the column forms (`c` is already scaled) and folded in for the dot
    // forms.
    static double unpacked_term(const gemm_elem<double> &e, double c, int64_t l0, int64_t l1, int64_t i_sub,
                                int64_t m_sub, double beta, bool peels) {
        const auto &g = e.args();
        if (!g.a_trans()) return e.chain(alpha_into_b, c, l0, l1);
        lane_split split;
        if (!g.b_trans()) {
            const bool peel = peels && off16(&g.b[l0 + e.j() * g.ldb]);
            if (i_sub < (m_sub & ~int64_t(3)))
                split = {2, peel ? 1 : 0, 2, 0, lane_split::fold_halves, false};
            else
                split = {8, peel ? 1 : 0, 8, 0, lane_split::fold_halves, false};
        } else {
            const bool peel = peels && off16(&g.a[l0 + e.i() * g.lda]);
            split = {8, peel ? 1 : 0, 8, 0, lane_split::fold_halves, false};
        }
        return merge_dot(e.split_sum(plain_product, 0.0, l0, l1, split), c, e.alpha(), beta);
    }

    static int64_t k_block_of(int64_t k) { return (k > 128 && k <= 256) ? ((k / 2) & ~int64_t(3)) : 128; }

    static double driver_elem(const gemm_elem<double> &e, double c, bool peels, bool no_buffer) {
        const auto &g = e.args();
        c = beta_step(c, e.beta());
        if (e.alpha() == 0.0 || e.k() < 1) return c;
        const int64_t m = e.m(), n = e.n(), k = e.k();
        if (m < 2 || n < 2 || k < 2 || no_buffer) return unpacked_term(e, c, 0, k, e.i(), m, 1.0, peels);
        const int64_t m_even = m & ~int64_t(1), n_main = n & ~int64_t(3);
        if (e.j() < n_main) {
            for (const k_block blk : k_blocks_forward(k, k_block_of(k))) {
                if (e.i() < m_even)
                    c = radd(e.sum(alpha_into_a, blk), c);
                else
                    c = unpacked_term(e, c, blk.k0, blk.end(), 0, 1, 1.0, peels);
            }
            return c;
        }
        if (!g.a_trans()) return e.chain(alpha_into_b, c, 0, k);
        // Transposed GEMV: column i of the stored A against column j of op(B).
        const double *col = &g.a[e.i() * g.lda];
        const int64_t head = (peels && off16(col + 1)) ? 2 : 1;
        const bool wide = e.i() >= (m & ~int64_t(3));
        const lane_split split = wide ? lane_split{8, head, 8, 0, lane_split::fold_halves, false}
                                      : lane_split{2, head, 2, 0, lane_split::fold_halves, false};
        return radd(rmul(e.split_sum(plain_product, 0.0, 0, k, split), e.alpha()), c);
    }

    static void driver(const gemm_args<double> &g, const double *, bool peels, bool no_buffer) {
        model_gemm(g, [&](const gemm_elem<double> &e, double c) { return driver_elem(e, c, peels, no_buffer); });
    }

    static void unpacked(const gemm_args<double> &g, const double *, bool peels) {
        model_gemm(g, [&](const gemm_elem<double> &e, double c) {
            const double beta = e.beta();
            if (!e.args().a_trans()) return unpacked_term(e, beta_step(c, beta), 0, e.k(), e.i(), e.m(), beta, peels);
            return unpacked_term(e, c, 0, e.k(), e.i(), e.m(), beta, peels);
        });
    }
};

// ---------------------------------------------------------------------------
// Single precision: K blocks of 112 with the remainder block first and beta
// folded into it; the last m mod 8 rows through the unpacked kernel per K
// block, the last n mod 4 columns through GEMV.

template <> struct baseline_gemm_model<float> {
    // The unpacked kernel on rows [r0, r0 + rows) of C (r0 = 0 for a whole
    // problem), one K block, with `beta` as that call's beta.
    static float unpacked_elem(const gemm_elem<float> &e, float c, k_block blk, float beta, int64_t r0, int64_t rows,
                               bool peel, const float *real_c) {
        const gemm_args<float> &g = e.args();
        if (!g.a_trans()) {
            c = beta_step(c, beta);
            if (peel) {
                const float *col = real_c + r0 + e.j() * g.ldc;
                const int64_t h = floats_to_boundary(col);
                if (h > 0 && rows >= h + 4 && e.i() - r0 < h)
                    return e.grouped_chain(alpha_into_b, c, blk.k0, blk.end(), 8, 4);
            }
            return e.chain(alpha_into_b, c, blk.k0, blk.end());
        }
        if (blk.len <= 0) return beta_step(c, beta);
        float s;
        if (!g.b_trans()) {
            const bool four = e.i() - r0 < rows / 4 * 4;
            int64_t h = 0;
            if (peel) h = floats_to_boundary(g.b + blk.k0 + e.j() * g.ldb);
            lane_split ls;
            ls.lanes = four ? 4 : 8;
            ls.head = h;
            ls.min_terms = h + ls.lanes;
            s = e.split_sum(plain_product, 0.0f, blk.k0, blk.end(), ls);
        } else {
            s = e.chain(plain_product, 0.0f, blk.k0, blk.end());
        }
        return merge_dot(s, c, g.alpha, beta);
    }

    // The GEMV that finishes column j of C (transa as the GEMM's, x the column
    // of op(B), y the column of C, the caller's beta).
    static float gemv_column_elem(const gemm_elem<float> &e, float c, bool peel, const float *real_c) {
        const gemm_args<float> &g = e.args();
        const int64_t m = g.m, k = g.k;
        c = beta_step(c, g.beta);
        if (!g.a_trans()) {
            // y(i) is one chain over the columns of A; with unit strides the
            // baseline member takes the eight-column groups of its leading
            // rows as u + v.
            if (peel && !g.b_trans()) {
                const int64_t p = floats_to_boundary(real_c + e.j() * g.ldc);
                if (m >= p + 4 && e.i() < p) return e.grouped_chain(alpha_into_b, c, 0, k, 8, 4);
            }
            return e.chain(alpha_into_b, c, 0, k);
        }
        // Transposed: the rows of C are the GEMV's columns; s from x(0) * A(0, i).
        const float start = e.product(plain_product, 0);
        const int64_t m4 = m / 4 * 4;
        lane_split ls;
        if (e.i() < m4) {
            int64_t p = 0;
            if (peel) p = floats_to_boundary(g.a + 1 + (e.i() / 4 * 4 + 3) * g.lda);
            ls.lanes = 4;
            ls.head = p;
            ls.min_terms = p + 4;
        } else if (!g.b_trans()) {
            int64_t p = 0;
            if (peel) p = floats_to_boundary(g.b + 1 + e.j() * g.ldb);
            const bool second_of_pair = m % 4 >= 2 && e.i() == m4 + 1;
            ls.lanes = second_of_pair ? 4 : 8;
            ls.unit = 8;
            ls.head = p;
            ls.min_terms = p + 8;
        } else {
            ls.lanes = 8;
            ls.combine = lane_split::in_order;
            ls.tail_backward = true;
        }
        const float s = e.split_sum(plain_product, start, 1, k, ls);
        return c + g.alpha * s;
    }

    static void driver(const gemm_args<float> &g, const float *real_c, bool peel, bool no_buffer) {
        const int64_t m = g.m, n = g.n, k = g.k;
        const float alpha = g.alpha, beta = g.beta;
        if (m < 1 || n < 1) return;
        if (alpha == 0.0f) {
            model_gemm(g, [&](const gemm_elem<float> &, float c) { return beta_step(c, beta); });
            return;
        }
        if (m < 8 || n < 8 || k < 8 || no_buffer) {
            unpacked(g, real_c, peel);
            return;
        }
        const auto blocks = k_blocks_remainder_first(k, 112);
        const int64_t m_main = m / 8 * 8, n_main = n / 4 * 4;
        model_gemm(g, [&](const gemm_elem<float> &e, float c) {
            if (e.j() >= n_main) return gemv_column_elem(e, c, peel, real_c);
            for (size_t q = 0; q < blocks.size(); ++q) {
                const float bb = q == 0 ? beta : 1.0f;
                if (e.i() < m_main) {
                    const float s = e.sum(alpha_into_a, blocks[q]);
                    c = q == 0 ? merge_beta_folded(s, c, beta) : s + c;
                } else {
                    c = unpacked_elem(e, c, blocks[q], bb, m_main, m - m_main, peel, real_c);
                }
            }
            return c;
        });
    }

    static void unpacked(const gemm_args<float> &g, const float *real_c, bool peel) {
        model_gemm(g, [&](const gemm_elem<float> &e, float c) {
            return unpacked_elem(e, c, {0, g.k}, g.beta, 0, g.m, peel, real_c);
        });
    }
};

}  // namespace qvr_test
