// Aligned blocks, their headers, the raw allocator and the settings of the
// memory manager.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "common/child_process.h"
#include "service/memory.h"
#include "service/test_seams.h"

namespace {

using qvr::qvr_block_header;
using qvr::qvr_raw_header;

TEST(Memory, AlignmentAndHeader) {
    struct Case {
        uint64_t size;
        int32_t alignment;
        uint64_t used;
    };
    const Case cases[] = {{100, 0, 64},     {100, 48, 64},     {100, 96, 64},  {100, 64, 64},
                          {100, 128, 128},  {100, 4096, 4096}, {100, -128, 64}, {1, 32, 64},
                          {1000, 64, 64},   {3, 1 << 20, 1 << 20}};
    for (const Case& c : cases) {
        auto* p = static_cast<unsigned char*>(qvr::qvr_malloc(c.size, c.alignment));
        ASSERT_NE(p, nullptr) << c.size << "/" << c.alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.used, 0u) << c.alignment;
        const qvr_block_header* h = reinterpret_cast<const qvr_block_header*>(p) - 1;
        EXPECT_EQ(h->alignment, static_cast<int32_t>(c.used));
        EXPECT_EQ(h->total, c.size + c.used + 24);
        EXPECT_EQ(h->registered, 0);
        // The header lies inside the raw block and the block ends inside it.
        auto* raw = static_cast<unsigned char*>(h->raw);
        EXPECT_GE(p - 25, raw);
        EXPECT_LE(p + c.size, raw + h->total);
        std::memset(p, 0x5A, c.size);
        qvr::qvr_free(p);
    }
}

TEST(Memory, RefusedSizes) {
    EXPECT_EQ(qvr::qvr_malloc(0, 64), nullptr);
    // Totals that wrap around 64 bits, and one that only wraps once the raw
    // allocator adds its own header: none may return a short block.
    for (uint64_t size : {~uint64_t{0} - 63, ~uint64_t{0}, ~uint64_t{0} - 87, ~uint64_t{0} - 100})
        EXPECT_EQ(qvr::qvr_malloc(size, 64), nullptr) << size;
    EXPECT_EQ(qvr::qvr_malloc(~uint64_t{0} - 4000, 4096), nullptr);  // wraps only with the larger alignment
    EXPECT_EQ(qvr::qvr_raw_malloc_default(SIZE_MAX - 10), nullptr);
    EXPECT_EQ(qvr::qvr_raw_malloc_default(SIZE_MAX - 31), nullptr);

    EXPECT_EQ(qvr::qvr_calloc(uint64_t{1} << 33, uint64_t{1} << 31, 64), nullptr);  // product overflows
    EXPECT_EQ(qvr::qvr_calloc(0, 10, 64), nullptr);
    qvr::qvr_free(nullptr);
}

TEST(Memory, CallocZeroFills) {
    auto* p = static_cast<unsigned char*>(qvr::qvr_calloc(300, 7, 128));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    for (int i = 0; i < 2100; ++i) ASSERT_EQ(p[i], 0) << i;
    qvr::qvr_free(p);
}

// The work-memory failure controls reach the zeroed allocations too: the k-th
// request fails whether it is a work buffer or a zeroed array, and the
// observer sees the product size.
TEST(Memory, CallocFollowsTheWorkBufferControls) {
    static uint64_t seen_size = 0;
    static bool seen_served = true;
    qvr::test_seams::set_work_buffer_observer([](uint64_t size, int32_t, bool served) {
        seen_size = size;
        seen_served = served;
    });
    qvr::test_seams::fail_work_buffer_request(2);
    void* first = qvr::qvr_calloc(10, 8, 64);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(seen_size, 80u);
    EXPECT_TRUE(seen_served);
    EXPECT_EQ(qvr::qvr_calloc(3, 5, 64), nullptr);
    EXPECT_EQ(seen_size, 15u);
    EXPECT_FALSE(seen_served);
    qvr::test_seams::fail_work_buffer_request(0);
    qvr::test_seams::set_work_buffer_failure(true);
    EXPECT_EQ(qvr::qvr_calloc(1, 1, 64), nullptr);
    qvr::test_seams::set_work_buffer_failure(false);
    qvr::test_seams::set_work_buffer_observer(nullptr);
    void* again = qvr::qvr_calloc(3, 5, 64);
    EXPECT_NE(again, nullptr);
    qvr::qvr_free(first);
    qvr::qvr_free(again);
}

