// Feature mask, vendor tests and raw processor primitives.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "dispatch/cpu_features.h"
#include "dispatch/cpu_primitives.h"
#include "dispatch_fixture.h"

namespace {

using namespace qvr_test;
using namespace qvr_test::cpu_bits;
using qvr::qvr_feature_mask;

class FeatureMaskTest : public DispatchStateTest {
protected:
    uint64_t detect_on(const scripted_cpu& c) {
        use(c);
        EXPECT_TRUE(qvr::qvr_feature_test(qvr::qvr_feat_detected));
        return qvr_feature_mask.load();
    }
};

TEST_F(FeatureMaskTest, ScriptedProcessors) {
    const uint64_t sse_family = qvr::qvr_feat_sse | qvr::qvr_feat_sse2 | qvr::qvr_feat_sse3 | qvr::qvr_feat_ssse3 |
                                qvr::qvr_feat_sse41 | qvr::qvr_feat_sse42 | qvr::qvr_feat_popcnt |
                                qvr::qvr_feat_aes | qvr::qvr_feat_pclmulqdq | qvr::qvr_feat_movbe;
    const uint64_t avx_bits = qvr::qvr_feat_avx | qvr::qvr_feat_f16c | qvr::qvr_feat_fma | qvr::qvr_feat_avx2;
    const uint64_t avx512_bits = qvr::qvr_feat_avx512f | qvr::qvr_feat_avx512dq | qvr::qvr_feat_avx512cd |
                                 qvr::qvr_feat_avx512bw | qvr::qvr_feat_avx512vl;

    struct row {
        const char* name;
        scripted_cpu cpu;
        uint64_t must_have, must_lack;
    };
    std::vector<row> rows;

    {  // A full server processor: every table bit that its CPUID reports.
        scripted_cpu c = make_cpu(cpu_kind::server);
        c.leaf1_ecx |= ecx_rdrand;
        c.leaf7_ebx |= ebx7_sha | ebx7_rdseed | ebx7_adx | ebx7_hle | ebx7_rtm | ebx7_ifma | ebx7_mpx;
        c.leaf7_ecx |= (1u << 1) | (1u << 14);
        c.xcr0 = 0xFF;
        rows.push_back({"server", c,
                        qvr::qvr_feat_detected | qvr::qvr_feat_fpu | qvr::qvr_feat_cmov | qvr::qvr_feat_mmx |
                            qvr::qvr_feat_fxsr | sse_family | avx_bits | avx512_bits | qvr::qvr_feat_bmi |
                            qvr::qvr_feat_lzcnt | qvr::qvr_feat_rdrand | qvr::qvr_feat_sha | qvr::qvr_feat_rdseed |
                            qvr::qvr_feat_adx | qvr::qvr_feat_hle | qvr::qvr_feat_rtm | qvr::qvr_feat_avx512ifma |
                            qvr::qvr_feat_mpx | qvr::qvr_feat_avx512vbmi | qvr::qvr_feat_avx512_vpopcntdq |
                            qvr::qvr_set_avx2_class | qvr::qvr_set_avx512,
                        qvr::qvr_feat_avx512er | qvr::qvr_feat_avx512pf | qvr::qvr_feat_model_1c | (3ull << 25) |
                            (~0ull << 43)});
    }
    {  // No FXSR: no SSE-family bit and no SHA, the rest stays.
        scripted_cpu c = make_cpu(cpu_kind::avx2);
        c.leaf1_edx &= ~(1u << 24);
        c.leaf1_ecx |= ecx_rdrand;
        c.leaf7_ebx |= ebx7_sha | ebx7_rdseed;
        rows.push_back({"no FXSR", c,
                        qvr::qvr_feat_rdrand | qvr::qvr_feat_lzcnt | qvr::qvr_feat_bmi | qvr::qvr_feat_rdseed |
                            avx_bits,
                        qvr::qvr_feat_fxsr | sse_family | qvr::qvr_feat_sha});
    }
    {  // OSXSAVE clear: no register-state extension, whatever XCR0 says.
        scripted_cpu c = make_cpu(cpu_kind::server);
        c.leaf1_ecx &= ~ecx_osxsave;
        c.leaf7_ebx |= ebx7_mpx;
        c.xcr0 = 0xFF;
        rows.push_back({"OSXSAVE off", c, sse_family | qvr::qvr_feat_bmi | qvr::qvr_feat_lzcnt,
                        avx_bits | avx512_bits | qvr::qvr_feat_mpx});
    }
    {  // XCR0 without the AVX state.
        scripted_cpu c = make_cpu(cpu_kind::server);
        c.xcr0 = 0xE3;
        rows.push_back({"XCR0 lacks bit 2", c, sse_family, avx_bits | avx512_bits});
    }
    {  // XCR0 with AVX state only: AVX and AVX2 but no AVX-512.
        scripted_cpu c = make_cpu(cpu_kind::server);
        c.xcr0 = 0x7;
        rows.push_back({"XCR0 partial", c, avx_bits | qvr::qvr_set_avx2_class, avx512_bits});
    }
    {  // Many-core set with its two extensions.
        scripted_cpu c = make_cpu(cpu_kind::manycore_e1);
        rows.push_back({"many-core", c,
                        qvr::qvr_set_avx512m | qvr::qvr_feat_avx512_4fmaps | qvr::qvr_feat_avx512_4vnniw,
                        qvr::qvr_feat_avx512dq | qvr::qvr_feat_avx512bw | qvr::qvr_feat_avx512vl});
    }
    for (uint32_t which : {ebx7_bmi1, ebx7_bmi2}) {  // one of the two BMI bits only
        scripted_cpu c = make_cpu(cpu_kind::avx2);
        c.leaf7_ebx &= ~which;
        rows.push_back({"BMI half", c, qvr::qvr_feat_avx2, qvr::qvr_feat_bmi});
    }
    {  // The model bit ignores the family.
        scripted_cpu c = make_cpu(cpu_kind::sse2);
        c.family = 15;
        c.model = 0x1C;
        rows.push_back({"family 15 model 0x1C", c, qvr::qvr_feat_model_1c, 0});
        for (uint32_t model : {0x26u, 0x27u}) {
            scripted_cpu d = make_cpu(cpu_kind::sse2);
            d.model = model;
            rows.push_back({"model 0x26/0x27", d, qvr::qvr_feat_model_1c, 0});
        }
        scripted_cpu e = make_cpu(cpu_kind::sse2);
        e.model = 0x1D;
        rows.push_back({"model 0x1D", e, 0, qvr::qvr_feat_model_1c});
    }
    {  // Highest leaf 0: detected, nothing else.
        scripted_cpu c = make_cpu(cpu_kind::server);
        c.max_leaf = 0;
        rows.push_back({"highest leaf 0", c, qvr::qvr_feat_detected, ~qvr::qvr_feat_detected});
    }
    {  // Highest leaf 1: leaf 7 is not read.
        scripted_cpu c = make_cpu(cpu_kind::avx2);
        c.max_leaf = 1;
        rows.push_back({"highest leaf 1", c, qvr::qvr_feat_avx | qvr::qvr_feat_sse42,
                        qvr::qvr_feat_avx2 | qvr::qvr_feat_bmi});
    }

    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint64_t m = detect_on(r.cpu);
        EXPECT_NE(m, 0u);
        EXPECT_EQ(m & r.must_have, r.must_have) << std::hex << m;
        EXPECT_EQ(m & r.must_lack, 0u) << std::hex << m;
    }

