// The block-driver side of the real level-3 strategy families (double and
// single precision) of the avx512, avx512m and avx2 paths:
//
// - GEMM block drivers <p>gemm_blocked_<tag> (also SYMM with the symmetric
//   pack callbacks) and the kernel-type-4 drivers <p>gemm_blocked_mode4_<tag>
//   that multiply a left operand the caller has packed already;
// - the scale-C callbacks <p>l3_scale_c_<tag> and the fallback switches
//   <p>l3_fallback_<tag>;
// - the plain pack callbacks <p>l3_pack_cb_v<n>_<tag>, each forwarding to one
//   copy routine of gemm_copy.h;
// - the GEMM-class and TRSM-class blocking set-ups and the four workspace
//   callbacks <p>l3_ws_alloc, <p>l3_ws_alloc_shared, <p>l3_ws_carve and
//   <p>l3_ws_free (size-and-allocate, shared allocate, carve, free; the
//   complex families' twins are also called <p>l3_workspace_alloc etc.) of
//   each family, and l3_packed_offset_avx512m, the packed-panel address routine of
//   the many-core path.
//
// Everything takes its arguments as the l3_strategy / l3_block_ctx slots of
// l3_types.h expect them.
#pragma once
#include <cstdint>
#include "blas/level3/l3_paths.h"
#include "blas/level3/l3_types.h"
#include "service/qvr_types.h"

namespace qvr {

// base + (i * col0 + j * rup(rows, row0)) * elem_size of the descriptor:
// the same value as l3_packed_offset, under the many-core path's name.
char* l3_packed_offset_avx512m(qvr_int i, qvr_int j, const l3_matrix_desc* desc);

#define QVR_L3_BLOCK_DECL_(p, S, tag)                                                                          \
    int32_t QVR_L3_NAME(p##gemm_blocked, tag)(l3_operation<S> * op, const l3_matrix_desc* a,                  \
                                              const l3_matrix_desc* b, const l3_matrix_desc* c,                 \
                                              l3_block_ctx* ctx, const l3_strategy<S>* strategy);               \
    int32_t QVR_L3_NAME(p##gemm_blocked_mode4, tag)(l3_operation<S> * op, const l3_matrix_desc* a,            \
                                                    const l3_matrix_desc* b, const l3_matrix_desc* c,           \
                                                    l3_block_ctx* ctx, const l3_strategy<S>* strategy);         \
    void QVR_L3_NAME(p##l3_scale_c, tag)(const l3_matrix_desc* c, const S* beta);                             \
    void QVR_L3_NAME(p##l3_fallback, tag)(l3_operation<S> * op, const l3_matrix_desc* a,                      \
                                          const l3_matrix_desc* b, const l3_matrix_desc* c);                    \
    void QVR_L3_NAME(p##l3_blocking_setup, tag)(const l3_matrix_desc* left, const l3_matrix_desc* right,      \
                                                const l3_kernel_info* info, l3_block_ctx* ctx);                 \
    void QVR_L3_NAME(p##l3_trsm_blocking_setup, tag)(int32_t side, const l3_matrix_desc* left,                \
                                                     const l3_matrix_desc* right, const l3_kernel_info* info,   \
                                                     l3_block_ctx* ctx);                                        \
    uint32_t QVR_L3_NAME(p##l3_ws_alloc, tag)(l3_block_ctx * ctx);                                            \
    uint32_t QVR_L3_NAME(p##l3_ws_alloc_shared, tag)(l3_block_ctx * ctx);                                     \
    uint32_t QVR_L3_NAME(p##l3_ws_carve, tag)(void* block, l3_block_ctx* ctx);                                \
    void QVR_L3_NAME(p##l3_ws_free, tag)(l3_block_ctx * ctx);

#define QVR_L3_PACK_CB_DECL_(name, S)                                                                          \
    void name(const l3_matrix_desc* source, l3_matrix_desc* packed, const S* scale, const qvr_int* diag_offset);

#define QVR_L3_BLOCK_DECL_PATH_(tag) QVR_L3_BLOCK_DECL_(d, double, tag) QVR_L3_BLOCK_DECL_(s, float, tag)
QVR_L3_STRATEGY_PATHS(QVR_L3_BLOCK_DECL_PATH_)
#undef QVR_L3_BLOCK_DECL_PATH_

// Plain pack callbacks. Double, every path: v1 B plain, v2 A plain,
// v3 A transposed, v4 B transposed. Single avx512 and avx2: the same
// numbering. Single avx512m: v2 A plain, v4 A transposed; v3 B plain and
// v6 B transposed for the AVX-512F kernel set; v1 B plain and v5 B transposed
// for the 4FMAPS kernel set.
#define QVR_L3_PACK_DECL_PATH_(tag)                                    \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(dl3_pack_cb_v1, tag), double)     \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(dl3_pack_cb_v2, tag), double)     \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(dl3_pack_cb_v3, tag), double)     \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(dl3_pack_cb_v4, tag), double)     \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(sl3_pack_cb_v1, tag), float)      \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(sl3_pack_cb_v2, tag), float)      \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(sl3_pack_cb_v3, tag), float)      \
    QVR_L3_PACK_CB_DECL_(QVR_L3_NAME(sl3_pack_cb_v4, tag), float)
QVR_L3_STRATEGY_PATHS(QVR_L3_PACK_DECL_PATH_)
#undef QVR_L3_PACK_DECL_PATH_
QVR_L3_PACK_CB_DECL_(sl3_pack_cb_v5_avx512m, float)
QVR_L3_PACK_CB_DECL_(sl3_pack_cb_v6_avx512m, float)

#undef QVR_L3_PACK_CB_DECL_
#undef QVR_L3_BLOCK_DECL_

}  // namespace qvr
