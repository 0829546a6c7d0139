// The real GEMM entries of the paths that run their level-3 work through the
// strategy layer (avx512, avx512m, avx2), C := alpha * op(A) * op(B) + beta * C.
//
// An entry does no arithmetic of its own. It returns for an empty C, sends a
// few narrow shapes to kernels of their own, describes the call in an
// l3_operation and three l3_matrix_desc records, lets the path's strategy
// set-up fill an l3_strategy, and takes one of four roads:
//   direct     kernel type 16 before the set-up, which then installs the
//              path's direct driver as the block driver (small and thin
//              problems, any alpha: the driver applies beta itself);
//   scale only alpha zero: C := beta * C through the strategy's scale-C
//              callback, nothing at all for beta one;
//   unpacked   narrower than the strategy's row or column threshold;
//   blocked    the strategy's block driver (packing and micro-kernels).
// Which calls go direct is the characteristic decision of each member; the
// thresholds below are the members' own and are part of their results.
#pragma once
#include <cstdint>
#include <immintrin.h>

#include "blas/level3/gemm_road.h"
#include "blas/level3/gemm_setup.h"
#include "blas/level3/l3_types.h"
#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace gemm_entry_detail {

enum : int { path_avx2 = 5, path_avx512m = 6, path_avx512 = 7 };

// Transposition letter: 0 N, 1 T, 2 C, -1 anything else (case-insensitive).
inline int32_t trans_letter(const char *p) {
    switch (*p) {
        case 'N': case 'n': return qvr::l3_trans_n;
        case 'T': case 't': return qvr::l3_trans_t;
        case 'C': case 'c': return qvr::l3_trans_c;
        default: return qvr::l3_trans_unknown;
    }
}

inline uint32_t trans_flags(int32_t code) {
    switch (code) {
        case qvr::l3_trans_n: return qvr::l3_flag_n;
        case qvr::l3_trans_t: return qvr::l3_flag_t;
        case qvr::l3_trans_c: return qvr::l3_flag_c;
        default: return 0;
    }
}


// Where a call that passed the narrow tests goes.
enum road_choice { choose_ordinary, choose_direct, choose_fixed, choose_fixed_beta0 };

// The direct-road decision of one member. ta, tb are the letter codes.
template <class S, int Path>
road_choice choose(int32_t ta, int32_t tb, qvr_int m, qvr_int n, qvr_int k, S alpha, S beta) {
    constexpr bool dbl = sizeof(S) == 8;
    const bool alpha_zero = alpha == S(0);
    const bool a_n = ta == qvr::l3_trans_n;
    bool direct = false;
    if constexpr (Path == path_avx512) {
        if (alpha_zero) return choose_ordinary;
        if (a_n)
            direct = m < 192 || n < 192;
        else if constexpr (dbl)
            direct = (m <= n || m < k) && (m < n ? m : n) < 192;
        else
            direct = m < 192 && (m <= n || m < k);
        return direct ? choose_direct : choose_ordinary;
    } else if constexpr (Path == path_avx512m) {
        if (alpha_zero) return choose_ordinary;
        if (a_n) {
            if constexpr (dbl)
                direct = n < 96 || (tb == qvr::l3_trans_n && m < 96);
            else
                direct = m < 96 || n < 96;
        } else {
            direct = m < 48 && (n <= m || k <= m);
        }
        return direct ? choose_direct : choose_ordinary;
    } else {
        static_assert(Path == path_avx2);
        bool decided = false;
        if constexpr (dbl) {
            // With any floating-point exception unmasked the direct kernels
            // are not taken, whatever the sizes.
            if ((_mm_getcsr() & 0x1F80u) != 0x1F80u) return choose_ordinary;
            if (m == k && (m == 9 || m == 12) && beta == S(0)) return choose_direct;
            if (alpha_zero) return choose_ordinary;
            // Tall and very thin: only the tiniest depth goes direct.
            if (k <= 128 && (m * n) / (m + n) <= 10 && m > 100) {
                direct = n <= 3 && k <= 3;
                decided = true;
            }
        } else {
            if (alpha_zero) return choose_ordinary;
        }
        if (!decided) direct = a_n ? (m < 72 || n < 72) : (m < 56 || n < 56);
        if (!direct) return choose_ordinary;
        if (m == 6 && k == 6 && a_n && tb == qvr::l3_trans_n)
            return beta == S(0) ? choose_fixed_beta0 : choose_fixed;
        return choose_direct;
    }
}

}  // namespace gemm_entry_detail

