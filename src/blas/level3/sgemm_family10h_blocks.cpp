// Block sizes of the family-10h SGEMM sub-driver, shared by its two members.
#include "blas/level3/sgemm_family10h.h"

namespace qvr {

void sgemm_family10h_choose_blocks(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                                   qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *ku) {
    *mr = 8;
    *nr = 4;
    *ku = 4;
    if (*kb == 0) {
        const qvr_int kk = *k;
        if (kk < 256) {
            const qvr_int r = (kk + 3) & ~qvr_int(3);
            *kb = r < 128 ? 128 : r;
        } else if (kk >= 257 && kk <= 511) {
            *kb = ((kk / 2) + 3) & ~qvr_int(3);
        } else {
            *kb = 256;
        }
    }
    if (*mb == 0) {
        const qvr_int r = (*m + 7) & ~qvr_int(7);
        *mb = r > 256 ? 256 : r;
    }
    if (*nb == 0) {
        qvr_int r = *n < 4 ? 4 : *n;
        *nb = r > 512 ? 512 : r;
    }
}

}  // namespace qvr
