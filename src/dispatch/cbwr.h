// Reproducibility branch: whether results must be bit-for-bit reproducible and,
// for a named branch, on which instruction-set level.
#pragma once
#include <cstdint>
#include "service/spinlock.h"

namespace qvr {

// Branch codes (`qvr_cbwr_branch`).
constexpr int32_t qvr_cbwr_off = 1;
constexpr int32_t qvr_cbwr_auto = 2;
constexpr int32_t qvr_cbwr_compatible = 3;
constexpr int32_t qvr_cbwr_sse2 = 4;  // also "SSE3"
constexpr int32_t qvr_cbwr_sse2_alt = 5;
constexpr int32_t qvr_cbwr_ssse3 = 6;
constexpr int32_t qvr_cbwr_sse4_1 = 7;
constexpr int32_t qvr_cbwr_sse4_2 = 8;
constexpr int32_t qvr_cbwr_avx = 9;
constexpr int32_t qvr_cbwr_avx2 = 10;
constexpr int32_t qvr_cbwr_avx512_hmz = 11;
constexpr int32_t qvr_cbwr_avx512 = 12;
constexpr int32_t qvr_cbwr_avx512_hmz_e1 = 13;

// Guards the first reading of QVR_CBWR, every change of the branch and the
// decision of the code-path index.
extern qvr_spinlock qvr_cbwr_lock;

// which 1: the branch, 1 (OFF) to 13, reading QVR_CBWR on first use.
// which -1: the stored value as it is (0 before anything was read or set).
// Any other which: -2.
int32_t qvr_cbwr_query(int32_t which);

// The same without taking qvr_cbwr_lock, for callers that already hold it.
int32_t qvr_cbwr_query_twin(int32_t which);

// Sets the branch before first use. 0 done; -3 the processor cannot run the
// branch; -4 invalid mode; -8 refused (the code path is already decided, or a
// different branch was already set before QVR_CBWR was read).
int32_t qvr_cbwr_set(int32_t mode);

}  // namespace qvr