    // Readers: a set counts only when complete; the detection runs once.
    scripted_cpu c = make_cpu(cpu_kind::avx2);
    detect_on(c);
    EXPECT_TRUE(qvr::qvr_feature_test(qvr::qvr_set_avx2_class));
    EXPECT_FALSE(qvr::qvr_feature_test(qvr::qvr_set_avx2_class | qvr::qvr_feat_avx512f));
    cpu.leaf1_ecx = 0;  // a changed processor is not looked at again
    EXPECT_TRUE(qvr::qvr_feature_test(qvr::qvr_feat_sse42));
    qvr::qvr_feature_mask_refresh();
    EXPECT_FALSE(qvr::qvr_feature_test(qvr::qvr_feat_sse42));
}

TEST_F(FeatureMaskTest, VendorStrings) {
    struct row {
        const char* vendor;
        int32_t genuine, second;
    };
    const row rows[] = {
        {"GenuineVorpa", 1, 0}, {"GenuineVorpA", 0, 0}, {"genuineVorpa", 0, 0}, {"GenuineVorp ", 0, 0},
        {"AuthenticAMD", 0, 1}, {"GenuineIntel", 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.vendor);
        use(make_cpu(cpu_kind::avx2, r.vendor));
        EXPECT_EQ(qvr::qvr_is_genuine_vendor(), r.genuine);
        EXPECT_EQ(qvr::qvr_is_second_vendor(), r.second);
        EXPECT_EQ(qvr::qvr_cpuid_vendor_is_maker(), r.genuine);
    }
    // The vendor answers are kept; the raw primitive asks every time.
    use(make_cpu(cpu_kind::avx2, "GenuineVorpa"));
    EXPECT_EQ(qvr::qvr_is_genuine_vendor(), 1);
    cpu.vendor = "GenuineIntel";
    EXPECT_EQ(qvr::qvr_is_genuine_vendor(), 1);
    EXPECT_EQ(qvr::qvr_cpuid_vendor_is_maker(), 0);
}

