// Names of the code-path index and of the processor kind. Every table keyed by
// either number (dispatcher members, tuning answers, verbose names) uses these
// names rather than bare values. (The path namespaces of per-path code are
// qvr::path_<tag>; these names stay apart from them.)
#pragma once
#include <cstdint>

namespace qvr {

// The code-path index (qvr_cpu_type): which member a dispatcher runs. 1 is never chosen by
// detection; only the debug override can ask for it, and no dispatcher serves it.
enum qvr_path_index : int32_t {
    path_index_sse2 = 0,
    path_index_unsupported = 1,
    path_index_ssse3 = 2,
    path_index_sse42 = 3,
    path_index_avx = 4,
    path_index_avx2 = 5,
    path_index_avx512m = 6,
    path_index_avx512 = 7,
};

// The processor type that detection reports. A kind maps to
// an index (qvr_cpu_kind_to_index): manycore_e1 runs the avx512m members,
// manycore the avx2 ones, the others the index of the same number.
enum qvr_cpu_kind : int32_t {
    kind_sse2 = 0,
    kind_baseline_alias = 1,
    kind_ssse3 = 2,
    kind_sse42 = 3,
    kind_avx = 4,
    kind_avx2 = 5,
    kind_manycore = 6,
    kind_server = 7,
    kind_manycore_e1 = 8,
};

}  // namespace qvr
