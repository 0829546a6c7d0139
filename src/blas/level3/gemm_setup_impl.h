// The kernel-information init and check, the strategy set-up and the GEMM
// kernel switch of the real strategy paths, written once over a member record
// (see gemm_setup.inc) that gives a precision and path its register blocks,
// thresholds and callbacks. The six members (double and single on avx512,
// avx512m and avx2) run the same steps; only the record differs.
//
// Which slot gets which callback depends only on the operation code, the side
// and uplo of the operation, the flags of the first two descriptors and the
// kernel type (and, for the single many-core member, use_4fmaps) of the
// checked copy of the kernel information. GEMM gets its own callbacks, and
// TRSM its block driver by case (side, op(A) upper or
// lower). Every other slot that would hold a routine of an operation without
// blocked routines yet (block driver, rank-k driver, symmetric and triangular
// packing, diagonal fix-up and update, triangle and triangular kernels) gets
// the stop routine of its type from l3_unbuilt.h, which names the operation.
// The plain GEMM packers they would share with GEMM are installed as usual.
#pragma once
#include <cstdint>

#include "blas/level3/l3_types.h"
#include "blas/level3/l3_unbuilt.h"

namespace QVR_PATH_NS {
namespace gemm_setup_detail {

using qvr::l3_kernel_info;
using qvr::l3_matrix_desc;
using qvr::l3_operation;
using qvr::l3_strategy;


// A register block: rows, columns, k unit.
struct register_block {
    qvr_int mr, nr, ku;
};

inline qvr_int round_up(qvr_int v, qvr_int to) { return (v + to - 1) / to * to; }

// The member record M provides:
//   S                          float or double
//   block, direct_block        register block of the packed kernels and of
//                              kernel type 16
//   pad                        what mr8, nr8 and ku8 are rounded up to
//   min_m, min_n, min_k        the strategy's thresholds
//   names[10]                  routine names by operation code (null: none)
//   check                      the member's own check (for the init)
//   asks_4fmaps                the init asks for the 4-step kernel set
//   scale_c, fallback, pack_a_n, pack_a_t, blocked, blocked_mode4,
//   direct_driver              the GEMM callbacks
//   trsm_blocked[4]            the TRSM block drivers (left op(A) upper, left
//                              lower, right upper, right lower), or nulls
//   pack_b_n[2], pack_b_t[2], kernel[2]
//                              by use_4fmaps (index 0 clear, 1 set); the
//                              members without the 4-step set repeat one name
template <class M> void kernel_info_init(l3_kernel_info* info) {
    info->mode = 0;
    info->kernel_type = 0;
    info->loop_order = 0;
    info->ws_mode = 0;
    info->use_4fmaps = 0;
    info->mr = M::block.mr;
    info->nr = M::block.nr;
    info->ku = M::block.ku;
    info->check = M::check;
    if constexpr (M::asks_4fmaps) {
        if (M::has_4fmaps_part() == 1) {
            info->use_4fmaps = 1;
            M::check(info, nullptr, nullptr, nullptr);
        }
    }
}

template <class M> int32_t kernel_info_check(l3_kernel_info* info) {
    const bool direct = info->kernel_type == qvr::l3_kernel_direct;
    const register_block want = direct ? M::direct_block : M::block;
    int32_t unchanged = 1;
    if (info->mr != want.mr) info->mr = want.mr, unchanged = 0;
    if (info->nr != want.nr) info->nr = want.nr, unchanged = 0;
    if (info->ku != want.ku) info->ku = want.ku, unchanged = 0;
    if (direct) info->mode = 4;
    info->mr8 = round_up(info->mr, M::pad);
    info->nr8 = round_up(info->nr, M::pad);
    info->ku8 = round_up(info->ku, M::pad);
    if (info->kernel_type == 0) info->kernel_type = qvr::l3_kernel_packed;
    if (info->mode == 0) info->mode = 2;
    if (info->loop_order == 0) info->loop_order = 4;
    return unchanged;
}

template <class M>
void strategy_setup(const l3_operation<typename M::S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                    const l3_matrix_desc* c, const l3_kernel_info* info, l3_strategy<typename M::S>* st) {
    using S = typename M::S;
    // info is usually st->kernel_info itself; then there is nothing to copy.
    if (info != &st->kernel_info) st->kernel_info = *info;
    st->scale_c = M::scale_c;
    st->kernel_info.check(&st->kernel_info, a, b, c);
    const uint32_t kernel_type = st->kernel_info.kernel_type;
    const int set = st->kernel_info.use_4fmaps != 0 ? 1 : 0;
    st->min_m = M::min_m;
    st->min_n = M::min_n;
    st->min_k = M::min_k;
    st->fallback = M::fallback;

    const int32_t code = op->op;
    const uint32_t fa = a->flags;
    const bool left = op->side == qvr::l3_side_left;
    const bool a_upper = (fa & qvr::l3_flag_upper) != 0;
    const bool a_lower = (fa & qvr::l3_flag_lower) != 0;
    const bool a_unit = (fa & qvr::l3_flag_unit) != 0;
    const bool a_trans = (fa & (qvr::l3_flag_t | qvr::l3_flag_c)) != 0;
    const bool b_trans = (b->flags & (qvr::l3_flag_t | qvr::l3_flag_c)) != 0;
    const bool rank_k = code == qvr::l3_op_syrk || code == qvr::l3_op_syr2k || code == qvr::l3_op_gemmt;

    if (code == qvr::l3_op_symm) {
        st->tri_diag = nullptr;
        st->tri_kernel = nullptr;
        // The symmetric operand's packer goes to the side it multiplies from;
        // without a triangle flag that slot is left as it was.
        if (left) {
            if (a_upper || a_lower) st->pack_a = qvr::l3_unbuilt_pack<S>;
            st->pack_b = M::pack_b_n[set];
        } else {
            if (a_upper || a_lower) st->pack_b = qvr::l3_unbuilt_pack<S>;
            st->pack_a = M::pack_a_n;
        }
        st->block_driver = qvr::l3_unbuilt_block_driver<S>;
        st->name = M::names[code];
    } else if (code == qvr::l3_op_trsm || code == qvr::l3_op_trmm) {
        // The packed diagonal always needs a fix-up for a solve; a product
        // needs one only for a unit diagonal.
        const bool fixup = code == qvr::l3_op_trsm || a_unit;
        st->tri_diag = fixup ? qvr::l3_unbuilt_tri_diag : nullptr;
        if (left)
            st->pack_b = M::pack_b_n[set];
        else
            st->pack_a = M::pack_a_n;
        if (a_upper || a_lower) {
            st->block_driver = qvr::l3_unbuilt_block_driver<S>;
            if (code == qvr::l3_op_trsm && M::trsm_blocked[0] != nullptr) {
                // By the case: left or right, op(A) upper or lower.
                const bool op_upper = a_upper == ((fa & qvr::l3_flag_n) != 0);
                st->block_driver = M::trsm_blocked[(left ? 0 : 2) + (op_upper ? 0 : 1)];
            }
            (left ? st->pack_a : st->pack_b) = qvr::l3_unbuilt_pack<S>;
            st->tri_kernel = qvr::l3_unbuilt_tri_kernel<S>;
        } else {
            // Callers check the triangle argument first, so this record never
            // reaches a driver; the driver and packer slots stay unwritten.
            st->tri_kernel = nullptr;
        }
        st->name = M::names[code];
    } else {
        st->tri_diag = nullptr;
        st->tri_kernel = nullptr;
        bool packed = true;
        if (code == qvr::l3_op_gemm) {
            st->name = M::names[code];
            if (kernel_type == qvr::l3_kernel_direct) {
                // The direct driver works on the operands as they lie; no
                // packer is called and pack_b is left as it was.
                st->block_driver = M::direct_driver;
                st->pack_a = nullptr;
                packed = false;
            }
        }
        if (packed) {
            st->pack_a = a_trans ? M::pack_a_t : M::pack_a_n;
            st->pack_b = b_trans ? M::pack_b_t[set] : M::pack_b_n[set];
            if (code == qvr::l3_op_gemm)
                st->block_driver = kernel_type == qvr::l3_kernel_type4 ? M::blocked_mode4 : M::blocked;
            else
                st->block_driver = qvr::l3_unbuilt_block_driver<S>;
        }
    }

    if (rank_k) {
        st->diag_update = qvr::l3_unbuilt_diag_update<S>;
        st->rankk_driver = qvr::l3_unbuilt_rankk_driver<S>;
        st->kernel = qvr::l3_unbuilt_kernel<S>;
        st->name = M::names[code];
    } else {
        st->kernel = M::kernel[set];
    }
}

// The GEMM kernel switch over the micro-kernel pair (general, beta-zero).
template <class S>
using microkernel_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const S*, const S*, const S*, S*,
                                qvr_int);

template <class S, microkernel_fn<S> general, microkernel_fn<S> beta_zero>
void gemm_kernel_switch(const S* alpha, const l3_matrix_desc* pa, const l3_matrix_desc* pb, const S* beta,
                        const l3_matrix_desc* c) {
    // Only a beta that compares equal to zero skips C; a NaN beta does not.
    const microkernel_fn<S> kernel = *beta == S(0) ? beta_zero : general;
    kernel(&c->rows, &c->cols, &pa->rows, alpha, reinterpret_cast<const S*>(pa->base),
           reinterpret_cast<const S*>(pb->base), reinterpret_cast<S*>(c->base), c->ld);
}

}  // namespace gemm_setup_detail
}  // namespace QVR_PATH_NS
