#include "common/cpu_paths.h"
#include <cstring>

namespace qvr_test {

const char* const all_paths[8] = {"avx512", "avx512m", "avx2", "avx", "sse42", "ssse3", "sse2", "cnr"};

bool path_supported(const char* tag) {
    __builtin_cpu_init();
#ifdef QVR_EMULATE_AVX512
    // This build compiles the avx512 and avx512m members with the AVX2 flags and
    // emulates their AVX-512 instructions, so they run wherever avx2 does.
    if (!std::strcmp(tag, "avx512m") || !std::strcmp(tag, "avx512")) return path_supported("avx2");
#endif
    if (!std::strcmp(tag, "sse2") || !std::strcmp(tag, "cnr")) return true;
    if (!std::strcmp(tag, "ssse3")) return __builtin_cpu_supports("ssse3");
    if (!std::strcmp(tag, "sse42")) return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt");
    if (!std::strcmp(tag, "avx")) return __builtin_cpu_supports("avx");
    if (!std::strcmp(tag, "avx2"))
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
    if (!std::strcmp(tag, "avx512m")) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd");
    if (!std::strcmp(tag, "avx512"))
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl");
    return false;
}

bool path_emulated(const char* tag) {
#ifdef QVR_EMULATE_AVX512
    return !std::strcmp(tag, "avx512m") || !std::strcmp(tag, "avx512");
#else
    (void)tag;
    return false;
#endif
}

}  // namespace qvr_test
