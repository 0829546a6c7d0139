// Whether the FMA4 kernels of this build can run on the processor (see
// kernels/fma4.h): built for FMA4 itself, they run wherever the FMA4 answer
// holds; built with the three-operand form, they also need that form.
#include "blas/level3/kernels/fma4.h"
#include "dispatch/cpu_features.h"

namespace qvr {

int32_t qvr_fma4_kernels_run() {
#if defined(QVR_FMA4_NATIVE)
    return 1;
#else
    return qvr_feature_test(qvr_feat_fma) ? 1 : 0;
#endif
}

}  // namespace qvr
