// Blocking set-ups and workspace callbacks of the real level-3 families, one
// body for every family. A family is a constants record (element size, the
// K-block rule's S and C, the M and N caps, where its packed buffers sit past
// their boundaries, the path tag of the shared header, and the packed-panel
// address routine); the members in l3_blocking.inc are one line each.
//
// Why the placement constants are part of the behaviour: every packed base is
// a multiple of 128 bytes (the packing routines store whole aligned vectors),
// and every request carries exactly the slack that the rounding to the 4 KiB
// or 2 MiB boundary can use up, so the panels always end inside the block.
#pragma once
#include <cstdint>
#include "blas/level3/gemm_driver.h"
#include "blas/level3/l3_types.h"

namespace QVR_PATH_NS {

using qvr::l3_block_ctx;
using qvr::l3_kernel_info;
using qvr::l3_matrix_desc;

struct l3_family {
    qvr_int es;             // element size, bytes
    qvr_int small_k;        // K up to this takes the small-K rule
    qvr_int big_k;          // the K block for K >= 2 * big_k
    qvr_int big_k_4fmaps;   // the same with the 4FMAPS kernel set (many-core single only; else big_k)
    qvr_int m_cap;
    qvr_int n_cap;          // bound on the N block when K >= 48
    qvr_int n_cap_4fmaps;   // the same with the 4FMAPS kernel set
    bool k_round4_4fmaps;   // the 4FMAPS kernel set takes K blocks in multiples of 4
    bool many_core;         // B on the 2 MiB boundary, A on a 4 KiB one in layout 3
    qvr_int a_offset, b_offset;
    qvr_int path_tag;       // header word 20: 1 AVX2, 2 AVX-512, 3 many-core
    qvr::l3_elem_addr_fn packed_addr;
};

constexpr qvr_int l3_a_align = 2097152;
constexpr qvr_int l3_b_align = 4096;
constexpr qvr_int l3_mib2 = 2097152;
constexpr qvr_int l3_mib4 = 4194304;
constexpr qvr_int l3_header_bytes = 8192;
constexpr int32_t l3_request_align = 128;

inline qvr_int l3_rup(qvr_int x, qvr_int u) { return x % u == 0 ? x : u * (x / u + 1); }
inline char* l3_align_up(void* p, qvr_int a) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<char*>((v + uintptr_t(a) - 1) & ~(uintptr_t(a) - 1));
}
inline qvr_int l3_min(qvr_int a, qvr_int b) { return a < b ? a : b; }
inline qvr_int l3_max(qvr_int a, qvr_int b) { return a > b ? a : b; }

// The K block of the GEMM-class rule (before any TRSM-class or 4FMAPS
// rounding). K >= 2C takes C itself, not rounded to the k unit.
inline qvr_int l3_k_block(const l3_family& f, const l3_kernel_info* info, qvr_int k) {
    const qvr_int ku = info->ku;
    const qvr_int c = info->use_4fmaps ? f.big_k_4fmaps : f.big_k;
    if (k <= f.small_k) return l3_max(l3_rup(k, ku), 128);
    if (k < 2 * c) return l3_rup(k / 2, ku);
    return c;
}

inline l3_matrix_desc l3_packed_desc(const l3_family& f, qvr_int kb, qvr_int extent, qvr_int r, qvr_int ku) {
    const qvr_int kbr = l3_rup(kb, ku);
    l3_matrix_desc d{};
    d.base = nullptr;
    d.rows = kb;
    d.cols = extent;
    d.ld = r * kbr;
    d.row0 = ku;
    d.col0 = r;
    d.stored_rows = kbr;
    d.elem_size = f.es;
    d.flags = qvr::l3_flag_packed;
    d.elem_addr = f.packed_addr;
    return d;
}

template <class Fam>
void l3_fill_ctx(const l3_kernel_info* info, l3_block_ctx* ctx, qvr_int mb, qvr_int nb, qvr_int kb, bool shared) {
    const l3_family& f = Fam::family;
    ctx->free = Fam::free_cb;
    ctx->block = nullptr;
    if (shared) {
        ctx->alloc = Fam::alloc_shared_cb;
        ctx->carve = Fam::carve_cb;
    } else {
        ctx->alloc = Fam::alloc_cb;
        ctx->carve = nullptr;
    }
    ctx->layout = info->kernel_type == qvr::l3_kernel_type4 ? qvr::l3_ws_b_only : qvr::l3_ws_a_and_b;
    ctx->m_block = mb;
    ctx->n_block = nb;
    ctx->k_block = kb;
    ctx->packed_a = l3_packed_desc(f, kb, mb, info->mr, info->ku);
    ctx->packed_b = l3_packed_desc(f, kb, nb, info->nr, info->ku);
    ctx->a_offset = f.a_offset;
    ctx->a_align = l3_a_align;
    ctx->b_offset = f.b_offset;
    ctx->b_align = l3_b_align;
    ctx->copies = 1;
}

