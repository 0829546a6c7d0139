// Tuning queries: vendor, SSE4.1 use, second-vendor tests, variant code and
// cache sizes, each under the reproducibility branch.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "dispatch/cbwr.h"
#include "dispatch/cpu_queries.h"
#include "dispatch/cpu_type.h"
#include "dispatch_fixture.h"

namespace {

using namespace qvr_test;
using K = cpu_kind;
const char* const maker = "GenuineVorpa";
const char* const other = "AuthenticAMD";

class TuningQueryTest : public DispatchStateTest {};

std::optional<std::string> branch_env(const char* b) { return b ? std::optional<std::string>(b) : std::nullopt; }

TEST_F(TuningQueryTest, BranchDependentAnswers) {
    struct row {
        K kind;
        const char* vendor;
        const char* cbwr;  // null: unset
        int32_t genuine_cnr, sse41_allowed, variant, avx512m_e1;
    };
    const row rows[] = {
        {K::server, maker, nullptr, 1, 1, 0, 0},
        {K::server, maker, "COMPATIBLE", 0, 0, 0, 0},
        {K::server, maker, "AVX2", 1, 1, 0, 0},
        {K::server, maker, "AUTO", 1, 1, 0, 0},
        {K::server, maker, "SSE4_2", 1, 1, 64, 0},
        {K::server, maker, "SSSE3", 1, 0, 32, 0},
        {K::server, maker, "SSE4_1", 1, 1, 33, 0},
        {K::server, maker, "AVX", 1, 1, 128, 0},
        {K::sse42, maker, nullptr, 1, 1, 66, 0},  // AES and OFF
        {K::sse42, maker, "AUTO", 1, 1, 64, 0},
        {K::avx, maker, nullptr, 1, 1, 128, 0},
        {K::ssse3, maker, nullptr, 1, 0, 32, 0},
        {K::ssse3_sse41, maker, nullptr, 1, 1, 33, 0},
        {K::avx2, maker, "AVX2", 1, 1, 0, 0},
        {K::sse42, other, nullptr, 0, 1, 0, 0},
        {K::sse42, other, "COMPATIBLE", 0, 0, 0, 0},
        {K::manycore_e1, maker, nullptr, 1, 1, 0, 1},
        {K::manycore_e1, maker, "AUTO", 1, 1, 0, 1},
        {K::manycore_e1, maker, "AVX512_HMZ_E1", 1, 1, 0, 1},
        {K::manycore_e1, maker, "AVX512_HMZ", 1, 1, 0, 0},
        {K::manycore, maker, nullptr, 1, 1, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(r.kind) << " " << r.vendor << " "
                                          << (r.cbwr ? r.cbwr : "-"));
        use(make_cpu(r.kind, r.vendor), {branch_env(r.cbwr), {}, {}});
        EXPECT_EQ(qvr::qvr_is_genuine_vendor_cnr(), r.genuine_cnr);
        EXPECT_EQ(qvr::qvr_sse41_allowed(), r.sse41_allowed);
        EXPECT_EQ(qvr::qvr_cpu_variant_code(), r.variant);
        EXPECT_EQ(qvr::qvr_is_avx512m_e1(), r.avx512m_e1);
    }
}

TEST_F(TuningQueryTest, SecondVendor) {
    struct row {
        const char* vendor;
        uint32_t family;
        bool avx, fma4;
        const char* cbwr;
        int32_t family10h, fma4_answer;
    };
    const row rows[] = {
        {other, 0x10, false, false, nullptr, 1, 0},  {other, 0x10, false, false, "AUTO", 1, 0},
        {other, 0x10, false, false, "COMPATIBLE", 0, 0}, {other, 0x15, true, true, nullptr, 0, 1},
        {other, 0x15, true, true, "COMPATIBLE", 0, 0},   {other, 0x15, false, true, nullptr, 0, 0},
        {other, 0x15, true, false, nullptr, 0, 0},       {maker, 0x10, true, true, nullptr, 0, 0},
        {"GenuineIntel", 0x10, true, true, nullptr, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.vendor << " family " << r.family << " avx " << r.avx << " fma4 "
                                          << r.fma4 << " " << (r.cbwr ? r.cbwr : "-"));
        scripted_cpu c = make_cpu(r.avx ? K::avx : K::sse42, r.vendor);
        c.family = r.family;
        if (r.fma4) c.ext1_ecx |= cpu_bits::ext_fma4;
        use(c, {branch_env(r.cbwr), {}, {}});
        EXPECT_EQ(qvr::qvr_other_vendor_family10h(), r.family10h);
        EXPECT_EQ(qvr::qvr_other_vendor_fma4(), r.fma4_answer);
    }
}

// One data, one instruction, one second-level and one third-level cache.
std::vector<cpuid_regs> four_caches() {
    auto entry = [](uint32_t type, uint32_t level, uint32_t ways, uint32_t line, uint32_t sets) -> cpuid_regs {
        return {type | (level << 5), ((ways - 1) << 22) | (line - 1), sets - 1, 0};
    };
    return {entry(1, 1, 12, 64, 64), entry(2, 1, 8, 64, 64), entry(3, 2, 16, 64, 2048), entry(3, 3, 16, 64, 32768)};
}

TEST_F(TuningQueryTest, CacheSizes) {
    struct row {
        const char* name;
        K kind;
        const char* vendor;
        uint32_t max_leaf;
        std::vector<cpuid_regs> leaf4;
        const char* cbwr;
        std::array<int64_t, 5> want;
    };
    std::vector<cpuid_regs> five = four_caches();
    five.push_back(five[3]);
    five.push_back(five[3]);
    std::vector<cpuid_regs> partitions = {{1 | (1 << 5), (7u << 22) | (1u << 12) | 63u, 63, 0}};
    std::vector<cpuid_regs> endless(200, four_caches()[1]);  // instruction caches only
    const std::vector<row> rows = {
        {"leaf 4 walk", K::avx2, maker, 7, four_caches(), nullptr, {3, 49152, 2097152, 33554432, 0}},
        {"at most four levels", K::avx2, maker, 7, five, nullptr, {4, 49152, 2097152, 33554432, 33554432}},
        {"partitions count", K::avx2, maker, 7, partitions, nullptr, {1, 65536, 0, 0, 0}},
        {"no leaf 4", K::avx2, maker, 3, four_caches(), nullptr, {0, 0, 0, 0, 0}},
        {"instruction caches only", K::avx2, maker, 7, endless, nullptr, {0, 0, 0, 0, 0}},
        {"branch AVX2", K::server, maker, 7, four_caches(), "AVX2", {3, 32768, 262144, 4194304, 0}},
        {"branch SSE4_2", K::server, maker, 7, four_caches(), "SSE4_2", {3, 32768, 262144, 4194304, 0}},
        {"branch SSSE3", K::server, maker, 7, four_caches(), "SSSE3", {2, 32768, 262144, 0, 0}},
        {"branch COMPATIBLE", K::server, maker, 7, four_caches(), "COMPATIBLE", {2, 32768, 262144, 0, 0}},
        {"AUTO on the AVX2 path", K::avx2, maker, 7, four_caches(), "AUTO", {3, 32768, 262144, 4194304, 0}},
        {"AUTO on the SSSE3 path", K::ssse3, maker, 7, four_caches(), "AUTO", {2, 32768, 262144, 0, 0}},
        {"AUTO on another vendor", K::server, other, 7, four_caches(), "AUTO", {2, 32768, 262144, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scripted_cpu c = make_cpu(r.kind, r.vendor);
        c.max_leaf = r.max_leaf;
        c.leaf4 = r.leaf4;
        use(c, {branch_env(r.cbwr), {}, {}});
        int64_t out[5] = {-7, -7, -7, -7, -7};
        qvr::qvr_cache_sizes(out);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], r.want[i]) << "word " << i;
        const int64_t count = r.want[0];
        EXPECT_EQ(qvr::qvr_cache_size(0), count ? r.want[count] : 0);
        for (int64_t level = 1; level <= count; ++level) EXPECT_EQ(qvr::qvr_cache_size(level), r.want[level]);
        EXPECT_EQ(qvr::qvr_cache_size(count + 1), -1);
        EXPECT_EQ(qvr::qvr_cache_size(-1), -1);
        EXPECT_EQ(qvr::qvr_cache_size(INT64_MAX), -1);
    }

    // Filled once: a later change of the processor is not seen.
    use([] {
        scripted_cpu c = make_cpu(K::avx2);
        c.leaf4 = four_caches();
        return c;
    }());
    EXPECT_EQ(qvr::qvr_cache_size(2), 2097152);
    cpu.leaf4.clear();
    EXPECT_EQ(qvr::qvr_cache_size(2), 2097152);
}

}  // namespace
