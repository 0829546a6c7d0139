// The AVX2 small-size STRSM route: a two-row level table, one workspace block
// holding the leaves' two work areas, and the AVX2 recursive drivers. Without
// workspace the whole problem, alpha included, goes to strsm_unblocked_avx2.
//
// The rows are (word 0, word 1):
//   side L: m < 512 (512, 1024) twice; m < 8192 (256, 1024) twice;
//           else (1024, 1024) then (256, 1024)
//   side R: n < 512 (1024, 512) twice; n < 1024 (1024, 256) twice;
//           n < 4096, or n < 8192 with m < 400: (1024, 256) then (1024, 64);
//           else (1024, 1024) then (1024, 256)
// The workspace is sized by the triangle block b of row 1 (not by the
// problem): 4 b R24(b/2 + 2) + 512 b + 4,204,928 bytes, R24 rounding up to a
// multiple of 24. The second area (word 5) starts 768 bytes past the first
// 4096-byte boundary at or above the block, the first (word 3) 1664 bytes
// past the first 2 MiB boundary at or above the end of the second.
#include <cstdint>

#include "blas/level3/trsm/strsm_rec.h"
#include "blas/level3/trsm/trsm_road.h"
#include "service/errors.h"
#include "service/work_buffers.h"

namespace qvr {
namespace {

inline qvr_int round_up(qvr_int v, qvr_int to) { return (v + to - 1) / to * to; }

inline uintptr_t round_up_address(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }

}  // namespace

void strsm_small_avx2(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                      const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                      const qvr_int* ldb) {
    const qvr_int mm = *m, nn = *n;
    if (nn < 1 || mm < 1) return;
    if (*alpha == 0.0f) {
        sscal_matrix_avx2(m, n, alpha, b, ldb);
        QVR_PATH_NS::note_trsm_road(trsm_road_zero);
        return;
    }
    static const char L = 'L', U = 'U', N = 'N', T = 'T';
    const bool left = lsame(side, &L) != 0;
    const uint8_t upper = lsame(uplo, &U) != 0 ? 1 : 0;
    const uint8_t no_transpose = lsame(transa, &N) != 0 ? 1 : 0;
    const uint8_t t_flag = lsame(transa, &T) != 0 ? 1 : 0;

    l3_trsm_level_row rows[2] = {};
    const qvr_int last = 1;
    auto set = [&](int r, qvr_int w0, qvr_int w1) {
        rows[r].rows = w0;
        rows[r].cols = w1;
        rows[r].order = QVR_PATH_NS::l3_trsm_order_flag(left, no_transpose != 0);
    };
    if (left) {
        if (mm < 512) {
            set(0, 512, 1024), set(1, 512, 1024);
        } else if (mm < 8192) {
            set(0, 256, 1024), set(1, 256, 1024);
        } else {
            set(0, 1024, 1024), set(1, 256, 1024);
        }
    } else {
        if (nn < 512) {
            set(0, 1024, 512), set(1, 1024, 512);
        } else if (nn < 1024) {
            set(0, 1024, 256), set(1, 1024, 256);
        } else if (nn < 4096 || (nn < 8192 && mm < 400)) {
            set(0, 1024, 256), set(1, 1024, 64);
        } else {
            set(0, 1024, 1024), set(1, 1024, 256);
        }
    }

    const qvr_int blk = left ? rows[1].rows : rows[1].cols;
    const qvr_int bytes = 4 * blk * round_up(blk / 2 + 2, 24) + 512 * blk + 4204928;
    void* work = qvr_buffer_alloc(static_cast<uint64_t>(bytes), 128);
    if (qvr_is_null(work)) {
        QVR_PATH_NS::note_trsm_road(trsm_road_unblocked);
        strsm_unblocked_avx2(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb);
        return;
    }
    if (*alpha != 1.0f) sscal_matrix_avx2(m, n, alpha, b, ldb);

    const uintptr_t p = reinterpret_cast<uintptr_t>(work);
    const uintptr_t second = round_up_address(p, 4096) + 768;
    const uintptr_t first = round_up_address(second + static_cast<uintptr_t>(512 * blk), 2097152) + 1664;
    for (l3_trsm_level_row& r : rows) {
        r.packed = reinterpret_cast<void*>(first);
        r.scratch = reinterpret_cast<void*>(second);
    }
    const qvr_int start = QVR_PATH_NS::l3_trsm_start_level(left, mm, nn, rows, last);
    QVR_PATH_NS::note_trsm_road(trsm_road_small, rows, last, start);

    static const float one = 1.0f;
    if (left)
        strsm_rec_left_avx2(&upper, &no_transpose, &t_flag, diag, m, n, &one, a, lda, b, ldb, start, &last, rows,
                            nullptr);
    else
        strsm_rec_right_avx2(&upper, &no_transpose, &t_flag, diag, m, n, &one, a, lda, b, ldb, start, &last, rows,
                             nullptr);
    qvr_buffer_free(work);
}

}  // namespace qvr