// GEMM-class set-up: M and K from the left factor, N from the right one.
template <class Fam>
void l3_blocking_setup(const l3_matrix_desc* left, const l3_matrix_desc* right, const l3_kernel_info* info,
                       l3_block_ctx* ctx) {
    const l3_family& f = Fam::family;
    const qvr_int m = left->rows, k = left->cols, n = right->cols;
    qvr_int kb = l3_k_block(f, info, k);
    if (f.k_round4_4fmaps && info->use_4fmaps) kb = l3_rup(kb, 4);
    const qvr_int mb = l3_rup(l3_min(l3_max(m, info->mr), f.m_cap), info->mr);
    const qvr_int ncap = info->use_4fmaps ? f.n_cap_4fmaps : f.n_cap;
    // The test is on K itself, not on the K block.
    const qvr_int nb = l3_rup(l3_min(l3_max(n, info->nr), k >= 48 ? ncap : 24), info->nr);
    l3_fill_ctx<Fam>(info, ctx, mb, nb, kb, info->ws_mode == 2);
}

// TRSM-class set-up: the K block is a whole number of triangle blocks of the
// side's register extent, and for small K the N block is bounded by it.
template <class Fam>
void l3_trsm_blocking_setup(int32_t side, const l3_matrix_desc* left, const l3_matrix_desc* right,
                            const l3_kernel_info* info, l3_block_ctx* ctx) {
    const l3_family& f = Fam::family;
    const qvr_int m = left->rows, k = left->cols, n = right->cols;
    qvr_int kb = l3_k_block(f, info, k);
    kb = l3_rup(kb, side == 0 ? info->mr : info->nr);
    if (f.k_round4_4fmaps && info->use_4fmaps) kb = l3_rup(kb, 4);
    const qvr_int mb = l3_rup(l3_min(l3_max(m, info->mr), f.m_cap), info->mr);
    const qvr_int ncap = info->use_4fmaps ? f.n_cap_4fmaps : f.n_cap;
    const qvr_int nb = l3_rup(l3_min(l3_max(n, info->nr), k >= 48 ? ncap : kb), info->nr);
    l3_fill_ctx<Fam>(info, ctx, mb, nb, kb, false);
}

// Size-and-allocate: one request with alignment 128, the packed bases placed
// in it by the layout. A failed request leaves block null and still answers 0;
// the driver's null test sends the call to the fallback.
template <class Fam>
uint32_t l3_ws_alloc(l3_block_ctx* ctx) {
    const l3_family& f = Fam::family;
    const qvr_int mb = ctx->m_block, nb = ctx->n_block, kb = ctx->k_block, t = ctx->copies;
    const qvr_int a_bytes = mb * kb * f.es, b_bytes = kb * nb * f.es;
    switch (ctx->layout) {
    case qvr::l3_ws_a_only:
        ctx->block = qvr::qvr_buffer_alloc(uint64_t(a_bytes + l3_mib4 + f.a_offset), l3_request_align);
        if (ctx->block) ctx->packed_a.base = l3_align_up(ctx->block, l3_mib2) + f.a_offset;
        return 0;
    case qvr::l3_ws_b_only:
        ctx->block = qvr::qvr_buffer_alloc(uint64_t(b_bytes + l3_header_bytes + f.b_offset), l3_request_align);
        if (ctx->block) ctx->packed_b.base = l3_align_up(ctx->block, 4096) + f.b_offset;
        return 0;
    case qvr::l3_ws_a_and_b:
        ctx->block = qvr::qvr_buffer_alloc(
            uint64_t(a_bytes + b_bytes + l3_mib4 + l3_header_bytes + f.a_offset + f.b_offset), l3_request_align);
        if (ctx->block) {
            if (f.many_core) {
                ctx->packed_b.base = l3_align_up(ctx->block, l3_mib2) + f.b_offset;
                ctx->packed_a.base = l3_align_up(ctx->packed_b.base + b_bytes, 4096) + f.a_offset;
            } else {
                ctx->packed_b.base = l3_align_up(ctx->block, 4096) + f.b_offset;
                ctx->packed_a.base = l3_align_up(ctx->packed_b.base + b_bytes, l3_mib2) + f.a_offset;
            }
        }
        return 0;
    case qvr::l3_ws_b_replicated:
        ctx->block = qvr::qvr_buffer_alloc(uint64_t((b_bytes + l3_header_bytes + f.b_offset) * t + l3_mib4),
                                           l3_request_align);
        if (ctx->block) ctx->packed_b.base = l3_align_up(ctx->block, l3_mib2);
        return 0;
    default:
        return 1;
    }
}

