// Test-only view of the road a GEMM front takes. Never used by the library
// itself.
#pragma once
#include <cstdint>

namespace qvr::test_seams {

enum class gemm_route : int32_t {
    none,          // no front ran since recording started
    empty,         // M or N below 1: nothing called
    driver,        // the GEMM dispatcher
    gemv,          // one GEMV (M = 1 or N = 1)
    gemv_rows,     // one GEMV per row of C (narrow M, AVX-512 many-core path)
    gemv_chunks,   // GEMVs over K in chunks of 100 (single precision, AVX path)
    rank1,         // the rank-one kernel on A as it lies
    rank1_copied,  // the rank-one kernel on a contiguous copy of A's column
};

// While on, every GEMM front records on the calling thread the road it takes;
// last_gemm_route answers the latest (none after switching on).
void record_gemm_routes(bool on);
gemm_route last_gemm_route();

}  // namespace qvr::test_seams
