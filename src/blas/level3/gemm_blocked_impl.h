// The GEMM block driver of the real strategy families, one body for double
// and single precision on every path; the members differ only in the scalar
// type, the routine name and the family's blocking set-up.
//
// The driver owns the loop nest and nothing else: C is scaled, operands are
// packed, blocks multiplied and the call finished without workspace only
// through the strategy's callbacks. Its plan is part of the result:
// - alpha is applied once, while the left factor is packed; the kernels get 1;
// - a beta other than 0 and 1 is applied to C once, before any update, and the
//   operation's beta then reads 1, so that a fallback does not apply it again;
// - each element of C receives its K blocks in ascending order, the first
//   with the (0 or 1) beta, every later one with 1, whatever the loop order;
// - during the first N block of an (M block, K block) the left factor is
//   packed one register block of rows at a time, each piece multiplied at
//   once; later N blocks make one kernel call for the whole M block. With a
//   single N block every piece is packed over the previous one at the start
//   of the buffer.
#pragma once
#include <cstdint>
#include <cmath>
#include "blas/level3/l3_types.h"
#include "service/errors.h"

namespace QVR_PATH_NS {

using qvr::l3_block_ctx;
using qvr::l3_matrix_desc;
using qvr::l3_operation;
using qvr::l3_strategy;

// Equal to 0 / equal to 1 in the drivers' sense: a NaN is neither.
template <class S>
inline bool l3_is_zero(S v) { return v == S(0); }
template <class S>
inline bool l3_is_one(S v) { return v == S(1); }

inline l3_matrix_desc l3_view(const l3_matrix_desc& d, qvr_int i, qvr_int j, qvr_int rows, qvr_int cols) {
    l3_matrix_desc v = d;
    v.base = d.elem_addr(i, j, &d);
    v.rows = rows;
    v.cols = cols;
    return v;
}

inline l3_matrix_desc l3_panel(const l3_matrix_desc& p, qvr_int rows, qvr_int cols, qvr_int first) {
    l3_matrix_desc v = p;
    v.rows = rows;
    v.cols = cols;
    v.base = p.elem_addr(0, first, &p);
    return v;
}

// The state of one driver call that the loop nests share.
template <class S>
struct l3_gemm_run {
    const l3_matrix_desc* x;  // left factor, M x K
    const l3_matrix_desc* y;  // right factor, K x N
    const l3_matrix_desc* c;
    const l3_strategy<S>* st;
    l3_block_ctx* ctx;
    S alpha, one, beta;
    qvr_int m, n, k, zero;

    // Packs the right block (k_len x n_len at (k0, j0)) to the start of the
    // packed-B buffer; returns the packed descriptor the kernels read.
    l3_matrix_desc pack_b(qvr_int k0, qvr_int k_len, qvr_int j0, qvr_int n_len) {
        ctx->packed_b.rows = k_len;
        ctx->packed_b.cols = n_len;
        const l3_matrix_desc view = l3_view(*y, k0, j0, k_len, n_len);
        l3_matrix_desc target = ctx->packed_b;
        const qvr_int diag = k0 - j0;
        st->pack_b(&view, &target, &one, &diag);
        return target;
    }

    // One M block of one K block against one packed right block.
    void row_walk(qvr_int m0, qvr_int m_len, qvr_int k0, qvr_int k_len, qvr_int j0, qvr_int n_len,
                  const l3_matrix_desc& pb, const S& beta_k, qvr_int& packed_to) {
        const qvr_int m_end = m0 + m_len;
        const qvr_int mr = st->kernel_info.mr;
        for (qvr_int i = m0; i < m_end;) {
            const qvr_int r0 = n_len < n ? i - m0 : 0;
            qvr_int b;
            if (i >= packed_to) {
                b = m_end - i < mr ? m_end - i : mr;
                const l3_matrix_desc view = l3_view(*x, i, k0, b, k_len);
                l3_matrix_desc target = l3_panel(ctx->packed_a, k_len, b, r0);
                const qvr_int diag = k0 - i;
                st->pack_a(&view, &target, &alpha, &diag);
                packed_to = i + b;
            } else {
                b = m_len;
            }
            const l3_matrix_desc pa = l3_panel(ctx->packed_a, k_len, b, r0);
            const l3_matrix_desc cv = l3_view(*c, i, j0, b, n_len);
            st->kernel(&one, &pa, &pb, &beta_k, &cv, &zero);
            i += b;
        }
    }

