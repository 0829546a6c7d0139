// The AVX2 small-size DTRSM route: a two-row level table, one workspace block
// holding the leaves' two work areas, and the AVX2 recursive drivers, with no
// kernel set (updates through the AVX2 DGEMM entry). Without workspace the
// whole problem, alpha included, goes to dtrsm_unblocked_avx2.
//
// The rows are (word 0, word 1), the same in both rows unless shown:
//   side L, by m: below 256 (256, 512); below 4096 (128, 512);
//           else (512, 512) then (128, 512)
//   side R, by n: below 256 (512, 256); below 512 (512, 128);
//           below 2048, or below 4096 with m below 200: (512, 128) then
//           (512, 32); else (512, 512) then (512, 128)
// The workspace is sized by the triangle block b of row 1 (not by the
// problem): 8 b R12(b/2 + 2) + 1024 b + 4,204,928 bytes, R12 rounding up to a
// multiple of 12. The scratch area (word 5) starts 768 bytes past the first
// 4096-byte boundary at or above the block, the packed area (word 3) 1664
// bytes past the first 2 MiB boundary at or above the end of the scratch area.
#include <cstdint>

#include "blas/level3/gemm_copy.h"
#include "blas/level3/trsm/dtrsm_rec.h"
#include "blas/level3/trsm/trsm_road.h"
#include "service/errors.h"
#include "service/work_buffers.h"

namespace qvr {
namespace {

inline qvr_int round_up(qvr_int v, qvr_int to) { return (v + to - 1) / to * to; }

inline uintptr_t round_up_address(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }

}  // namespace

void dtrsm_small_avx2(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                      const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                      const qvr_int* ldb) {
    const qvr_int nn = *n, mm = *m;
    if (nn < 1 || mm < 1) return;
    if (*alpha == 0.0) {
        dl3_scale_c_kernel_avx2(m, n, alpha, b, ldb);
        QVR_PATH_NS::note_trsm_road(trsm_road_zero);
        return;
    }
    static const char L = 'L', U = 'U', N = 'N', T = 'T';
    const uint8_t upper = lsame(uplo, &U) != 0 ? 1 : 0;
    const uint8_t no_transpose = lsame(transa, &N) != 0 ? 1 : 0;
    const uint8_t t_flag = lsame(transa, &T) != 0 ? 1 : 0;
    const bool left = lsame(side, &L) != 0;

    l3_trsm_level_row rows[2] = {};
    const qvr_int last = 1;
    auto set = [&](int r, qvr_int w0, qvr_int w1) {
        rows[r].rows = w0;
        rows[r].cols = w1;
        rows[r].order = QVR_PATH_NS::l3_trsm_order_flag(left, no_transpose != 0);
    };
    if (left) {
        if (mm < 256) {
            set(0, 256, 512), set(1, 256, 512);
        } else if (mm < 4096) {
            set(0, 128, 512), set(1, 128, 512);
        } else {
            set(0, 512, 512), set(1, 128, 512);
        }
    } else {
        if (nn < 256) {
            set(0, 512, 256), set(1, 512, 256);
        } else if (nn < 512) {
            set(0, 512, 128), set(1, 512, 128);
        } else if (nn < 2048 || (nn < 4096 && mm < 200)) {
            set(0, 512, 128), set(1, 512, 32);
        } else {
            set(0, 512, 512), set(1, 512, 128);
        }
    }

    const qvr_int blk = left ? rows[1].rows : rows[1].cols;
    const qvr_int bytes = 8 * blk * round_up(blk / 2 + 2, 12) + 1024 * blk + 4204928;
    void* work = qvr_buffer_alloc(static_cast<uint64_t>(bytes), 128);
    if (qvr_is_null(work)) {
        QVR_PATH_NS::note_trsm_road(trsm_road_unblocked);
        dtrsm_unblocked_avx2(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
        return;
    }
    if (*alpha != 1.0) dl3_scale_c_kernel_avx2(m, n, alpha, b, ldb);

    const uintptr_t p = reinterpret_cast<uintptr_t>(work);
    const uintptr_t scratch = round_up_address(p, 4096) + 768;
    const uintptr_t packed = round_up_address(scratch + static_cast<uintptr_t>(1024 * blk), 2097152) + 1664;
    for (l3_trsm_level_row& r : rows) {
        r.packed = reinterpret_cast<void*>(packed);
        r.scratch = reinterpret_cast<void*>(scratch);
    }
    const qvr_int start = QVR_PATH_NS::l3_trsm_start_level(left, mm, nn, rows, last);
    QVR_PATH_NS::note_trsm_road(trsm_road_small, rows, last, start);

    static const double one = 1.0;
    if (left)
        dtrsm_rec_left_avx2(&upper, &no_transpose, &t_flag, diag, m, n, &one, a, lda, b, ldb, start, &last, rows,
                            nullptr);
    else
        dtrsm_rec_right_avx2(&upper, &no_transpose, &t_flag, diag, m, n, &one, a, lda, b, ldb, start, &last, rows,
                             nullptr);
    qvr_buffer_free(work);
}

}  // namespace qvr
