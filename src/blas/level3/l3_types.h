// The records of the level-3 framework, defined once for every level-3
// family: the description of one call (l3_operation), of one operand, view or
// packed buffer (l3_matrix_desc), of a path's register block
// (l3_kernel_info), the callbacks a strategy set-up installs (l3_strategy),
// the working context of one block-driver call (l3_block_ctx), and the
// blocking of the older packing GEMM drivers (gemm_blocking).
//
// The records that carry scalars are templates over the precision's scalar
// type (float, double, or a pair of them for complex data): a callback of the
// single-precision strategy takes float scalars, one of the double-precision
// strategy double ones, and the two can never be mixed up.
#pragma once
#include <cstdint>
#include "service/qvr_types.h"

namespace qvr {

struct l3_matrix_desc;

// Byte address of element (i, j) of an operand, view or packed buffer.
using l3_elem_addr_fn = char* (*)(qvr_int i, qvr_int j, const l3_matrix_desc* desc);

// Operand flags.
enum : uint32_t {
    l3_flag_n = 1,
    l3_flag_t = 2,
    l3_flag_c = 4,
    l3_flag_lower = 8,
    l3_flag_upper = 16,
    l3_flag_nonunit = 32,
    l3_flag_unit = 64,
    l3_flag_packed = 128,
};

// One operand, a view of one (a whole copy with base, rows and cols
// replaced), or a packed buffer. Element (i, j) of the descriptor is element
// (i, j) of op(X): the transposition lives in flags and elem_addr only.
// In a packed-panel descriptor rows is the K extent, cols the M or N extent,
// ld the panel stride, row0 the k unit, col0 the panel width and stored_rows
// the K block rounded up to the k unit.
struct l3_matrix_desc {
    char* base;
    qvr_int rows;
    qvr_int cols;
    qvr_int ld;  // in elements
    qvr_int row0;
    qvr_int col0;
    qvr_int stored_rows;
    qvr_int elem_size;  // bytes
    uint32_t flags;
    l3_elem_addr_fn elem_addr;
};

// Codes of an l3_operation.
enum : int32_t {
    l3_side_left = 0,
    l3_side_right = 1,
    l3_side_none = 2,
    l3_uplo_upper = 0,
    l3_uplo_lower = 1,
    l3_uplo_none = 2,
    l3_diag_unit = 0,
    l3_diag_nonunit = 1,
    l3_diag_none = 2,
    l3_trans_n = 0,
    l3_trans_t = 1,
    l3_trans_c = 2,
    l3_trans_none = 3,
    // A letter that is none of N, T and C.
    l3_trans_unknown = -1,
};

// Operation codes.
enum : int32_t {
    l3_op_gemm = 0,
    l3_op_symm = 1,
    l3_op_hemm = 2,
    l3_op_syrk = 3,
    l3_op_herk = 4,
    l3_op_syr2k = 5,
    l3_op_her2k = 6,
    l3_op_trmm = 7,
    l3_op_trsm = 8,
    l3_op_gemmt = 9,
};

// One level-3 call, built by a per-path front in its own frame. The block
// drivers write alpha (TRSM, TRMM: one after scaling B) and beta (GEMM class:
// one after C has been scaled), so that a fallback taken later applies
// neither again.
template <class S>
struct l3_operation {
    const char* arg_side;
    const char* arg_uplo;
    const char* arg_diag;
    const char* arg_transa;
    const char* arg_transb;
    S alpha;
    S beta;
    int32_t side;
    int32_t uplo;
    int32_t diag;
    int32_t transa;
    int32_t transb;
    int32_t op;
};

struct l3_kernel_info;

// Forces a path's register block into a kernel information record and fills
// its defaults; 1 when the record already held the forced values, else 0.
using l3_kernel_check_fn = int32_t (*)(l3_kernel_info* info, const l3_matrix_desc* a, const l3_matrix_desc* b,
                                       const l3_matrix_desc* c);

// Kernel types.
enum : uint32_t {
    l3_kernel_packed = 2,
    l3_kernel_type4 = 4,
    l3_kernel_direct = 16,
};

// The register block of one precision and path.
struct l3_kernel_info {
    uint32_t mode;         // 2 by default
    uint32_t kernel_type;  // 0 and 2 packed kernels, 4 the kernel-type-4 drivers, 16 the direct kernels
    uint32_t loop_order;   // 4 by default; 32 and 128 select the other loop nests
    uint32_t ws_mode;      // 2 selects the shared-allocation workspace callbacks
    uint32_t use_4fmaps;   // the many-core 4-step kernel set
    qvr_int mr, nr, ku;    // register-block rows and columns, k unit
    qvr_int mr8, nr8, ku8; // the same rounded up to 8 (16 in single precision)
    l3_kernel_check_fn check;
};

// Workspace layout codes of an l3_block_ctx.
enum : uint32_t {
    l3_ws_a_only = 1,
    l3_ws_b_only = 2,
    l3_ws_a_and_b = 3,
    l3_ws_b_replicated = 4,
    l3_ws_a_replicated = 5,
};

struct l3_block_ctx;
using l3_ws_alloc_fn = uint32_t (*)(l3_block_ctx* ctx);
using l3_ws_carve_fn = uint32_t (*)(void* block, l3_block_ctx* ctx);
using l3_ws_free_fn = void (*)(l3_block_ctx* ctx);

// The working context of one block-driver call: block sizes, the packed
// buffers and the callbacks that obtain and give back their workspace.
struct l3_block_ctx {
    void* block;   // null until alloc succeeds
    void* header;  // the packed header of the shared route (layouts 1 and 2)
    l3_matrix_desc packed_a;
    l3_matrix_desc packed_b;
    uint32_t layout;
    qvr_int m_block, n_block, k_block;
    qvr_int a_offset, a_align;  // recorded placement of the packed A
    qvr_int b_offset, b_align;  // recorded placement of the packed B
    qvr_int copies;
    l3_ws_alloc_fn alloc;
    l3_ws_carve_fn carve;  // null off the shared route
    l3_ws_free_fn free;
};

// The blocking set-up of a family: (left factor, right factor, kernel
// information, context). The TRSM-class one takes the side first.
using l3_blocking_setup_fn = void (*)(const l3_matrix_desc* left, const l3_matrix_desc* right,
                                      const l3_kernel_info* info, l3_block_ctx* ctx);
using l3_trsm_blocking_setup_fn = void (*)(int32_t side, const l3_matrix_desc* left, const l3_matrix_desc* right,
                                           const l3_kernel_info* info, l3_block_ctx* ctx);

template <class S>
struct l3_strategy;

// The callbacks of a strategy, over the precision's scalar type S. Scalars
// and the diagonal offset come by address.
template <class S>
struct l3_callbacks {
    using scale_c_fn = void (*)(const l3_matrix_desc* c, const S* beta);
    using pack_fn = void (*)(const l3_matrix_desc* source, l3_matrix_desc* packed, const S* scale,
                             const qvr_int* diag_offset);
    using tri_diag_fn = void (*)(l3_matrix_desc* packed, qvr_int diag_offset);
    // The GEMM kernel switches read five arguments; a sixth that some drivers
    // pass is not read.
    using kernel_fn = void (*)(const S* alpha, const l3_matrix_desc* pa, const l3_matrix_desc* pb, const S* beta,
                               const l3_matrix_desc* c, const qvr_int* extra);
    using tri_kernel_fn = void (*)(const S* alpha, const l3_matrix_desc* pa, const l3_matrix_desc* pb,
                                   const S* beta, const l3_matrix_desc* out, const qvr_int* kernel_offset);
    using block_driver_fn = int32_t (*)(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                                        const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<S>* strategy);
    using fallback_fn = void (*)(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                                 const l3_matrix_desc* c);
    using diag_update_fn = void (*)(const l3_matrix_desc* c, const S* beta, const qvr_int* diag_offset);
    using rankk_driver_fn = int32_t (*)(l3_operation<S>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,
                                        const l3_matrix_desc* c, const qvr_int* diag_offset, l3_block_ctx* ctx,
                                        const l3_strategy<S>* strategy);
};

// What a strategy set-up fills for one call.
template <class S>
struct l3_strategy {
    using cb = l3_callbacks<S>;
    // The GEMM fronts take the unpacked GEMM when N < min_n with transa N or
    // both operands transposed, and when M < min_m with transa T or C and
    // transb N.
    qvr_int min_m, min_n, min_k;
    const char* name;  // the routine name given to the allocation test
    typename cb::scale_c_fn scale_c;
    typename cb::pack_fn pack_a;
    typename cb::pack_fn pack_b;
    typename cb::tri_diag_fn tri_diag;
    typename cb::kernel_fn kernel;
    typename cb::tri_kernel_fn tri_kernel;
    typename cb::block_driver_fn block_driver;
    typename cb::fallback_fn fallback;
    typename cb::diag_update_fn diag_update;
    typename cb::rankk_driver_fn rankk_driver;
    l3_kernel_info kernel_info;
};

// Element addresses of operands: as stored, element (i, j) at
// base + (i + j * ld) * element size; used transposed or
// conjugate-transposed, at base + (j + i * ld) * element size.
char* l3_elem_addr_n(qvr_int i, qvr_int j, const l3_matrix_desc* desc);
char* l3_elem_addr_t(qvr_int i, qvr_int j, const l3_matrix_desc* desc);

// Address in a packed-panel descriptor: base + (i * col0 + j * rup(rows,
// row0)) * elem_size, with i a position along K and j the first index of a
// panel.
char* l3_packed_offset(qvr_int i, qvr_int j, const l3_matrix_desc* desc);

// Where a packing GEMM driver puts its packed blocks and the kernel's scratch
// in one work buffer. The A block starts on the first page boundary strictly
// above the buffer's start; the scratch at the address scratch_gap bytes past
// the end of the A block, rounded down to scratch_align and moved up by
// scratch_skew; the B panel on the first page boundary strictly above the
// address b_gap bytes past the end of the scratch. The buffer holds the three
// areas and `slack` bytes more, which is room enough for those moves.
struct gemm_workspace_layout {
    int32_t alignment;      // of the buffer, asked of the allocator
    qvr_int page;           // the boundary the packed blocks start on
    qvr_int scratch_per_k;  // bytes of scratch per step of the K block
    qvr_int scratch_gap;
    qvr_int scratch_align;
    qvr_int scratch_skew;
    qvr_int b_gap;
    qvr_int slack;
};

// The blocking of a packing GEMM driver: block sizes and workspace layout.
// The sizes depend only on m, n and k (never on the processor or on where
// the data lie), so that reproducible mode cuts every sum the same way.
//
// Columns go in N panels of nc over the first multiple of nr; inside a panel
// K blocks of kc; inside a K block A blocks of mc rows over the first
// multiple of mr. A product with m, n or k below min_dim is not packed.
// With split_k a depth between kc and 2 kc is cut into two nearly equal
// blocks (the half rounded down to a multiple of 4). Shallow products over
// many rows and columns (k <= shallow_k and m + n >= shallow_mn; shallow_mn 0
// turns this off) take taller A blocks: shallow_mc[q] rows for the first q
// whose shallow_depth[q] the K block's depth does not exceed, mc otherwise.
struct gemm_blocking {
    qvr_int kc, mc, nc;
    qvr_int mr, nr;
    qvr_int min_dim;
    bool remainder_first;  // the K block of k mod kc steps first (else last)
    bool split_k;
    qvr_int shallow_k, shallow_mn;
    qvr_int shallow_depth[3], shallow_mc[3];
    gemm_workspace_layout workspace;
};

// Element address of an operand that is used transposed or conjugate-transposed:
// element (a, b) lies at base + (b + a * ld) * element size.
char* l3_elem_addr_t(qvr_int a, qvr_int b, const l3_matrix_desc* desc);

// ---------------------------------------------------------------------------
// Kernel sets of the older packing GEMM drivers (avx, sse42 and ssse3 paths).
//
// A path keeps, per precision, one read-only l3_kernel_set_template (or a
// pair of them, chosen by processor answers); a call clears an l3_kernel_set
// on its own stack, loads one template into it and hands it to the path's
// blocked driver, which reaches block sizes, workspace, packing and the
// kernel only through the record's routine slots. The record also carries the
// per-call state of the driver: block sizes and the three workspace buffers.
// S is the element type of the routines' scalars (float or double; the
// complex sets use the record with their own templates).
// ---------------------------------------------------------------------------

template <class S>
struct l3_kernel_set;

// Workspace request codes: the buffers a driver asks for.
enum : int32_t {
    l3_ws_request_all = 100,            // A, B and scratch
    l3_ws_request_a = 101,
    l3_ws_request_b = 102,
    l3_ws_request_ab = 103,             // sized, but never allocated
    l3_ws_request_b_scratch = 104,
    l3_ws_request_a_scratch = 105,
    l3_ws_request_scratch = 106,
    // Sizing modes: min(block, problem) in each dimension, or the blocks.
    l3_ws_sizing_problem = 107,
    l3_ws_sizing_blocks = 108,
};

template <class S>
struct l3_kernel_set_slots {
    using block_sizes_fn = void (*)(const qvr_int* m, const qvr_int* n, const qvr_int* k, l3_kernel_set<S>* set);
    using workspace_size_fn = int32_t (*)(int32_t request, int32_t sizing, const qvr_int* m, const qvr_int* n,
                                          const qvr_int* k, l3_kernel_set<S>* set);
    using workspace_alloc_fn = int32_t (*)(int32_t request, void** out, l3_kernel_set<S>* set);
    // (rows, depth, source, ld, destination, sliver stride, alpha)
    using pack_a_fn = void (*)(const qvr_int* rows, const qvr_int* depth, const S* src, const qvr_int* ld, S* dst,
                               const qvr_int* stride, const S* alpha);
    // (depth, columns, source, ld, destination, sliver stride, unread)
    using pack_b_fn = void (*)(const qvr_int* depth, const qvr_int* cols, const S* src, const qvr_int* ld, S* dst,
                               const qvr_int* stride, const void* unread);
    // (transa, transb, m, n, k, alpha, packed A, its stride, B, its stride or
    // ld, beta, C, ldc, scratch, mode): mode 2 B packed, any other B plain.
    using kernel_fn = void (*)(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n,
                               const qvr_int* k, const S* alpha, const S* a, const qvr_int* lda, const S* b,
                               const qvr_int* ldb, const S* beta, S* c, const qvr_int* ldc, S* scratch,
                               int32_t mode);
    // The copy routines for request codes such as 4096, which no GEMM road
    // calls: (request, trans, three unread words, rows or depth, depth or
    // columns, x, ld, destination buffers, stride[, factor]); 1 for a
    // request they do not serve.
    using aux_pack_fn = int32_t (*)(int32_t request, const char* trans, const void* unread1, const void* unread2,
                                    const void* unread3, const qvr_int* m, const qvr_int* n, const S* x,
                                    const qvr_int* ldx, S* const* dst, const qvr_int* stride);
    using aux_pack_complex_fn = int32_t (*)(int32_t request, const char* trans, const void* unread1,
                                            const void* unread2, const void* unread3, const qvr_int* m,
                                            const qvr_int* n, const S* x, const qvr_int* ldx, S* const* dst,
                                            const qvr_int* stride, const S* factor);
};

// The read-only template of one kernel set, in the order of its twenty words.
template <class S>
struct l3_kernel_set_template {
    using slots = l3_kernel_set_slots<S>;
    qvr_int mr, nr, ku;       // register block rows and columns; K unit
    int32_t scratch_strips;   // strips of nr columns the kernel scratch holds
    int32_t pad0;
    qvr_int min_m, min_n, min_k;  // below any of them the driver does not pack
    uint32_t partition_mask;      // bit c set: partition code c supported
    uint32_t pad1;
    typename slots::block_sizes_fn block_sizes;
    typename slots::workspace_size_fn workspace_size;
    typename slots::workspace_alloc_fn workspace_alloc;
    typename slots::pack_a_fn pack_a_n, pack_a_t, pack_a_c;
    typename slots::pack_b_fn pack_b_n, pack_b_t, pack_b_c;
    typename slots::kernel_fn kernel;
    typename slots::aux_pack_fn aux_pack;
    typename slots::aux_pack_complex_fn aux_pack_complex;
};

static_assert(sizeof(l3_kernel_set_template<double>) == 160 && sizeof(l3_kernel_set_template<float>) == 160,
              "a kernel-set template is twenty 64-bit words");

// The run-time kernel set of one call.
template <class S>
struct l3_kernel_set {
    using slots = l3_kernel_set_slots<S>;
    int32_t template_index;
    uint32_t partition_mask;
    int32_t partition;            // 0: the driver chooses
    qvr_int mb, nb, kb;           // 0: not chosen yet
    qvr_int mr, nr, ku;
    qvr_int min_m, min_n, min_k;  // written by the init only
    S* a_buf;
    qvr_int a_stride, a_bytes, a_align_log2;
    S* b_buf;
    qvr_int b_stride, b_bytes, b_align_log2;
    typename slots::block_sizes_fn block_sizes;
    typename slots::workspace_size_fn workspace_size;
    typename slots::workspace_alloc_fn workspace_alloc;
    typename slots::pack_a_fn pack_a_n, pack_a_t, pack_a_c;
    typename slots::pack_b_fn pack_b_n, pack_b_t, pack_b_c;
    typename slots::aux_pack_fn aux_pack;
    typename slots::aux_pack_complex_fn aux_pack_complex;
    int32_t scratch_strips;       // written by the init only
    typename slots::kernel_fn kernel;
    S* scratch_buf;
    qvr_int scratch_bytes, scratch_align_log2;
};

}  // namespace qvr