// Carve: installs a block the caller got; layouts 1 and 2 keep a header in
// its first 8192 bytes. Header word 0 counts elements of the family (bytes
// over the element size), so it is in 4-byte units for single precision,
// not 8-byte words.
template <class Fam>
uint32_t l3_ws_carve(void* block, l3_block_ctx* ctx) {
    const l3_family& f = Fam::family;
    ctx->block = block;
    char* const start = static_cast<char*>(block);
    switch (ctx->layout) {
    case qvr::l3_ws_a_only:
        ctx->header = block;
        ctx->packed_a.base = l3_align_up(start + l3_header_bytes, l3_mib2) + f.a_offset;
        static_cast<int64_t*>(block)[0] = int64_t((ctx->packed_a.base - start) / f.es);
        return 0;
    case qvr::l3_ws_b_only:
        ctx->header = block;
        ctx->packed_b.base = l3_align_up(start + l3_header_bytes, l3_mib2) + f.b_offset;
        static_cast<int64_t*>(block)[0] = int64_t((ctx->packed_b.base - start) / f.es);
        return 0;
    case qvr::l3_ws_a_and_b:
        ctx->packed_a.base = nullptr;
        ctx->packed_b.base = nullptr;
        return 0;
    case qvr::l3_ws_b_replicated:
        ctx->b_align = 4096;
        ctx->packed_b.base = l3_align_up(block, l3_mib2);
        return 0;
    case qvr::l3_ws_a_replicated:
        ctx->a_align = 4096;
        ctx->packed_a.base = l3_align_up(block, l3_mib2);
        return 0;
    default:
        return 1;
    }
}

// Shared allocate: one request handed to the context's carve; layouts 1 and 2
// then describe the packed operand in the header.
template <class Fam>
uint32_t l3_ws_alloc_shared(l3_block_ctx* ctx) {
    const l3_family& f = Fam::family;
    const qvr_int mb = ctx->m_block, nb = ctx->n_block, kb = ctx->k_block, t = ctx->copies;
    const qvr_int a_bytes = mb * kb * f.es, b_bytes = kb * nb * f.es;
    qvr_int bytes = 0;
    switch (ctx->layout) {
    case qvr::l3_ws_a_only: bytes = a_bytes + l3_mib4 + l3_mib2 + f.a_offset; break;
    case qvr::l3_ws_b_only: bytes = b_bytes + l3_mib4 + l3_mib2 + f.b_offset; break;
    case qvr::l3_ws_a_and_b:
        ctx->packed_a.base = nullptr;
        ctx->packed_b.base = nullptr;
        return 0;
    case qvr::l3_ws_b_replicated:
        ctx->b_align = 4096;
        bytes = (b_bytes + l3_header_bytes + f.b_offset) * t + l3_mib4;
        break;
    case qvr::l3_ws_a_replicated:
        ctx->a_align = 4096;
        bytes = (a_bytes + l3_header_bytes + f.a_offset) * t + l3_mib4;
        break;
    default: return 1;
    }
    ctx->block = qvr::qvr_buffer_alloc(uint64_t(bytes), l3_request_align);
    if (!ctx->block) return 0;
    qvr::l3_ws_carve_fn carve = ctx->carve ? ctx->carve : Fam::carve_cb;
    carve(ctx->block, ctx);
    if (ctx->layout == qvr::l3_ws_a_only || ctx->layout == qvr::l3_ws_b_only) {
        int64_t* const h = static_cast<int64_t*>(ctx->header);
        h[1] = mb;
        h[2] = nb;
        h[3] = kb;
        h[10] = ctx->layout == qvr::l3_ws_a_only ? 0 : 1;
        h[11] = -1;
        h[20] = f.path_tag;
    }
    return 0;
}

inline void l3_ws_free(l3_block_ctx* ctx) {
    qvr::qvr_buffer_free(ctx->block);
    ctx->block = nullptr;
}

}  // namespace QVR_PATH_NS
