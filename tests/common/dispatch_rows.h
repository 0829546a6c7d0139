// The selections that the level-1 dispatcher tests walk: a QVR_DEBUG_CPU_TYPE
// value, a QVR_CBWR value (or none) and the member whose answer the
// dispatchers must then give. Each test runs its family's probe under every
// row whose member this processor can run and compares with that member.
#pragma once
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/cpu_paths.h"

namespace qvr_test {

struct dispatch_row {
    const char* cpu_type;  // QVR_DEBUG_CPU_TYPE
    const char* cbwr;      // QVR_CBWR; nullptr: unset
    const char* member;    // path tag of the member that answers
};

// Type 8 runs at index 6 (avx512m) and type 6 at index 5 (avx2). The
// reproducible members answer at indexes 0 and 2 unless the branch is OFF;
// at index 3 COMPATIBLE keeps the sse42 members.
inline constexpr dispatch_row dispatch_rows[] = {
    {"7", nullptr, "avx512"},   {"8", nullptr, "avx512m"},    {"6", nullptr, "avx2"},
    {"5", nullptr, "avx2"},     {"4", nullptr, "avx"},        {"3", nullptr, "sse42"},
    {"3", "COMPATIBLE", "sse42"}, {"2", nullptr, "ssse3"},    {"2", "COMPATIBLE", "cnr"},
    {"0", nullptr, "sse2"},     {"0", "COMPATIBLE", "cnr"},   {"0", "AUTO", "cnr"},
};

// The rows whose member runs on this processor.
inline std::vector<dispatch_row> runnable_dispatch_rows() {
    std::vector<dispatch_row> r;
    for (const dispatch_row& row : dispatch_rows)
        if (path_supported(row.member)) r.push_back(row);
    return r;
}

// The environment that selects a row.
inline std::vector<env_var> dispatch_env(const dispatch_row& r) {
    std::vector<env_var> env = {{"QVR_DEBUG_CPU_TYPE", std::string(r.cpu_type)}};
    if (r.cbwr) env.push_back({"QVR_CBWR", std::string(r.cbwr)});
    return env;
}

// "QVR_DEBUG_CPU_TYPE=3 QVR_CBWR=COMPATIBLE", for failure messages.
inline std::string describe(const dispatch_row& r) {
    return std::string("QVR_DEBUG_CPU_TYPE=") + r.cpu_type + " QVR_CBWR=" + (r.cbwr ? r.cbwr : "(unset)");
}

// The path tags this processor runs, in dispatch-index order, widest first.
inline std::vector<std::string> runnable_paths() {
    std::vector<std::string> r;
    for (const char* tag : all_paths)
        if (path_supported(tag)) r.push_back(tag);
    return r;
}

}  // namespace qvr_test