    // M blocks, then K blocks, then N blocks.
    void nest_mkn() {
        const qvr_int mb = ctx->m_block, kb = ctx->k_block, nb = ctx->n_block;
        for (qvr_int m0 = 0; m0 < m; m0 += mb) {
            const qvr_int m_len = m - m0 < mb ? m - m0 : mb;
            for (qvr_int k0 = 0; k0 < k; k0 += kb) {
                const qvr_int k_len = k - k0 < kb ? k - k0 : kb;
                const S beta_k = k0 == 0 ? beta : one;
                qvr_int packed_to = 0;
                ctx->packed_a.rows = k_len;
                ctx->packed_a.cols = m_len;
                for (qvr_int j0 = 0; j0 < n; j0 += nb) {
                    const qvr_int n_len = n - j0 < nb ? n - j0 : nb;
                    const l3_matrix_desc pb = pack_b(k0, k_len, j0, n_len);
                    row_walk(m0, m_len, k0, k_len, j0, n_len, pb, beta_k, packed_to);
                }
            }
        }
    }

    // K blocks, then M blocks, then N blocks; the packed-rows mark is reset
    // per K block only, and every M block starts at or past it.
    void nest_kmn() {
        const qvr_int mb = ctx->m_block, kb = ctx->k_block, nb = ctx->n_block;
        for (qvr_int k0 = 0; k0 < k; k0 += kb) {
            const qvr_int k_len = k - k0 < kb ? k - k0 : kb;
            const S beta_k = k0 == 0 ? beta : one;
            qvr_int packed_to = 0;
            for (qvr_int m0 = 0; m0 < m; m0 += mb) {
                const qvr_int m_len = m - m0 < mb ? m - m0 : mb;
                ctx->packed_a.rows = k_len;
                ctx->packed_a.cols = m_len;
                for (qvr_int j0 = 0; j0 < n; j0 += nb) {
                    const qvr_int n_len = n - j0 < nb ? n - j0 : nb;
                    const l3_matrix_desc pb = pack_b(k0, k_len, j0, n_len);
                    row_walk(m0, m_len, k0, k_len, j0, n_len, pb, beta_k, packed_to);
                }
            }
        }
    }

