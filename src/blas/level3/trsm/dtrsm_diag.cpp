// The diagonal scan of the baseline double-precision solves: a subnormal
// diagonal entry makes its reciprocal overflow, so the fronts send such a
// problem to the careful (dividing) solver.
#include <cstdint>
#include <cstring>

#include "blas/level3/trsm/dtrsm_baseline.h"

namespace qvr {

int32_t dtrsm_diag_has_subnormal(const qvr_int *count, const double *x, const qvr_int *stride) {
    const qvr_int k = *count, s = *stride;
    for (qvr_int i = 0; i < k; ++i) {
        uint64_t bits;
        std::memcpy(&bits, x + i * s, sizeof bits);
        const uint64_t exponent = (bits >> 52) & 0x7ff, fraction = bits & ((uint64_t{1} << 52) - 1);
        if (exponent == 0 && fraction != 0) return 1;
    }
    return 0;
}

}  // namespace qvr
