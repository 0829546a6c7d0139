// Code-path index, internal processor type and the instruction-set limit.
#pragma once
#include <atomic>
#include <cstdint>

namespace qvr {

// `qvr_dispatch_index`: 0 sse2, 2 ssse3, 3 sse42, 4 avx, 5 avx2, 6 avx512m,
// 7 avx512 (1 only from the debug override; no dispatcher serves it).
// `qvr_cpu_kind`: 0 SSE2, 1 baseline alias, 2 SSSE3, 3 SSE4.2, 4 AVX, 5 AVX2,
// 6 many-core AVX-512, 7 server AVX-512, 8 many-core AVX-512 with 4FMAPS and
// 4VNNIW. Kind to index: 8 -> 6, 6 -> 5, the others unchanged.

// The code-path index of this process, decided on the first call.
int32_t qvr_cpu_type();

// flag 0: the decided index, -1 while undecided. Any other flag: the processor
// type by detection under the instruction limit (or the debug value when
// QVR_DEBUG_CPU_TYPE is set), without branch and without caching.
int32_t qvr_cpu_type_internal(int32_t flag);

// The index that a processor type runs; -1 for a value that is no type.
int32_t qvr_cpu_kind_to_index(int32_t kind);

// `qvr_isa_level`, from QVR_ENABLE_INSTRUCTIONS: -1 none, 0 SSE4_2, 1 AVX,
// 2 AVX2, 3 AVX512_HMZ, 4 AVX512, 5 AVX512_HMZ_E1.
extern std::atomic<int32_t> qvr_isa_level;

// Applies a limit: sets the allow flags when the processor has what the level
// needs and answers 1; otherwise 0 and nothing changes.
int32_t qvr_set_instruction_level(int32_t level);

// The allow flags (`qvr_isa_allow`), after reading and applying the limit.
int32_t qvr_isa_allowed_sse42();
int32_t qvr_isa_allowed_avx();
int32_t qvr_isa_allowed_avx2();
int32_t qvr_isa_allowed_avx512();
int32_t qvr_isa_allowed_avx512m();

}  // namespace qvr