    // K blocks, then M blocks with the whole left block packed at once, then
    // N blocks with one kernel call each.
    void nest_kmn_whole() {
        const qvr_int mb = ctx->m_block, kb = ctx->k_block, nb = ctx->n_block;
        for (qvr_int k0 = 0; k0 < k; k0 += kb) {
            const qvr_int k_len = k - k0 < kb ? k - k0 : kb;
            const S beta_k = k0 == 0 ? beta : one;
            for (qvr_int m0 = 0; m0 < m; m0 += mb) {
                const qvr_int m_len = m - m0 < mb ? m - m0 : mb;
                ctx->packed_a.rows = k_len;
                ctx->packed_a.cols = m_len;
                const l3_matrix_desc view = l3_view(*x, m0, k0, m_len, k_len);
                l3_matrix_desc pa = ctx->packed_a;
                const qvr_int diag = k0 - m0;
                st->pack_a(&view, &pa, &alpha, &diag);
                for (qvr_int j0 = 0; j0 < n; j0 += nb) {
                    const qvr_int n_len = n - j0 < nb ? n - j0 : nb;
                    const l3_matrix_desc pb = pack_b(k0, k_len, j0, n_len);
                    const l3_matrix_desc cv = l3_view(*c, m0, j0, m_len, n_len);
                    st->kernel(&one, &pa, &pb, &beta_k, &cv, &zero);
                }
            }
        }
    }
};

// The prologue both drivers share: empty problems, K = 0, a beta other than
// 0 and 1, alpha = 0. Returns true when the call is finished.
template <class S>
bool l3_gemm_prologue(l3_operation<S>* op, const l3_matrix_desc* c, const l3_strategy<S>* st, qvr_int m,
                      qvr_int n, qvr_int k, S& beta) {
    if (m < 1 || n < 1) return true;
    beta = op->beta;
    if (k == 0) {
        if (!l3_is_one(beta)) st->scale_c(c, &beta);
        return true;
    }
    if (!l3_is_zero(beta) && !l3_is_one(beta)) {
        st->scale_c(c, &beta);
        beta = S(1);
        op->beta = S(1);
    }
    if (l3_is_zero(op->alpha)) {
        if (l3_is_zero(beta)) st->scale_c(c, &beta);
        return true;
    }
    return false;
}

template <class S, class Fam>
int32_t l3_gemm_blocked(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                        const l3_matrix_desc* c, l3_block_ctx* prepared, const l3_strategy<S>* st) {
    // Roles. Left-side SYMM reads its symmetric A through the transposed
    // accessor; the caller's descriptor keeps the mark (the fronts own it and
    // pass it writable).
    const l3_matrix_desc* x = a;
    const l3_matrix_desc* y = b;
    if (op->op == qvr::l3_op_symm || op->op == qvr::l3_op_hemm) {
        if (op->side == 0) {
            l3_matrix_desc* aw = const_cast<l3_matrix_desc*>(a);
            aw->flags |= qvr::l3_flag_t;
            aw->elem_addr = qvr::l3_elem_addr_t;
        } else {
            x = b;
            y = a;
        }
    }
    l3_gemm_run<S> run;
    run.m = c->rows;
    run.n = c->cols;
    run.k = x->cols;
    if (l3_gemm_prologue(op, c, st, run.m, run.n, run.k, run.beta)) return 0;

    // Working context: our own, or a copy of the caller's. A block that the
    // copy's alloc obtains is ours and is given back at the end; a block the
    // caller's context already held stays the caller's.
    l3_block_ctx ctx;
    if (prepared) {
        ctx = *prepared;
    } else {
        Fam::setup(x, y, &st->kernel_info, &ctx);
    }
    void* const callers_block = prepared ? prepared->block : nullptr;
    ctx.alloc(&ctx);
    if (qvr::qvr_is_null(ctx.block)) {
        st->fallback(op, a, b, c);
        return 0;
    }
    run.x = x;
    run.y = y;
    run.c = c;
    run.st = st;
    run.ctx = &ctx;
    run.alpha = op->alpha;
    run.one = S(1);
    run.zero = 0;
    switch (st->kernel_info.loop_order) {
    case 4: run.nest_mkn(); break;
    case 32: run.nest_kmn(); break;
    case 128: run.nest_kmn_whole(); break;
    default: break;  // no nest: C keeps the prologue's scaling
    }
    if (!prepared || ctx.block != callers_block) ctx.free(&ctx);
    return 0;
}

// The kernel-type-4 driver: the caller's context holds all of the left factor
// packed (alpha applied); only B is packed, one N block at a time, and each
// kernel call covers all of M and all of K.
template <class S>
int32_t l3_gemm_blocked_mode4(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                              const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<S>* st) {
    const qvr_int m = c->rows, n = c->cols, k = a->cols;
    S beta;
    if (l3_gemm_prologue(op, c, st, m, n, k, beta)) return 0;
    // A missing context has no workspace either: finish the call without one
    // instead of reading through a null pointer.
    if (ctx == nullptr || qvr::qvr_is_null(ctx->block)) {
        st->fallback(op, a, b, c);
        return 0;
    }
    const S one = S(1);
    const qvr_int zero = 0;
    const qvr_int diag = 0;
    for (qvr_int j0 = 0; j0 < n; j0 += ctx->n_block) {
        const qvr_int n_len = n - j0 < ctx->n_block ? n - j0 : ctx->n_block;
        ctx->packed_b.rows = k;
        ctx->packed_b.cols = n_len;
        const l3_matrix_desc view = l3_view(*b, 0, j0, k, n_len);
        l3_matrix_desc target = l3_panel(ctx->packed_b, k, n_len, 0);
        st->pack_b(&view, &target, &one, &diag);
        const l3_matrix_desc pa = l3_panel(ctx->packed_a, k, m, 0);
        const l3_matrix_desc cv = l3_view(*c, 0, j0, m, n_len);
        st->kernel(&one, &pa, &target, &beta, &cv, &zero);
    }
    return 0;
}

}  // namespace QVR_PATH_NS
