// Vendor, model and cache queries for tuning.
#include "dispatch/cpu_queries.h"
#include <atomic>
#include "dispatch/cbwr.h"
#include "dispatch/cpu_type.h"
#include "dispatch/path_index.h"
#include "dispatch/test_seams.h"
#include "platform/platform.h"
#include "service/spinlock.h"
#include "service/verbose.h"

namespace qvr {
namespace {

std::atomic<int32_t> g_fma4{-1};
std::atomic<int32_t> g_family10h{-1};
std::atomic<int32_t> g_avx512m_e1{-1};
std::atomic<int32_t> g_variant{-1};

// The cache record. The sizes are written before the done flag is published.
struct cache_record {
    std::atomic<int64_t> count{0};
    std::atomic<int64_t> size[4] = {0, 0, 0, 0};
    std::atomic<int32_t> done{0};
    qvr_spinlock lock{0};
};
cache_record g_cache;

bool off_or_auto(int32_t branch) { return branch == qvr_cbwr_off || branch == qvr_cbwr_auto; }

int32_t cached(std::atomic<int32_t>& cell, int32_t (*compute)()) {
    int32_t v = cell.load(std::memory_order_relaxed);
    if (v < 0) {
        v = compute();
        cell.store(v, std::memory_order_relaxed);
    }
    return v;
}

// Walks the deterministic cache parameters (CPUID leaf 4): data and unified
// caches only, at most four.
int64_t walk_leaf4(int64_t sizes[4]) {
    uint32_t r[4];
    platform::cpuid(0, 0, r);
    // Without leaf 4 the processor answers with another leaf's data, whose
    // cache type need never read 0.
    if (r[0] < 4) return 0;
    int64_t count = 0;
    // A real processor lists a handful of caches; the bound keeps a
    // processor that never reports the end from holding us here.
    for (uint32_t sub = 0; sub < 64 && count < 4; ++sub) {
        platform::cpuid(4, sub, r);
        const uint32_t type = r[0] & 0x1F;
        if (type == 0) break;
        if (type == 2) continue;  // instruction cache
        const uint32_t ways = (r[1] >> 22) + 1;
        const uint32_t partitions = ((r[1] >> 12) & 0x3FF) + 1;
        const uint32_t line = (r[1] & 0xFFF) + 1;
        const uint32_t per_set = ways * partitions * line;
        sizes[count++] = static_cast<int64_t>(static_cast<uint64_t>(per_set) * (static_cast<uint64_t>(r[2]) + 1));
    }
    return count;
}

void fill_cache_record() {
    if (g_cache.done.load(std::memory_order_acquire)) return;
    const int32_t branch = qvr_cbwr_query(1);
    int64_t sizes[4] = {0, 0, 0, 0};
    int64_t count;
    if (branch == qvr_cbwr_off) {
        count = -1;  // walked under the lock, once
    } else {
        // Decided before the record's lock is taken: the index may take the
        // branch lock itself.
        const bool three = branch >= qvr_cbwr_sse4_2 || (branch == qvr_cbwr_auto && qvr_cpu_type() >= path_index_sse42);
        count = three ? 3 : 2;
        sizes[0] = 32768;
        sizes[1] = 262144;
        sizes[2] = three ? 4194304 : 0;
    }
    // Every filling runs under the lock with a second test, so that the
    // record is written by one thread only.
    qvr_spin_lock(&g_cache.lock);
    if (!g_cache.done.load(std::memory_order_relaxed)) {
        if (count < 0) count = walk_leaf4(sizes);
        for (int i = 0; i < 4; ++i) g_cache.size[i].store(sizes[i], std::memory_order_relaxed);
        g_cache.count.store(count, std::memory_order_relaxed);
        g_cache.done.store(1, std::memory_order_release);
    }
    qvr_spin_unlock(&g_cache.lock);
}

int32_t compute_fma4() {
    if (!qvr_is_second_vendor() || !qvr_feature_test(qvr_feat_avx)) return 0;
    uint32_t r[4];
    platform::cpuid(0x80000001u, 0, r);
    return (r[2] >> 16) & 1;
}

int32_t compute_family10h() {
    if (!qvr_is_second_vendor()) return 0;
    uint32_t r[4];
    platform::cpuid(1, 0, r);
    return (r[0] & 0x0FF00F00u) == 0x00100F00u ? 1 : 0;
}

int32_t compute_avx512m_e1() {
    if (qvr_cpu_type_internal(1) != kind_manycore_e1) return 0;
    const int32_t branch = qvr_cbwr_query(1);
    return (off_or_auto(branch) || branch == qvr_cbwr_avx512_hmz_e1) ? 1 : 0;
}

}  // namespace

int32_t qvr_is_genuine_vendor_cnr() {
    const int32_t branch = qvr_cbwr_query(1);
    if (off_or_auto(branch)) return qvr_is_genuine_vendor();
    return branch == qvr_cbwr_compatible ? 0 : 1;
}

int32_t qvr_has_sse41() { return qvr_feature_test(qvr_feat_sse41) ? 1 : 0; }

int32_t qvr_sse41_allowed() {
    const int32_t branch = qvr_cbwr_query(1);
    if (off_or_auto(branch)) return qvr_has_sse41();
    return branch >= qvr_cbwr_sse4_1 ? 1 : 0;
}

int32_t qvr_other_vendor_fma4() {
    if (!off_or_auto(qvr_cbwr_query(1))) return 0;
    return cached(g_fma4, compute_fma4);
}

int32_t qvr_other_vendor_family10h() {
    if (!off_or_auto(qvr_cbwr_query(1))) return 0;
    return cached(g_family10h, compute_family10h);
}

int32_t qvr_is_avx512m_e1() { return cached(g_avx512m_e1, compute_avx512m_e1); }

int32_t qvr_version_processor() {
    if (!qvr_is_genuine_vendor_cnr()) return qvr_processor_generic;
    const int32_t index = qvr_cpu_type();
    if (index == path_index_avx512m && qvr_is_avx512m_e1() == 1) return kind_manycore_e1;
    return index;
}

int32_t qvr_cpu_variant_code() {
    const int32_t branch = qvr_cbwr_query(1);
    if (off_or_auto(branch)) {
        if (!qvr_is_genuine_vendor()) return 0;
    } else if (branch == qvr_cbwr_compatible) {
        return 0;
    }
    int32_t code = g_variant.load(std::memory_order_relaxed);
    if (code >= 0) return code;
    switch (qvr_cpu_type()) {
    case path_index_sse42: code = (qvr_feature_test(qvr_feat_aes) && branch == qvr_cbwr_off) ? 66 : 64; break;
    case path_index_avx: code = 128; break;
    case path_index_ssse3: code = qvr_sse41_allowed() ? 33 : 32; break;
    default: code = 0; break;
    }
    g_variant.store(code, std::memory_order_relaxed);
    return code;
}

void qvr_cache_sizes(int64_t out[5]) {
    fill_cache_record();
    if (!out) return;
    out[0] = g_cache.count.load(std::memory_order_relaxed);
    for (int i = 0; i < 4; ++i) out[i + 1] = g_cache.size[i].load(std::memory_order_relaxed);
}

int64_t qvr_cache_size(int64_t level) {
    fill_cache_record();
    const int64_t count = g_cache.count.load(std::memory_order_relaxed);
    if (level < 0 || level > count) return -1;
    if (level == 0) level = count;  // the last level
    if (level == 0) return 0;       // no level known at all
    return g_cache.size[level - 1].load(std::memory_order_relaxed);
}

namespace test_seams {
void reset_tuning_query_state() {
    for (std::atomic<int32_t>* c : {&g_fma4, &g_family10h, &g_avx512m_e1, &g_variant})
        c->store(-1, std::memory_order_relaxed);
    g_cache.count.store(0, std::memory_order_relaxed);
    for (auto& s : g_cache.size) s.store(0, std::memory_order_relaxed);
    g_cache.done.store(0, std::memory_order_relaxed);
}
}  // namespace test_seams

}  // namespace qvr