TEST(Memory, DefaultRawAllocator) {
    auto* p = static_cast<unsigned char*>(qvr::qvr_raw_malloc_default(1000));
    ASSERT_NE(p, nullptr);
    const qvr_raw_header* h = reinterpret_cast<const qvr_raw_header*>(p) - 1;
    EXPECT_EQ(h->base, h);
    EXPECT_EQ(h->total, 1032u);
    EXPECT_EQ(h->page_size, 4096u);
    EXPECT_EQ(h->high_bandwidth, 0);
    for (int i = 0; i < 1000; ++i) p[i] = static_cast<unsigned char>(i);

    // Growing copies the old contents; shrinking copies what fits.
    auto* q = static_cast<unsigned char*>(qvr::qvr_raw_realloc_default(p, 3000));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i));
    auto* r = static_cast<unsigned char*>(qvr::qvr_raw_realloc_default(q, 10));
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(r[i], static_cast<unsigned char>(i));
    EXPECT_EQ((reinterpret_cast<const qvr_raw_header*>(r) - 1)->total, 42u);
    // An impossible size keeps the old block.
    EXPECT_EQ(qvr::qvr_raw_realloc_default(r, SIZE_MAX - 3), nullptr);
    EXPECT_EQ(r[9], 9);
    EXPECT_EQ(qvr::qvr_raw_realloc_default(r, 0), nullptr);  // releases

    void* fresh = qvr::qvr_raw_realloc_default(nullptr, 64);
    ASSERT_NE(fresh, nullptr);
    qvr::qvr_raw_free_default(fresh);
    qvr::qvr_raw_free_default(nullptr);
}

// The settings are read once per process: each case runs in a child.
TEST(Memory, FastMmSetting) {
    struct Case {
        const char* value;
        const char* expect;
    };
    const std::string len31(31, '7'), len32(32, '7');
    const Case cases[] = {{nullptr, "disabled=0"}, {"", "disabled=0"},          {"0", "disabled=1"},
                          {"1", "disabled=1"},     {len31.c_str(), "disabled=1"}, {len32.c_str(), "disabled=0"}};
    for (const Case& c : cases) {
        std::vector<qvr_test::env_var> env;
        if (c.value) env.push_back({"QVR_DISABLE_FAST_MM", std::string(c.value)});
        auto r = qvr_test::run_probe("memory", {"settings"}, env);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << (c.value ? c.value : "(unset)") << ": " << r.out;
    }
}

// High-bandwidth memory on a scripted many-core processor with a scripted
// library: the budget decides which blocks it serves.
TEST(Memory, HighBandwidthBudget) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<qvr_test::env_var> env;
        const char* expect;
    };
    const Case cases[] = {
        {"unlimited", {"hbw", "manycore", "1001000", "a:1000", "a:5000000"}, {}, "loads=1 a0=hbw2m a1=hbw2m "},
        {"negative is unlimited",
         {"hbw", "manycore", "1001000", "a:1000"},
         {{"QVR_FAST_MEMORY_LIMIT", "-5"}},
         "loads=1 a0=hbw2m "},
        {"zero allows none",
         {"hbw", "manycore", "1001000", "a:1000", "a:20"},
         {{"QVR_FAST_MEMORY_LIMIT", "0"}},
         "loads=1 a0=plain a1=plain "},
        {"text reads as zero", {"hbw", "manycore", "1001000", "a:1000"}, {{"QVR_FAST_MEMORY_LIMIT", "abc"}},
         "loads=1 a0=plain "},
        // 1 MB budget: a total of 600032 fits, a second one no longer does;
        // after the first is freed it does again. A total equal to what is
        // left (448544) is refused, a smaller one taken.
        {"limited",
         {"hbw", "manycore", "1001000", "a:600000", "a:600000", "f:0", "a:600000", "a:448512", "a:10"},
         {{"QVR_FAST_MEMORY_LIMIT", "1"}},
         "loads=1 a0=hbw2m a1=plain f0 a2=hbw2m a3=plain a4=hbw2m "},
        {"2 MB pages refused", {"hbw", "manycore", "1001000", "fail2m", "a:100"}, {}, "loads=1 a0=hbw4k "},
        {"all pages refused", {"hbw", "manycore", "1001000", "failall", "a:100"}, {}, "loads=1 a0=plain "},
        {"too old", {"hbw", "manycore", "1000999", "a:100"}, {}, "loads=1 a0=plain "},
        {"no many-core set", {"hbw", "server", "1001000", "a:100"}, {}, "loads=0 a0=plain "},
    };
    for (const Case& c : cases) {
        auto r = qvr_test::run_probe("memory", c.args, c.env);
        EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.find("Minimal supported"), std::string::npos) << c.name;
    }
    // The too-old library is reported only with the verbose flag on.
    auto r = qvr_test::run_probe("memory", {"hbw", "manycore", "1000999", "a:100"}, {{"QVR_VERBOSE", "1"}});
    EXPECT_NE(r.out.find("Minimal supported version of the bravtok library is 1.1.0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a0=plain"), std::string::npos) << r.out;
}

}  // namespace
