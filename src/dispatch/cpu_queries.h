// Narrow processor questions for tuning: vendor, SSE4.1 use inside the SSSE3
// path, the second vendor's FMA4 and family 0x10, the many-core part with
// 4FMAPS and 4VNNIW, the SSE variant code and the cache sizes. Under a named
// reproducibility branch the answers describe the branch's reference processor.
#pragma once
#include <cstdint>
#include "dispatch/cpu_features.h"

namespace qvr {

// Branch OFF or AUTO: qvr_is_genuine_vendor; COMPATIBLE: 0; any other: 1.
int32_t qvr_is_genuine_vendor_cnr();

// The SSE4.1 bit of the feature mask.
int32_t qvr_has_sse41();

// Branch OFF or AUTO: the SSE4.1 bit; any other branch: 1 from SSE4_1 up.
int32_t qvr_sse41_allowed();

// The second vendor's processor with AVX and FMA4 (0 under any branch but OFF
// and AUTO).
int32_t qvr_other_vendor_fma4();

// The second vendor's family 0x10 (0 under any branch but OFF and AUTO).
int32_t qvr_other_vendor_family10h();

// The many-core processor with 4FMAPS and 4VNNIW under OFF, AUTO or
// AVX512_HMZ_E1.
int32_t qvr_is_avx512m_e1();

// The processor that the version record and the verbose header describe:
// qvr_processor_generic (-1) unless the processor is the maker's own as seen
// through the reproducibility branch; then the code-path index, with the
// many-core path given as kind_manycore_e1 when qvr_is_avx512m_e1 answers 1.
int32_t qvr_version_processor();

// 66 or 64 on the SSE4.2 path, 128 on the AVX path, 33 or 32 on the SSSE3
// path, else 0.
int32_t qvr_cpu_variant_code();

// out[0] the number of data or unified cache levels (0 to 4), out[1..4] their
// sizes in bytes (0 where absent).
void qvr_cache_sizes(int64_t out[5]);

// The size in bytes of cache level `level` (1 to the count; 0 means the last
// level, and answers 0 when no level is known); -1 for any other level.
int64_t qvr_cache_size(int64_t level);

}  // namespace qvr