// The real processor: the mask agrees with the compiler's own detection.
TEST(FeatureMaskHost, MatchesThisMachine) {
    qvr::test_seams::reset_feature_state();
    __builtin_cpu_init();
    struct row {
        uint64_t bit;
        bool have;
    };
    const row rows[] = {
        {qvr::qvr_feat_sse2, static_cast<bool>(__builtin_cpu_supports("sse2"))},
        {qvr::qvr_feat_ssse3, static_cast<bool>(__builtin_cpu_supports("ssse3"))},
        {qvr::qvr_feat_sse41, static_cast<bool>(__builtin_cpu_supports("sse4.1"))},
        {qvr::qvr_feat_sse42, static_cast<bool>(__builtin_cpu_supports("sse4.2"))},
        {qvr::qvr_feat_popcnt, static_cast<bool>(__builtin_cpu_supports("popcnt"))},
        {qvr::qvr_feat_aes, static_cast<bool>(__builtin_cpu_supports("aes"))},
        {qvr::qvr_feat_pclmulqdq, static_cast<bool>(__builtin_cpu_supports("pclmul"))},
        {qvr::qvr_feat_avx, static_cast<bool>(__builtin_cpu_supports("avx"))},
        {qvr::qvr_feat_avx2, static_cast<bool>(__builtin_cpu_supports("avx2"))},
        {qvr::qvr_feat_fma, static_cast<bool>(__builtin_cpu_supports("fma"))},
        {qvr::qvr_feat_bmi, __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")},
        {qvr::qvr_feat_avx512f, static_cast<bool>(__builtin_cpu_supports("avx512f"))},
        {qvr::qvr_feat_avx512dq, static_cast<bool>(__builtin_cpu_supports("avx512dq"))},
        {qvr::qvr_feat_avx512cd, static_cast<bool>(__builtin_cpu_supports("avx512cd"))},
        {qvr::qvr_feat_avx512bw, static_cast<bool>(__builtin_cpu_supports("avx512bw"))},
        {qvr::qvr_feat_avx512vl, static_cast<bool>(__builtin_cpu_supports("avx512vl"))},
    };
    for (const row& r : rows) EXPECT_EQ(qvr::qvr_feature_test(r.bit), r.have) << std::hex << r.bit;
    EXPECT_NE(qvr_feature_mask.load() & qvr::qvr_feat_detected, 0u);
    EXPECT_EQ(qvr::qvr_cpuid_present(), 1);
    EXPECT_EQ(qvr::qvr_cpuid_has_sse2(), 1);
    EXPECT_EQ(qvr::qvr_cpuid_has_long_mode(), 1);
    EXPECT_EQ(qvr::qvr_cpuid_has_avx_os(), __builtin_cpu_supports("avx") ? 1 : 0);
}

TEST_F(FeatureMaskTest, Leaf2Decode) {
    const qvr::qvr_leaf2_pair table[] = {{0x2C, 32}, {0x7D, 2048}, {0x49, 4096}, {0x1FF, 99}, {0x01, 7}, {0, 0}};
    struct row {
        const char* name;
        cpuid_regs leaf2;
        int64_t want;
    };
    const row rows[] = {
        {"EAX byte", {0x00007D01u, 0, 0, 0}, 2048},
        {"table order wins", {0x7D000001u, 0, 0, 0x0000002Cu}, 32},
        {"key low byte", {0x00000001u, 0, 0x00FF0000u, 0}, 99},
        {"register marked empty", {0x00000001u, 0x8000002Cu, 0, 0}, -1},
        {"AL is not read as a descriptor", {0x00000001u, 0, 0, 0}, -1},
        {"two rounds", {0x00000002u, 0x2C, 0, 0}, -1},
        {"no match", {0x00000001u, 0x00112233u, 0, 0}, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scripted_cpu c = make_cpu(cpu_kind::sse2);
        c.leaf2 = r.leaf2;
        use(c);
        EXPECT_EQ(qvr::qvr_cpuid_leaf2_decode(table), r.want);
    }
}

TEST_F(FeatureMaskTest, DescriptionAndSmallQueries) {
    scripted_cpu c = make_cpu(cpu_kind::avx);
    c.family = 6;
    c.model = 0x55;
    c.stepping = 4;
    c.leaf1_ebx = 8u << 16;
    c.leaf1_edx |= 1u << 28;
    c.leaf2 = {0x665B5001u, 0, 0, 0x007C6A00u};
    c.leaf4 = {{(5u << 26) | 0x21u, 0, 0, 0}};
    c.ext1_edx = 1u << 29;
    use(c);
    qvr::qvr_cpu_description d{};
    qvr::qvr_cpuid_describe(&d);
    EXPECT_EQ(d.family, 6);
    EXPECT_EQ(d.model, 5);
    EXPECT_EQ(d.extended_model, 5);
    EXPECT_EQ(d.stepping, 4);
    EXPECT_EQ(d.extended_family, 0);
    EXPECT_EQ(d.leaf2_eax, 0x665B5001);
    EXPECT_EQ(d.leaf2_edx, 0x007C6A00);
    EXPECT_EQ(d.htt, 1);
    EXPECT_EQ(d.long_mode, 1);
    EXPECT_EQ(d.cores_per_package, 6);
    EXPECT_EQ(d.sse42, 1);
    EXPECT_EQ(d.avx, 1);
    EXPECT_EQ(d.osxsave, 1);
    EXPECT_EQ(d.movbe, 0);
    EXPECT_EQ(qvr::qvr_cpuid_has_avx_os(), 1);
    EXPECT_EQ(qvr::qvr_cpuid_max_leaf(), 7);

    // One logical processor per package: no HTT; no leaf 4: one core; no
    // extended leaf 0x80000001: no long mode; XCR0 without AVX state.
    c.leaf1_ebx = 1u << 16;
    c.max_leaf = 3;
    c.max_ext_leaf = 0x80000000u;
    c.xcr0 = 0x3;
    use(c);
    EXPECT_EQ(qvr::qvr_cpuid_has_htt(), 0);
    EXPECT_EQ(qvr::qvr_cpuid_cores_per_package(), 1);
    EXPECT_EQ(qvr::qvr_cpuid_has_long_mode(), 0);
    EXPECT_EQ(qvr::qvr_cpuid_has_avx_os(), 0);
    uint32_t regs[4];
    qvr::qvr_cpuid(regs, 1, 0);
    EXPECT_EQ(regs[2], c.leaf1_ecx);
}

TEST(FloatingPointControl, MxcsrAndX87) {
    const int64_t saved_csr = qvr::qvr_mxcsr_get();
    const int64_t saved_cw = qvr::qvr_x87_get_control();

    EXPECT_EQ(qvr::qvr_mxcsr_reset(), saved_csr);
    EXPECT_EQ(qvr::qvr_mxcsr_get() & 0xFFFF, 0x1F80);
    EXPECT_EQ(qvr::qvr_mxcsr_set(0x6000, 0x6000), 0x1F80);  // toward zero
    EXPECT_EQ(qvr::qvr_mxcsr_get() & 0xFFFF, 0x7F80);
    qvr::qvr_mxcsr_set_rounding(0x2000);  // down
    EXPECT_EQ(qvr::qvr_mxcsr_get() & 0x6000, 0x2000);
    volatile float one = 1.0f, three = 3.0f;
    const float nearest = 1.0f / 3.0f;  // folded at compile time, to nearest (upward here)
    EXPECT_EQ(one / three, std::nextafter(nearest, 0.0f));
    qvr::qvr_mxcsr_set_rounding(0x4000);  // up
    EXPECT_EQ(one / three, nearest);
    qvr::qvr_mxcsr_load(static_cast<uint32_t>(saved_csr));

    // Portable view of the x87 control word: precision 53 bits, rounding up.
    const int64_t merged = qvr::qvr_fp_control(qvr::qvr_fp_precision_53 | 0x200,
                                               qvr::qvr_fp_precision_mask | qvr::qvr_fp_round_mask);
    EXPECT_EQ(merged & (qvr::qvr_fp_precision_mask | qvr::qvr_fp_round_mask), qvr::qvr_fp_precision_53 | 0x200);
    EXPECT_EQ((qvr::qvr_x87_get_control() >> 8) & 0xF, 0xA);  // PC 2, RC 2
    EXPECT_EQ(qvr::qvr_fp_control(0, 0), merged);
    qvr::qvr_x87_update_control(0x0300, 0x0300);  // back to 64-bit precision
    EXPECT_EQ(qvr::qvr_fp_control(0, 0) & qvr::qvr_fp_precision_mask, qvr::qvr_fp_precision_64);
    EXPECT_EQ(qvr::qvr_x87_set_control(static_cast<uint32_t>(saved_cw), 0xFFFF) & 0x0300, 0x0300);
    EXPECT_EQ(qvr::qvr_x87_get_control(), saved_cw);

    // Conversions both ways for each field value.
    for (uint32_t x87 : {0x037Fu, 0x027Fu, 0x007Fu, 0x0F40u, 0x1372u, 0x0B61u}) {
        const uint32_t p = qvr::qvr_fp_control_from_x87(x87);
        EXPECT_EQ(qvr::qvr_fp_control_to_x87(p), x87 & 0x1F3F) << std::hex << x87;
    }
    EXPECT_EQ(qvr::qvr_fp_control_from_x87(0x037F),
              qvr::qvr_fp_invalid | qvr::qvr_fp_denormal | qvr::qvr_fp_zerodivide | qvr::qvr_fp_overflow |
                  qvr::qvr_fp_underflow | qvr::qvr_fp_inexact | qvr::qvr_fp_precision_64);
    EXPECT_EQ(qvr::qvr_fp_control_from_x87(0x0040) & qvr::qvr_fp_precision_mask, qvr::qvr_fp_precision_24);

    // x87 status flags: a division by zero in the x87 unit, then cleared.
    qvr::qvr_x87_clear_status();
    volatile long double z = 0.0L, n = 1.0L;
    volatile long double q = n / z;
    (void)q;
    EXPECT_NE(qvr::qvr_fp_status() & qvr::qvr_fp_zerodivide, 0);
    EXPECT_NE(qvr::qvr_fp_clear_status() & qvr::qvr_fp_zerodivide, 0);
    EXPECT_EQ(qvr::qvr_x87_get_status() & 0x3F, 0);
}

TEST(FloatingPointControl, SmallHelpers) {
    EXPECT_EQ(qvr::qvr_has_daz(), 1);  // every x86-64 processor since the first supports it
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double x;
        int64_t nan, finite;
    };
    const row rows[] = {{0.0, 0, 1},  {-1.5, 0, 1}, {std::numeric_limits<double>::denorm_min(), 0, 1},
                        {inf, 0, 0},  {-inf, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1, 0},
                        {-std::numeric_limits<double>::signaling_NaN(), 1, 0}};
    for (const row& r : rows) {
        EXPECT_EQ(qvr::qvr_is_nan(r.x), r.nan) << r.x;
        EXPECT_EQ(qvr::qvr_is_finite(r.x), r.finite) << r.x;
    }
}

}  // namespace
