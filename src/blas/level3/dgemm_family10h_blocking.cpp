// Block sizes of the family-10h double-precision GEMM sub-driver, one routine
// for the baseline and the reproducible-mode members.
#include "blas/level3/dgemm_family10h.h"

namespace qvr {

namespace {
qvr_int round4(qvr_int v) { return (v + 3) & ~qvr_int(3); }
}  // namespace

void dgemm_family10h_block_sizes(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                                 qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *ku) {
    *mr = 4;
    *nr = 4;
    *ku = 4;
    if (*mb == 0) {
        const qvr_int v = round4(*m);
        *mb = v < 128 ? v : 128;
    }
    if (*nb == 0) {
        const qvr_int v = *n < 4 ? 4 : *n;
        *nb = v < 384 ? v : 384;
    }
    if (*kb == 0) {
        const qvr_int kk = *k;
        if (kk <= 255) {
            const qvr_int v = round4(kk);
            *kb = v < 128 ? 128 : v;
        } else if (kk == 256 || kk >= 512) {
            *kb = 256;
        } else {
            // Two blocks of about half; when k / 2 is already a multiple of 4
            // and k odd, one step is left for a third block.
            *kb = round4(kk / 2);
        }
    }
}

}  // namespace qvr
