// Detection of the processor feature mask and the two vendor tests.
#include "dispatch/cpu_features.h"
#include <cstring>
#include "dispatch/test_seams.h"
#include "platform/platform.h"
#include "service/memory.h"

namespace qvr {

std::atomic<uint64_t> qvr_feature_mask{0};

namespace {

std::atomic<int32_t> g_genuine_vendor{-1};
std::atomic<int32_t> g_second_vendor{-1};

inline bool bit(uint32_t reg, int b) { return (reg >> b) & 1u; }

int32_t vendor_is(const char* name) {
    uint32_t r[4];
    platform::cpuid(0, 0, r);
    char v[12];
    std::memcpy(v, &r[1], 4);      // EBX
    std::memcpy(v + 4, &r[3], 4);  // EDX
    std::memcpy(v + 8, &r[2], 4);  // ECX
    return std::memcmp(v, name, 12) == 0 ? 1 : 0;
}

int32_t cached_vendor(std::atomic<int32_t>& cell, const char* name) {
    int32_t v = cell.load(std::memory_order_relaxed);
    if (v < 0) {
        v = vendor_is(name);
        cell.store(v, std::memory_order_relaxed);
    }
    return v;
}

}  // namespace

uint64_t qvr_feature_mask_detect() {
    uint32_t r0[4], r1[4], r7[4] = {0, 0, 0, 0}, rx[4];
    platform::cpuid(0, 0, r0);
    const uint32_t max_leaf = r0[0];
    if (max_leaf == 0) {
        qvr_feature_mask.store(qvr_feat_detected, std::memory_order_relaxed);
        return qvr_feat_detected;
    }
    platform::cpuid(1, 0, r1);
    const uint32_t eax1 = r1[0], ecx1 = r1[2], edx1 = r1[3];
    uint64_t m = qvr_feat_detected;
    if (bit(edx1, 0)) m |= qvr_feat_fpu;
    if (bit(edx1, 15)) m |= qvr_feat_cmov;
    if (bit(edx1, 23)) m |= qvr_feat_mmx;

    // The SSE family needs the FXSAVE state: without FXSR none of it counts.
    const bool fxsr = bit(edx1, 24);
    if (fxsr) {
        m |= qvr_feat_fxsr;
        if (bit(edx1, 25)) m |= qvr_feat_sse;
        if (bit(edx1, 26)) m |= qvr_feat_sse2;
        if (bit(ecx1, 0)) m |= qvr_feat_sse3;
        if (bit(ecx1, 9)) m |= qvr_feat_ssse3;
        if (bit(ecx1, 19)) m |= qvr_feat_sse41;
        if (bit(ecx1, 20)) m |= qvr_feat_sse42;
        if (bit(ecx1, 22)) m |= qvr_feat_movbe;
        if (bit(ecx1, 23)) m |= qvr_feat_popcnt;
        if (bit(ecx1, 1)) m |= qvr_feat_pclmulqdq;
        if (bit(ecx1, 25)) m |= qvr_feat_aes;
    }
    if (bit(ecx1, 30)) m |= qvr_feat_rdrand;

    // Leaf 7 only where the processor has it; above the highest basic leaf the
    // processor answers with the data of another leaf.
    if (max_leaf >= 7) platform::cpuid(7, 0, r7);
    const uint32_t ebx7 = r7[1], ecx7 = r7[2], edx7 = r7[3];
    if (fxsr && bit(ebx7, 29)) m |= qvr_feat_sha;
    if (bit(ebx7, 3) && bit(ebx7, 8)) m |= qvr_feat_bmi;
    if (bit(ebx7, 18)) m |= qvr_feat_rdseed;
    platform::cpuid(0x80000001u, 0, rx);
    if (bit(rx[2], 5)) m |= qvr_feat_lzcnt;
    if (bit(ebx7, 4)) m |= qvr_feat_hle;
    if (bit(ebx7, 11)) m |= qvr_feat_rtm;
    if (bit(ebx7, 19)) m |= qvr_feat_adx;

    // Register-state extensions count only when the operating system saves
    // their state (XCR0).
    if (bit(ecx1, 27)) {
        const uint64_t xcr0 = platform::xgetbv(0);
        if ((xcr0 & 0x6) == 0x6) {
            if (bit(ecx1, 28)) m |= qvr_feat_avx;
            if (bit(ecx1, 29)) m |= qvr_feat_f16c;
            if (bit(ebx7, 5)) m |= qvr_feat_avx2;
            if (bit(ecx1, 12)) m |= qvr_feat_fma;
            if ((xcr0 & 0x18) == 0x18 && bit(ebx7, 14)) m |= qvr_feat_mpx;
            if ((xcr0 & 0xE0) == 0xE0) {
                if (bit(ebx7, 17)) m |= qvr_feat_avx512dq;
                if (bit(ebx7, 16)) m |= qvr_feat_avx512f;
                if (bit(ebx7, 21)) m |= qvr_feat_avx512ifma;
                if (bit(ebx7, 27)) m |= qvr_feat_avx512er;
                if (bit(ebx7, 26)) m |= qvr_feat_avx512pf;
                if (bit(ebx7, 28)) m |= qvr_feat_avx512cd;
                if (bit(ebx7, 30)) m |= qvr_feat_avx512bw;
                if (bit(ebx7, 31)) m |= qvr_feat_avx512vl;
                if (bit(ecx7, 1)) m |= qvr_feat_avx512vbmi;
                if (bit(edx7, 3)) m |= qvr_feat_avx512_4fmaps;
                if (bit(edx7, 2)) m |= qvr_feat_avx512_4vnniw;
                if (bit(ecx7, 14)) m |= qvr_feat_avx512_vpopcntdq;
            }
        }
    }

    // Display model; the family is deliberately not examined.
    const uint32_t model = ((eax1 >> 16) & 0xF) * 16 + ((eax1 >> 4) & 0xF);
    if (model == 0x1C || model == 0x26 || model == 0x27) m |= qvr_feat_model_1c;

    qvr_feature_mask.store(m, std::memory_order_relaxed);
    return m;
}

void qvr_feature_mask_refresh() { qvr_feature_mask_detect(); }

namespace {

// The memory manager looks for the high-bandwidth-memory library only on the
// many-core processor; it asks this layer, which owns the mask, through the
// question installed here when the library starts.
bool has_many_core_set() { return qvr_feature_test(qvr_set_avx512m); }
[[maybe_unused]] const bool g_mm_question_installed = (qvr_mm_set_hbw_processor_query(&has_many_core_set), true);

}  // namespace

int32_t qvr_is_genuine_vendor() { return cached_vendor(g_genuine_vendor, "GenuineVorpa"); }

int32_t qvr_is_second_vendor() { return cached_vendor(g_second_vendor, "AuthenticAMD"); }

namespace test_seams {
void reset_feature_state() {
    qvr_feature_mask.store(0, std::memory_order_relaxed);
    g_genuine_vendor.store(-1, std::memory_order_relaxed);
    g_second_vendor.store(-1, std::memory_order_relaxed);
}
}  // namespace test_seams

}  // namespace qvr
