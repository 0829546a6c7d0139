// The AVX2 small-size TRSM route, one body for single and double precision:
// a two-row level table, one workspace block holding the leaves' two work
// areas, and the AVX2 recursive drivers. Without workspace the whole problem,
// alpha included, goes to the path's unblocked solver.
//
// The double tables are the single ones with every block size, threshold and
// workspace term halved in elements (k = 8 / sizeof(T): 2 for single, 1 for
// double), so that the blocks keep their size in bytes. With s = sizeof(T),
// rows (word 0, word 1), the same in both rows unless shown:
//   side L, by m: below 256k (256k, 512k); below 4096k (128k, 512k);
//           else (512k, 512k) then (128k, 512k)
//   side R, by n: below 256k (512k, 256k); below 512k (512k, 128k);
//           below 2048k, or below 4096k with m below 200k: (512k, 128k) then
//           (512k, 32k); else (512k, 512k) then (512k, 128k)
// The workspace is sized by the triangle block b of row 1 (not by the
// problem): s b R(b/2 + 2) + 128 s b + 4,204,928 bytes, R rounding up to a
// multiple of 12k. The scratch area (word 5) starts 768 bytes past the first
// 4096-byte boundary at or above the block, the packed area (word 3) 1664
// bytes past the first 2 MiB boundary at or above the end of the scratch area
// (128 s b bytes).
#pragma once
#include <cstdint>

#include "blas/level3/trsm/trsm_levels.h"
#include "blas/level3/trsm/trsm_road.h"
#include "service/errors.h"
#include "service/work_buffers.h"

namespace QVR_PATH_NS {
namespace trsm_small_detail {

inline qvr_int round_up(qvr_int v, qvr_int to) { return (v + to - 1) / to * to; }

inline uintptr_t round_up_address(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }

// Ops gives the precision's routines: scale (B := alpha B), unblocked (the
// whole solve), rec_left and rec_right (the recursive drivers).
template <class T, class Ops>
void trsm_small(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                const qvr_int* n, const T* alpha, const T* a, const qvr_int* lda, T* b, const qvr_int* ldb) {
    constexpr qvr_int k = 8 / static_cast<qvr_int>(sizeof(T));
    constexpr qvr_int s = static_cast<qvr_int>(sizeof(T));
    const qvr_int mm = *m, nn = *n;
    if (nn < 1 || mm < 1) return;
    if (*alpha == T(0)) {
        Ops::scale(m, n, alpha, b, ldb);
        note_trsm_road(qvr::trsm_road_zero);
        return;
    }
    static const char L = 'L', U = 'U', N = 'N', Tr = 'T';
    const bool left = qvr::lsame(side, &L) != 0;
    const uint8_t upper = qvr::lsame(uplo, &U) != 0 ? 1 : 0;
    const uint8_t no_transpose = qvr::lsame(transa, &N) != 0 ? 1 : 0;
    const uint8_t t_flag = qvr::lsame(transa, &Tr) != 0 ? 1 : 0;

    qvr::l3_trsm_level_row rows[2] = {};
    const qvr_int last = 1;
    auto set = [&](int r, qvr_int w0, qvr_int w1) {
        rows[r].rows = w0 * k;
        rows[r].cols = w1 * k;
        rows[r].order = l3_trsm_order_flag(left, no_transpose != 0);
    };
    if (left) {
        if (mm < 256 * k) {
            set(0, 256, 512), set(1, 256, 512);
        } else if (mm < 4096 * k) {
            set(0, 128, 512), set(1, 128, 512);
        } else {
            set(0, 512, 512), set(1, 128, 512);
        }
    } else {
        if (nn < 256 * k) {
            set(0, 512, 256), set(1, 512, 256);
        } else if (nn < 512 * k) {
            set(0, 512, 128), set(1, 512, 128);
        } else if (nn < 2048 * k || (nn < 4096 * k && mm < 200 * k)) {
            set(0, 512, 128), set(1, 512, 32);
        } else {
            set(0, 512, 512), set(1, 512, 128);
        }
    }

    const qvr_int blk = left ? rows[1].rows : rows[1].cols;
    const qvr_int bytes = s * blk * round_up(blk / 2 + 2, 12 * k) + 128 * s * blk + 4204928;
    void* work = qvr::qvr_buffer_alloc(static_cast<uint64_t>(bytes), 128);
    if (qvr::qvr_is_null(work)) {
        note_trsm_road(qvr::trsm_road_unblocked);
        Ops::unblocked(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
        return;
    }
    if (*alpha != T(1)) Ops::scale(m, n, alpha, b, ldb);

    const uintptr_t p = reinterpret_cast<uintptr_t>(work);
    const uintptr_t scratch = round_up_address(p, 4096) + 768;
    const uintptr_t packed = round_up_address(scratch + static_cast<uintptr_t>(128 * s * blk), 2097152) + 1664;
    for (qvr::l3_trsm_level_row& r : rows) {
        r.packed = reinterpret_cast<void*>(packed);
        r.scratch = reinterpret_cast<void*>(scratch);
    }
    const qvr_int start = l3_trsm_start_level(left, mm, nn, rows, last);
    note_trsm_road(qvr::trsm_road_small, rows, last, start);

    static const T one = T(1);
    if (left)
        Ops::rec_left(&upper, &no_transpose, &t_flag, diag, m, n, &one, a, lda, b, ldb, start, &last, rows, nullptr);
    else
        Ops::rec_right(&upper, &no_transpose, &t_flag, diag, m, n, &one, a, lda, b, ldb, start, &last, rows, nullptr);
    qvr::qvr_buffer_free(work);
}

}  // namespace trsm_small_detail
}  // namespace QVR_PATH_NS
