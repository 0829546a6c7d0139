// Stop routines for the strategy slots of level-3 operations whose blocked
// routines this library does not have yet (SYMM, HEMM, SYRK, HERK, SYR2K,
// HER2K, TRMM, TRSM, GEMMT on the real strategy paths). The real set-ups put
// them, one per slot type, in the slots those operations would use, so that a
// call that reaches one ends the process with a message naming the operation
// instead of running a wrong routine. No exported routine reaches them yet.
//
// The block and rank-k drivers name the operation from the l3_operation
// (e.g. "DTRSM"); the inner slots, which are only reached through those
// drivers, name the slot.
#pragma once
#include <cstdint>

#include "blas/level3/l3_types.h"

namespace qvr {

// The operation's upper-case name for precision S (float "S...", double
// "D..."), e.g. "DTRSM"; "?" for a code outside 0..9.
template <class S> const char* l3_unbuilt_op_name(int32_t op_code);

template <class S>
int32_t l3_unbuilt_block_driver(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                                const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<S>* strategy);
template <class S>
int32_t l3_unbuilt_rankk_driver(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                                const l3_matrix_desc* c, const qvr_int* diag_offset, l3_block_ctx* ctx,
                                const l3_strategy<S>* strategy);
template <class S>
void l3_unbuilt_pack(const l3_matrix_desc* source, l3_matrix_desc* packed, const S* scale, const qvr_int* diag_offset);
void l3_unbuilt_tri_diag(l3_matrix_desc* packed, qvr_int diag_offset);
template <class S>
void l3_unbuilt_kernel(const S* alpha, const l3_matrix_desc* pa, const l3_matrix_desc* pb, const S* beta,
                       const l3_matrix_desc* c, const qvr_int* extra);
template <class S>
void l3_unbuilt_tri_kernel(const S* alpha, const l3_matrix_desc* pa, const l3_matrix_desc* pb, const S* beta,
                           const l3_matrix_desc* out, const qvr_int* kernel_offset);
template <class S> void l3_unbuilt_diag_update(const l3_matrix_desc* c, const S* beta, const qvr_int* diag_offset);

// The request-4096 copy slots of the older kernel sets (no GEMM road calls
// them): 1 for any other request, as the slot's contract says; request 4096
// stops with a message naming the slot.
template <class S>
int32_t l3_unbuilt_aux_pack(int32_t request, const char* trans, const void* unread1, const void* unread2,
                            const void* unread3, const qvr_int* m, const qvr_int* n, const S* x, const qvr_int* ldx,
                            S* const* dst, const qvr_int* stride);
template <class S>
int32_t l3_unbuilt_aux_pack_complex(int32_t request, const char* trans, const void* unread1, const void* unread2,
                                    const void* unread3, const qvr_int* m, const qvr_int* n, const S* x,
                                    const qvr_int* ldx, S* const* dst, const qvr_int* stride, const S* factor);

}  // namespace qvr