// One entry. F gives the path's members:
//   S, path                   scalar type and path index (5, 6 or 7)
//   narrow(ta, tb, m, n, k)   the narrow kernel for this call, or null
//   fixed, fixed_beta0        the 6 x 6 kernels (avx2) or null
//   kernel_info_init, strategy_setup, unpacked
template <class F>
void gemm_entry(const char *transa, const char *transb, const qvr_int *mp, const qvr_int *np, const qvr_int *kp,
                const typename F::S *alphap, const typename F::S *a, const qvr_int *ldap, const typename F::S *b,
                const qvr_int *ldbp, const typename F::S *betap, typename F::S *c, const qvr_int *ldcp) {
    using S = typename F::S;
    using namespace gemm_entry_detail;
    const qvr_int m = *mp, n = *np;
    if (m < 1 || n < 1) return;
    const qvr_int k = *kp;
    const int32_t ta = trans_letter(transa), tb = trans_letter(transb);

    // Narrow shapes, before alpha and beta are looked at.
    if (k >= 1) {
        if (const auto narrow = F::narrow(ta, tb, m, n, k)) {
            note_road(ta == qvr::l3_trans_n ? qvr::gemm_road_narrow_nn : qvr::gemm_road_narrow_tn);
            narrow(mp, np, kp, alphap, a, ldap, b, ldbp, betap, c, ldcp);
            return;
        }
    }

    const road_choice road = choose<S, F::path>(ta, tb, m, n, k, *alphap, *betap);
    if constexpr (F::path == path_avx2) {
        if (road == choose_fixed || road == choose_fixed_beta0) {
            note_road(road == choose_fixed ? qvr::gemm_road_fixed_small : qvr::gemm_road_fixed_beta0);
            (road == choose_fixed ? F::fixed : F::fixed_beta0)(transa, transb, mp, np, kp, alphap, a, ldap, b, ldbp,
                                                               betap, c, ldcp);
            return;
        }
    }

    qvr::l3_operation<S> op;
    op.arg_side = nullptr;
    op.arg_uplo = nullptr;
    op.arg_diag = nullptr;
    op.arg_transa = transa;
    op.arg_transb = transb;
    op.alpha = *alphap;
    op.beta = *betap;
    op.side = qvr::l3_side_none;
    op.uplo = qvr::l3_uplo_none;
    op.diag = qvr::l3_diag_none;
    op.transa = ta;
    op.transb = tb;
    op.op = qvr::l3_op_gemm;

    const qvr_int es = qvr_int(sizeof(S));
    auto operand = [&](const S *base, qvr_int rows, qvr_int cols, qvr_int ld, int32_t code) {
        qvr::l3_matrix_desc d;
        d.base = reinterpret_cast<char *>(const_cast<S *>(base));
        d.rows = rows;
        d.cols = cols;
        d.ld = ld;
        d.row0 = 0;
        d.col0 = 0;
        d.stored_rows = rows;
        d.elem_size = es;
        d.flags = trans_flags(code);
        d.elem_addr = code == qvr::l3_trans_n ? qvr::l3_elem_addr_n : qvr::l3_elem_addr_t;
        return d;
    };
    const qvr::l3_matrix_desc da = operand(a, m, k, *ldap, ta);
    const qvr::l3_matrix_desc db = operand(b, k, n, *ldbp, tb);
    qvr::l3_matrix_desc dc = operand(c, m, n, *ldcp, qvr::l3_trans_n);
    dc.flags = 0;

    qvr::l3_strategy<S> strategy;
    F::kernel_info_init(&strategy.kernel_info);
    if (road == choose_direct) strategy.kernel_info.kernel_type = qvr::l3_kernel_direct;
    F::strategy_setup(&op, &da, &db, &dc, &strategy.kernel_info, &strategy);

    if (road == choose_direct) {
        note_road(qvr::gemm_road_direct);
        strategy.block_driver(&op, &da, &db, &dc, nullptr, &strategy);
        return;
    }
    if (op.alpha == S(0)) {
        note_road(qvr::gemm_road_scale_only);
        if (!(op.beta == S(1))) strategy.scale_c(&dc, &op.beta);
        return;
    }
    bool unpacked;
    if (ta == qvr::l3_trans_n)
        unpacked = n < strategy.min_n;
    else if (tb == qvr::l3_trans_n)
        unpacked = m < strategy.min_m;
    else
        unpacked = n < strategy.min_n;
    if (unpacked) {
        note_road(qvr::gemm_road_unpacked);
        F::unpacked(transa, transb, mp, np, kp, &op.alpha, a, ldap, b, ldbp, &op.beta, c, ldcp);
        return;
    }
    note_road(qvr::gemm_road_blocked);
    strategy.block_driver(&op, &da, &db, &dc, nullptr, &strategy);
}

}  // namespace QVR_PATH_NS
