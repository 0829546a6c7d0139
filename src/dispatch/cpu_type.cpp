// Code-path index: debug override, reproducibility branch, instruction-set
// limit and the processor's features and vendor, decided once per process.
#include "dispatch/cpu_type.h"
#include <cstring>
#include "dispatch/cbwr.h"
#include "dispatch/cpu_features.h"
#include "dispatch/path_index.h"
#include "dispatch/test_seams.h"
#include "platform/platform.h"
#include "service/crt_bridge.h"
#include "service/env.h"
#include "service/errors.h"
#include "service/messages.h"

namespace qvr {

std::atomic<int32_t> qvr_isa_level{-1};

namespace {

std::atomic<int32_t> g_index{-1};

// QVR_DEBUG_CPU_TYPE: flag -1 unread, 0 unset, 1 set. The value is stored
// before the flag is published.
std::atomic<int32_t> g_debug_flag{-1};
std::atomic<int32_t> g_debug_value{0};

// The instruction limit. The read flag is published only after the allow
// flags hold their final values, so that a thread which sees it set never
// runs the detection with flags that are still being changed.
std::atomic<int32_t> g_limit_read{0};
struct allow_flags {
    std::atomic<int32_t> server{1}, manycore{1}, avx2{1}, avx{1}, sse42{1}, e1{1};
};
allow_flags qvr_isa_allow;

// 4FMAPS and 4VNNIW, read from CPUID leaf 7 itself.
std::atomic<int32_t> g_e1_cell{-1};

int32_t e1_cell() {
    int32_t v = g_e1_cell.load(std::memory_order_relaxed);
    if (v < 0) {
        uint32_t r[4];
        platform::cpuid(0, 0, r);
        v = 0;
        if (r[0] >= 7) {
            platform::cpuid(7, 0, r);
            v = ((r[3] & 0xC) == 0xC) ? 1 : 0;
        }
        g_e1_cell.store(v, std::memory_order_relaxed);
    }
    return v;
}

void read_debug() {
    if (g_debug_flag.load(std::memory_order_acquire) != -1) return;
    char buffer[30];
    int32_t flag = 0;
    if (qvr_getenv("QVR_DEBUG_CPU_TYPE", buffer, sizeof buffer) > 0) {
        int value = 0;
        if (qvr_sscanf(buffer, "%i", &value) == 1) {
            g_debug_value.store(value, std::memory_order_relaxed);
            flag = 1;
        }
    }
    g_debug_flag.store(flag, std::memory_order_release);
}

bool debug_set() {
    read_debug();
    return g_debug_flag.load(std::memory_order_acquire) == 1;
}

// Instruction limits: level n allows up to the processor kind kind_sse42 + n.
struct level_name {
    const char* text;
    int32_t level;
};
constexpr level_name level_names[] = {
    {"AVX512_HMZ_E1", 5}, {"AVX512_HMZ", 3}, {"AVX512", 4}, {"AVX2", 2}, {"AVX", 1}, {"SSE4_2", 0},
};

void ensure_limit() {
    if (g_limit_read.load(std::memory_order_acquire) != 0) return;
    char buffer[30];
    if (qvr_getenv("QVR_ENABLE_INSTRUCTIONS", buffer, sizeof buffer) > 0) {
        int32_t level = -1;
        for (const level_name& l : level_names)
            if (std::strcmp(buffer, l.text) == 0) {
                level = l.level;
                break;
            }
        qvr_isa_level.store(level, std::memory_order_relaxed);
    }
    qvr_set_instruction_level(qvr_isa_level.load(std::memory_order_relaxed));
}

// The processor kind that instruction level `level` names.
int32_t level_kind(int32_t level) { return kind_sse42 + level; }

// What a processor type needs of the processor, for the limit.
bool has_requirement(int32_t kind) {
    switch (kind) {
    case kind_sse42: return qvr_feature_test(qvr_feat_sse42);
    case kind_avx: return qvr_feature_test(qvr_feat_avx);
    case kind_avx2: return qvr_feature_test(qvr_set_avx2_class);
    case kind_manycore: return qvr_feature_test(qvr_set_avx512m);
    case kind_server: return qvr_feature_test(qvr_set_avx512);
    case kind_manycore_e1: return e1_cell() == 1;
    default: return false;
    }
}

bool allowed(const std::atomic<int32_t>& flag) { return flag.load(std::memory_order_relaxed) != 0; }

// The processor type from the features, under the allow flags.
int32_t detection_ladder() {
    if (!qvr_is_genuine_vendor()) return kind_sse2;
    const bool avx = qvr_feature_test(qvr_feat_avx);
    if (avx && qvr_feature_test(qvr_set_avx2_class)) {
        if (allowed(qvr_isa_allow.server) && qvr_feature_test(qvr_set_avx512)) return kind_server;
        if (allowed(qvr_isa_allow.manycore) && qvr_feature_test(qvr_set_avx512m))
            return (allowed(qvr_isa_allow.e1) && e1_cell() == 1) ? kind_manycore_e1 : kind_manycore;
        if (allowed(qvr_isa_allow.avx2)) return kind_avx2;
    }
    if (avx && allowed(qvr_isa_allow.avx)) return kind_avx;
    if (allowed(qvr_isa_allow.sse42) && qvr_feature_test(qvr_feat_sse42)) return kind_sse42;
    if (qvr_feature_test(qvr_feat_ssse3)) return kind_ssse3;
    if (qvr_feature_test(qvr_feat_sse2)) return kind_sse2;
    qvr_print_message(0, 1210, 0);
    qvr_print_message(0, 1211, 0);
    qvr_fatal_exit(1);
}

// The processor type a named branch stands for (COMPATIBLE to AVX512_HMZ_E1).
int32_t branch_kind(int32_t branch) {
    static constexpr int32_t kinds[] = {
        kind_sse2,  // COMPATIBLE
        kind_sse2,  // SSE2 (and SSE3)
        kind_sse2,  // the second SSE2 code
        kind_ssse3, // SSSE3
        kind_ssse3, // SSE4_1
        kind_sse42, kind_avx, kind_avx2, kind_manycore, kind_server, kind_manycore_e1,
    };
    static_assert(sizeof kinds / sizeof kinds[0] == qvr_cbwr_avx512_hmz_e1 - qvr_cbwr_compatible + 1);
    if (branch < qvr_cbwr_compatible || branch > qvr_cbwr_avx512_hmz_e1) return -1;
    return kinds[branch - qvr_cbwr_compatible];
}

}  // namespace

int32_t qvr_cpu_kind_to_index(int32_t kind) {
    if (kind < kind_sse2 || kind > kind_manycore_e1) return -1;
    if (kind == kind_manycore_e1) return path_index_avx512m;
    // The many-core part without 4FMAPS and 4VNNIW runs the AVX2 members.
    if (kind == kind_manycore) return path_index_avx2;
    return kind;
}

int32_t qvr_set_instruction_level(int32_t level) {
    int32_t applied = 0;
    if (qvr_is_genuine_vendor() && !debug_set() && level >= 0 && level <= 5) {
        // Allow flags per level: SSE4.2, AVX, AVX2, many-core, server, 4FMAPS/4VNNIW.
        static constexpr int32_t rows[6][6] = {
            {1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0},
            {1, 1, 1, 1, 0, 0}, {1, 1, 1, 0, 1, 0}, {1, 1, 1, 1, 0, 1},
        };
        if (has_requirement(level_kind(level))) {
            const int32_t* r = rows[level];
            qvr_isa_allow.sse42.store(r[0], std::memory_order_relaxed);
            qvr_isa_allow.avx.store(r[1], std::memory_order_relaxed);
            qvr_isa_allow.avx2.store(r[2], std::memory_order_relaxed);
            qvr_isa_allow.manycore.store(r[3], std::memory_order_relaxed);
            qvr_isa_allow.server.store(r[4], std::memory_order_relaxed);
            qvr_isa_allow.e1.store(r[5], std::memory_order_relaxed);
            applied = 1;
        }
    }
    g_limit_read.store(1, std::memory_order_release);
    return applied;
}

int32_t qvr_isa_allowed_sse42() {
    ensure_limit();
    return qvr_isa_allow.sse42.load(std::memory_order_relaxed);
}
int32_t qvr_isa_allowed_avx() {
    ensure_limit();
    return qvr_isa_allow.avx.load(std::memory_order_relaxed);
}
int32_t qvr_isa_allowed_avx2() {
    ensure_limit();
    return qvr_isa_allow.avx2.load(std::memory_order_relaxed);
}
int32_t qvr_isa_allowed_avx512() {
    ensure_limit();
    return qvr_isa_allow.server.load(std::memory_order_relaxed);
}
int32_t qvr_isa_allowed_avx512m() {
    ensure_limit();
    return qvr_isa_allow.manycore.load(std::memory_order_relaxed);
}

int32_t qvr_cpu_type_internal(int32_t flag) {
    if (flag == 0) return g_index.load(std::memory_order_acquire);
    if (debug_set()) return g_debug_value.load(std::memory_order_relaxed);
    ensure_limit();
    return detection_ladder();
}

int32_t qvr_cpu_type() {
    int32_t index = g_index.load(std::memory_order_acquire);
    if (index >= 0) return index;
    qvr_spin_lock(&qvr_cbwr_lock);
    index = g_index.load(std::memory_order_relaxed);
    if (index != -1) {
        qvr_spin_unlock(&qvr_cbwr_lock);
        return index;
    }
    // The branch is read and settled even when the debug value decides.
    const int32_t branch = qvr_cbwr_query_twin(1);
    if (debug_set()) {
        const int32_t kind = g_debug_value.load(std::memory_order_relaxed);
        index = qvr_cpu_kind_to_index(kind);
        if (index < 0) {
            qvr_print_message(0, 1213, 1, kind);
            qvr_spin_unlock(&qvr_cbwr_lock);
            qvr_fatal_exit(1);
        }
    } else {
        ensure_limit();
        const int32_t kind = branch_kind(branch);
        if (kind < 0) {
            index = qvr_cpu_kind_to_index(detection_ladder());
        } else {
            // A narrower instruction limit wins over the branch, provided the
            // processor has what the limit names; the branch itself was
            // already checked against the processor.
            const int32_t level = qvr_isa_level.load(std::memory_order_relaxed);
            if (level >= 0 && level_kind(level) < kind && has_requirement(level_kind(level)))
                index = qvr_cpu_kind_to_index(detection_ladder());
            else
                index = qvr_cpu_kind_to_index(kind);
        }
    }
    g_index.store(index, std::memory_order_release);
    qvr_spin_unlock(&qvr_cbwr_lock);
    return index;
}

namespace test_seams {
void reset_cpu_type_state() {
    g_index.store(-1, std::memory_order_relaxed);
    g_debug_flag.store(-1, std::memory_order_relaxed);
    g_debug_value.store(0, std::memory_order_relaxed);
    g_limit_read.store(0, std::memory_order_relaxed);
    qvr_isa_level.store(-1, std::memory_order_relaxed);
    for (std::atomic<int32_t>* f : {&qvr_isa_allow.server, &qvr_isa_allow.manycore, &qvr_isa_allow.avx2,
                                    &qvr_isa_allow.avx, &qvr_isa_allow.sse42, &qvr_isa_allow.e1})
        f->store(1, std::memory_order_relaxed);
    g_e1_cell.store(-1, std::memory_order_relaxed);
}
}  // namespace test_seams

}  // namespace qvr
