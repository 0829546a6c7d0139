// Code-path index, internal processor type and the instruction-set limit.
//
// The code-path index is a qvr_path_index and the processor type a
// qvr_cpu_kind (dispatch/path_index.h). A type runs the index of the same
// number, except kind_manycore_e1, which runs path_index_avx512m, and kind_manycore,
// which runs path_index_avx2. Index 1 comes only from the debug override
// QVR_DEBUG_CPU_TYPE=1, and no dispatcher serves it: the process ends with
// message 1213.
#pragma once
#include <atomic>
#include <cstdint>

namespace qvr {

// The code-path index of this process, decided on the first call.
int32_t qvr_cpu_type();

// flag 0: the decided index, -1 while undecided. Any other flag: the processor
// type by detection under the instruction limit (or the debug value when
// QVR_DEBUG_CPU_TYPE is set), without branch and without caching.
int32_t qvr_cpu_type_internal(int32_t flag);

// The index that a processor type runs; -1 for a value that is no type.
int32_t qvr_cpu_kind_to_index(int32_t kind);

// The instruction limit from QVR_ENABLE_INSTRUCTIONS: -1 none, 0 SSE4_2,
// 1 AVX, 2 AVX2, 3 AVX512_HMZ, 4 AVX512, 5 AVX512_HMZ_E1 (level n allows up to
// the processor type kind_sse42 + n).
extern std::atomic<int32_t> qvr_isa_level;

// Applies a limit: sets the allow flags when the processor has what the level
// needs and answers 1; otherwise 0 and nothing changes.
int32_t qvr_set_instruction_level(int32_t level);

// The allow flags (qvr_isa_allow in cpu_type.cpp), after reading and applying
// the limit.
int32_t qvr_isa_allowed_sse42();
int32_t qvr_isa_allowed_avx();
int32_t qvr_isa_allowed_avx2();
int32_t qvr_isa_allowed_avx512();
int32_t qvr_isa_allowed_avx512m();

}  // namespace qvr
