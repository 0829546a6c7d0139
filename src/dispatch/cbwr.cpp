// Reproducibility branch, read from QVR_CBWR on first use or set before it.
#include "dispatch/cbwr.h"
#include <atomic>
#include <cstring>
#include "dispatch/cpu_features.h"
#include "dispatch/cpu_type.h"
#include "dispatch/path_index.h"
#include "dispatch/test_seams.h"
#include "service/env.h"

namespace qvr {

qvr_spinlock qvr_cbwr_lock{0};

namespace {

// Stored branch: 0 (OFF) or 2..13. Parsed flag: -1 until QVR_CBWR was read or
// OFF was set, then 1. The stored value is always written before the flag, and
// readers load the flag first, so a reader that sees the flag set also sees
// the branch that came with it.
std::atomic<int32_t> g_stored{0};
std::atomic<int32_t> g_parsed{-1};

// The highest branch the processor itself can run, from its type.
int32_t own_level() {
    switch (qvr_cpu_type_internal(1)) {
    case kind_sse2:
    case kind_baseline_alias: return qvr_cbwr_sse2;
    case kind_ssse3: return qvr_feature_test(qvr_feat_sse41) ? qvr_cbwr_sse4_1 : qvr_cbwr_ssse3;
    case kind_sse42: return qvr_cbwr_sse4_2;
    case kind_avx: return qvr_cbwr_avx;
    case kind_avx2: return qvr_cbwr_avx2;
    case kind_manycore: return qvr_cbwr_avx512_hmz;
    case kind_server: return qvr_cbwr_avx512;
    case kind_manycore_e1: return qvr_cbwr_avx512_hmz_e1;
    default: return -4;  // below every branch
    }
}

// The many-core and server AVX-512 branches exclude each other.
bool excluded_pair(int32_t code, int32_t own) {
    return (code == qvr_cbwr_avx512_hmz && own == qvr_cbwr_avx512) ||
           (code == qvr_cbwr_avx512 && own == qvr_cbwr_avx512_hmz_e1);
}

// A branch named in QVR_CBWR (3..13) that this processor cannot run falls back
// to AUTO.
int32_t validate_requested(int32_t code) {
    if (!qvr_is_genuine_vendor()) return code == qvr_cbwr_compatible ? code : qvr_cbwr_auto;
    const int32_t own = own_level();
    if (code > own || excluded_pair(code, own)) return qvr_cbwr_auto;
    return code;
}

struct keyword {
    const char* text;
    int32_t code;
};
constexpr keyword keywords[] = {
    {"AUTO", 2},  {"COMPATIBLE", 3}, {"SSE2", 4}, {"SSE3", 4},           {"SSSE3", 6},       {"SSE4_1", 7},
    {"SSE4_2", 8}, {"AVX", 9},       {"AVX2", 10}, {"AVX512_HMZ_E1", 13}, {"AVX512_HMZ", 11}, {"AVX512", 12},
};

void parse_environment() {
    char buffer[128];
    if (qvr_getenv("QVR_CBWR", buffer, sizeof buffer) <= 0) {
        g_stored.store(0, std::memory_order_relaxed);
        g_parsed.store(1, std::memory_order_release);
        return;
    }
    const char* text = std::strncmp(buffer, "BRANCH=", 7) == 0 ? buffer + 7 : buffer;
    int32_t code = qvr_cbwr_auto;  // unknown text means AUTO
    for (const keyword& k : keywords)
        if (std::strcmp(text, k.text) == 0) {
            code = k.code;
            break;
        }
    if (code != qvr_cbwr_auto) code = validate_requested(code);
    g_stored.store(code, std::memory_order_relaxed);
    g_parsed.store(1, std::memory_order_release);
}

bool undecided() {
    const int32_t parsed = g_parsed.load(std::memory_order_acquire);
    return parsed == -1 && g_stored.load(std::memory_order_acquire) == 0;
}

int32_t query(int32_t which, bool take_lock) {
    if (which == -1) return g_stored.load(std::memory_order_acquire);
    if (which != 1) return -2;
    if (undecided()) {
        if (take_lock) qvr_spin_lock(&qvr_cbwr_lock);
        if (undecided()) parse_environment();
        if (take_lock) qvr_spin_unlock(&qvr_cbwr_lock);
    }
    const int32_t stored = g_stored.load(std::memory_order_acquire);
    return stored == 0 ? qvr_cbwr_off : (stored & 63);
}

// Once the code path is decided, or once a branch was set before the
// environment was read, the branch may no longer change.
bool change_refused() {
    if (qvr_cpu_type_internal(0) >= 0) return true;
    return g_stored.load(std::memory_order_acquire) != 0 && g_parsed.load(std::memory_order_acquire) != 1;
}

bool names_current(int32_t mode) {
    const int32_t stored = g_stored.load(std::memory_order_acquire);
    return (mode == 0 || mode == 1) ? stored == 0 : stored == mode;
}

int32_t set_locked(int32_t mode) {
    if (change_refused()) return names_current(mode) ? 0 : -8;
    if (mode == 0 || mode == 1) {
        g_stored.store(0, std::memory_order_relaxed);
        g_parsed.store(1, std::memory_order_release);
        return 0;
    }
    if (mode == qvr_cbwr_auto) {
        g_stored.store(qvr_cbwr_auto, std::memory_order_release);
        return 0;
    }
    const int32_t m = mode & 63;
    if (m < 2 || m > 13) return -4;
    if (!qvr_is_genuine_vendor()) {
        if (m > qvr_cbwr_compatible) return -3;
    } else {
        const int32_t own = own_level();
        if (m > own || excluded_pair(m, own)) return -3;
    }
    g_stored.store(m, std::memory_order_release);
    return 0;
}

}  // namespace

int32_t qvr_cbwr_query(int32_t which) { return query(which, true); }

int32_t qvr_cbwr_query_twin(int32_t which) { return query(which, false); }

int32_t qvr_cbwr_set(int32_t mode) {
    if (change_refused()) return names_current(mode) ? 0 : -8;
    qvr_spin_lock(&qvr_cbwr_lock);
    const int32_t status = set_locked(mode);
    qvr_spin_unlock(&qvr_cbwr_lock);
    return status;
}

namespace test_seams {
void reset_cbwr_state() {
    g_stored.store(0, std::memory_order_relaxed);
    g_parsed.store(-1, std::memory_order_relaxed);
}
}  // namespace test_seams

}  // namespace qvr
