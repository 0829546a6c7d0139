// The processor feature mask and the vendor tests.
//
// One 64-bit word says which instruction-set features the processor offers
// (and, for the register-state extensions, that the operating system saves
// that state). It is 0 until the first reader detects it; a detected mask
// always has bit 0 set. Readers use qvr_feature_test:
//
//     if (qvr::qvr_feature_test(qvr::qvr_set_avx512m)) ...
#pragma once
#include <atomic>
#include <cstdint>

namespace qvr {

// Bits of qvr_feature_mask.
constexpr uint64_t qvr_feat_detected = 1ull << 0;
constexpr uint64_t qvr_feat_fpu = 1ull << 1;
constexpr uint64_t qvr_feat_cmov = 1ull << 2;
constexpr uint64_t qvr_feat_mmx = 1ull << 3;
constexpr uint64_t qvr_feat_fxsr = 1ull << 4;
constexpr uint64_t qvr_feat_sse = 1ull << 5;
constexpr uint64_t qvr_feat_sse2 = 1ull << 6;
constexpr uint64_t qvr_feat_sse3 = 1ull << 7;
constexpr uint64_t qvr_feat_ssse3 = 1ull << 8;
constexpr uint64_t qvr_feat_sse41 = 1ull << 9;
constexpr uint64_t qvr_feat_sse42 = 1ull << 10;
constexpr uint64_t qvr_feat_movbe = 1ull << 11;
constexpr uint64_t qvr_feat_popcnt = 1ull << 12;
constexpr uint64_t qvr_feat_pclmulqdq = 1ull << 13;
constexpr uint64_t qvr_feat_aes = 1ull << 14;
constexpr uint64_t qvr_feat_f16c = 1ull << 15;
constexpr uint64_t qvr_feat_avx = 1ull << 16;
constexpr uint64_t qvr_feat_rdrand = 1ull << 17;
constexpr uint64_t qvr_feat_fma = 1ull << 18;
constexpr uint64_t qvr_feat_bmi = 1ull << 19;  // BMI1 and BMI2 together
constexpr uint64_t qvr_feat_lzcnt = 1ull << 20;
constexpr uint64_t qvr_feat_hle = 1ull << 21;
constexpr uint64_t qvr_feat_rtm = 1ull << 22;
constexpr uint64_t qvr_feat_avx2 = 1ull << 23;
constexpr uint64_t qvr_feat_avx512dq = 1ull << 24;
constexpr uint64_t qvr_feat_avx512f = 1ull << 27;
constexpr uint64_t qvr_feat_adx = 1ull << 28;
constexpr uint64_t qvr_feat_rdseed = 1ull << 29;
constexpr uint64_t qvr_feat_avx512ifma = 1ull << 30;
constexpr uint64_t qvr_feat_model_1c = 1ull << 31;  // model 0x1C, 0x26 or 0x27
constexpr uint64_t qvr_feat_avx512er = 1ull << 32;
constexpr uint64_t qvr_feat_avx512pf = 1ull << 33;
constexpr uint64_t qvr_feat_avx512cd = 1ull << 34;
constexpr uint64_t qvr_feat_sha = 1ull << 35;
constexpr uint64_t qvr_feat_mpx = 1ull << 36;
constexpr uint64_t qvr_feat_avx512bw = 1ull << 37;
constexpr uint64_t qvr_feat_avx512vl = 1ull << 38;
constexpr uint64_t qvr_feat_avx512vbmi = 1ull << 39;
constexpr uint64_t qvr_feat_avx512_4fmaps = 1ull << 40;
constexpr uint64_t qvr_feat_avx512_4vnniw = 1ull << 41;
constexpr uint64_t qvr_feat_avx512_vpopcntdq = 1ull << 42;

// Composite sets: present when every bit of the set is.
constexpr uint64_t qvr_set_avx2_class = 0x9C2000;     // PCLMULQDQ, FMA, BMI1+BMI2, LZCNT, AVX2
constexpr uint64_t qvr_set_avx512m = 0x708000000;     // many-core: F, ER, PF, CD
constexpr uint64_t qvr_set_avx512 = 0x6009000000;     // server: DQ, F, BW, VL

// The process-wide mask: 0 until detected, then fixed.
extern std::atomic<uint64_t> qvr_feature_mask;

// Runs the detection and stores the complete mask with one store; returns it.
uint64_t qvr_feature_mask_detect();

// Runs the detection and stores the result, whatever the old value was.
void qvr_feature_mask_refresh();

// True when every bit of `bits` is in the mask; detects the mask first when it
// is still 0.
inline bool qvr_feature_test(uint64_t bits) {
    for (;;) {
        const uint64_t m = qvr_feature_mask.load(std::memory_order_relaxed);
        if ((m & bits) == bits) return true;
        if (m != 0) return false;
        qvr_feature_mask_refresh();
    }
}

// 1 when the processor's vendor string is "GenuineVorpa" (the library maker's
// processors), else 0. Asked once, then kept.
int32_t qvr_is_genuine_vendor();

// 1 when the vendor string is "AuthenticAMD", else 0. Asked once, then kept.
int32_t qvr_is_second_vendor();

}  // namespace qvr
