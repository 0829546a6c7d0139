// Reproducibility branch and code-path index on scripted processors.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "dispatch/cbwr.h"
#include "dispatch/cpu_features.h"
#include "dispatch/cpu_type.h"
#include "dispatch_fixture.h"

namespace {

using namespace qvr_test;
using K = cpu_kind;
const char* const other = "AuthenticAMD";

class CodePathTest : public DispatchStateTest {};

TEST_F(CodePathTest, SelectionTable) {
    struct row {
        K kind;
        const char* vendor;
        dispatch_env env;
        int32_t branch, index;
    };
    const std::string long_value(128, 'A');
    const std::string almost_long(127, 'A');
    const char* const maker = "GenuineVorpa";
    const std::vector<row> rows = {
        // Detection alone.
        {K::server, maker, {}, 1, 7},
        {K::manycore_e1, maker, {}, 1, 6},
        {K::manycore, maker, {}, 1, 5},
        {K::avx2, maker, {}, 1, 5},
        {K::avx, maker, {}, 1, 4},
        {K::sse42, maker, {}, 1, 3},
        {K::ssse3, maker, {}, 1, 2},
        {K::sse2, maker, {}, 1, 0},
        // Instruction limit: applied only when the processor has the level.
        {K::server, maker, {{}, "AVX2", {}}, 1, 5},
        {K::server, maker, {{}, "AVX", {}}, 1, 4},
        {K::server, maker, {{}, "SSE4_2", {}}, 1, 3},
        {K::server, maker, {{}, "AVX512_HMZ", {}}, 1, 7},
        {K::manycore_e1, maker, {{}, "AVX512_HMZ", {}}, 1, 5},
        {K::manycore_e1, maker, {{}, "AVX512", {}}, 1, 6},
        {K::manycore_e1, maker, {{}, "AVX512_HMZ_E1", {}}, 1, 6},
        {K::avx2, maker, {{}, "AVX512", {}}, 1, 5},
        {K::server, maker, {{}, "avx2", {}}, 1, 7},
        {K::server, maker, {{}, "AVX2 ", {}}, 1, 7},
        {K::server, maker, {{}, "SSE4_2_AND_MORE_THAN_30_CHARACTERS", {}}, 1, 7},
        // Another vendor: always the baseline, only AUTO and COMPATIBLE kept.
        {K::server, other, {}, 1, 0},
        {K::server, other, {{}, "AVX2", {}}, 1, 0},
        {K::server, other, {"AVX2", {}, {}}, 2, 0},
        {K::server, other, {"SSE2", {}, {}}, 2, 0},
        {K::server, other, {"COMPATIBLE", {}, {}}, 3, 0},
        // Named branches on the maker's processors.
        {K::server, maker, {"AVX2", {}, {}}, 10, 5},
        {K::server, maker, {"BRANCH=AVX2", {}, {}}, 10, 5},
        {K::server, maker, {"SSE4_2", {}, {}}, 8, 3},
        {K::server, maker, {"SSE4_1", {}, {}}, 7, 2},
        {K::server, maker, {"SSSE3", {}, {}}, 6, 2},
        {K::server, maker, {"SSE3", {}, {}}, 4, 0},
        {K::server, maker, {"SSE2", {}, {}}, 4, 0},
        {K::server, maker, {"COMPATIBLE", {}, {}}, 3, 0},
        {K::server, maker, {"AUTO", {}, {}}, 2, 7},
        {K::server, maker, {"AVX", {}, {}}, 9, 4},
        {K::server, maker, {"AVX512", {}, {}}, 12, 7},
        {K::server, maker, {"AVX512_HMZ", {}, {}}, 2, 7},     // excluded pair
        {K::server, maker, {"AVX512_HMZ_E1", {}, {}}, 2, 7},  // above the processor
        {K::manycore_e1, maker, {"AVX512", {}, {}}, 2, 6},    // excluded pair
        {K::manycore_e1, maker, {"AVX512_HMZ", {}, {}}, 11, 5},
        {K::manycore_e1, maker, {"AVX512_HMZ_E1", {}, {}}, 13, 6},
        {K::manycore, maker, {"AVX512", {}, {}}, 2, 5},
        {K::avx2, maker, {"AVX512", {}, {}}, 2, 5},
        {K::avx2, maker, {"AVX", {}, {}}, 9, 4},
        {K::ssse3, maker, {"SSE4_1", {}, {}}, 2, 2},
        {K::ssse3_sse41, maker, {"SSE4_1", {}, {}}, 7, 2},
        // Unusable text: AUTO; unset, empty or too long: OFF.
        {K::server, maker, {"branch=AVX2", {}, {}}, 2, 7},
        {K::server, maker, {"avx2", {}, {}}, 2, 7},
        {K::server, maker, {"AVX2 ", {}, {}}, 2, 7},
        {K::server, maker, {"AVX2X", {}, {}}, 2, 7},
        {K::server, maker, {"BRANCH=", {}, {}}, 2, 7},
        {K::server, maker, {almost_long, {}, {}}, 2, 7},
        {K::server, maker, {long_value, {}, {}}, 1, 7},
        {K::server, maker, {"", {}, {}}, 1, 7},
        // Branch and limit together: the branch is checked against the
        // limited processor.
        {K::server, maker, {"AVX2", "AVX512", {}}, 10, 5},
        {K::server, maker, {"AVX512", "AVX2", {}}, 2, 5},
        {K::server, maker, {"AVX2", "AVX", {}}, 2, 4},
        {K::server, maker, {"SSE4_2", "AVX", {}}, 8, 3},
        // Debug override: any type 0..8 without a feature check.
        {K::sse2, maker, {{}, {}, "8"}, 1, 6},
        {K::server, maker, {{}, {}, "0x7"}, 1, 7},
        {K::server, maker, {{}, {}, "5"}, 1, 5},
        {K::server, maker, {{}, {}, "6"}, 1, 5},
        {K::server, maker, {{}, {}, "010"}, 1, 6},
        {K::server, maker, {{}, {}, "3 and more"}, 1, 3},
        {K::server, maker, {{}, {}, "1"}, 1, 1},
        {K::server, maker, {{}, {}, "abc"}, 1, 7},
        {K::server, other, {{}, {}, "7"}, 1, 7},
        {K::server, maker, {{}, "AVX2", "7"}, 1, 7},             // no limit under the override
        {K::server, maker, {"AVX2", {}, "0"}, 2, 0},            // checked against the debug type
        {K::sse2, maker, {"AVX512", {}, "7"}, 12, 7},
        {K::server, other, {"AVX512", {}, "7"}, 2, 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(r.kind) << " " << r.vendor << " CBWR="
                                          << r.env.cbwr.value_or("-") << " LIMIT=" << r.env.enable.value_or("-")
                                          << " DEBUG=" << r.env.debug.value_or("-"));
        use(make_cpu(r.kind, r.vendor), r.env);
        EXPECT_EQ(qvr::qvr_cpu_type_internal(0), -1);
        EXPECT_EQ(qvr::qvr_cpu_type(), r.index);
        EXPECT_EQ(qvr::qvr_cpu_type_internal(0), r.index);
        EXPECT_EQ(qvr::qvr_cbwr_query(1), r.branch);
    }
}

// The decided index does not follow later changes of the processor or the
// environment.
TEST_F(CodePathTest, DecidedOnce) {
    use(make_cpu(K::server));
    EXPECT_EQ(qvr::qvr_cpu_type(), 7);
    cpu = make_cpu(K::sse2);
    qvr::qvr_feature_mask_refresh();
    scoped_env e("QVR_DEBUG_CPU_TYPE", "4");
    EXPECT_EQ(qvr::qvr_cpu_type(), 7);
    EXPECT_EQ(qvr::qvr_cpu_type_internal(1), 0);  // no caching, but the debug cell was read before
}

TEST_F(CodePathTest, InternalTypeAndAllowFlags) {
    struct row {
        K kind;
        const char* limit;
        int32_t type, sse42, avx, avx2, server, manycore, applied;
    };
    const row rows[] = {
        {K::server, nullptr, 7, 1, 1, 1, 1, 1, 0},
        {K::server, "AVX2", 5, 1, 1, 1, 0, 0, 1},
        {K::server, "SSE4_2", 3, 1, 0, 0, 0, 0, 1},
        {K::server, "AVX512_HMZ", 7, 1, 1, 1, 1, 1, 0},
        {K::manycore_e1, nullptr, 8, 1, 1, 1, 1, 1, 0},
        {K::manycore_e1, "AVX512_HMZ", 6, 1, 1, 1, 0, 1, 1},
        {K::manycore_e1, "AVX512_HMZ_E1", 8, 1, 1, 1, 0, 1, 1},
        {K::manycore, "AVX512_HMZ_E1", 6, 1, 1, 1, 1, 1, 0},
        {K::sse42, "AVX", 3, 1, 1, 1, 1, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(r.kind) << " " << (r.limit ? r.limit : "-"));
        use(make_cpu(r.kind), {{}, r.limit ? std::optional<std::string>(r.limit) : std::nullopt, {}});
        EXPECT_EQ(qvr::qvr_isa_allowed_avx512(), r.server);
        EXPECT_EQ(qvr::qvr_isa_allowed_sse42(), r.sse42);
        EXPECT_EQ(qvr::qvr_isa_allowed_avx(), r.avx);
        EXPECT_EQ(qvr::qvr_isa_allowed_avx2(), r.avx2);
        EXPECT_EQ(qvr::qvr_isa_allowed_avx512m(), r.manycore);
        EXPECT_EQ(qvr::qvr_cpu_type_internal(1), r.type);
        EXPECT_EQ(qvr::qvr_cpu_type_internal(0), -1);  // asking the type decides nothing
        // Applying the same level again answers whether the processor has it.
        EXPECT_EQ(qvr::qvr_set_instruction_level(qvr::qvr_isa_level.load()), r.applied);
    }
    // Levels outside 0..5, another vendor and the debug override apply nothing.
    use(make_cpu(K::server));
    EXPECT_EQ(qvr::qvr_set_instruction_level(6), 0);
    EXPECT_EQ(qvr::qvr_set_instruction_level(-1), 0);
    EXPECT_EQ(qvr::qvr_isa_allowed_avx512(), 1);
    use(make_cpu(K::server, other));
    EXPECT_EQ(qvr::qvr_set_instruction_level(2), 0);
    use(make_cpu(K::server), {{}, {}, "7"});
    EXPECT_EQ(qvr::qvr_set_instruction_level(2), 0);
    EXPECT_EQ(qvr::qvr_isa_allowed_avx512(), 1);
}

TEST_F(CodePathTest, SetBranch) {
    struct step {
        int32_t mode, status;
    };
    struct row {
        const char* name;
        K kind;
        const char* vendor;
        dispatch_env env;
        bool decide_first;
        std::vector<step> steps;
        int32_t branch;
    };
    const char* const maker = "GenuineVorpa";
    const std::vector<row> rows = {
        {"after the decision, OFF", K::server, maker, {}, true, {{10, -8}, {1, 0}, {0, 0}}, 1},
        {"after the decision, AVX2", K::server, maker, {"AVX2", {}, {}}, true, {{10, 0}, {9, -8}, {1, -8}}, 10},
        {"invalid modes", K::server, maker, {}, false, {{0x41, -4}, {14, -4}, {-1, -4}, {5, 0}}, 5},
        {"set before the environment", K::server, maker, {}, false, {{5, 0}, {6, -8}, {5, 0}, {1, -8}}, 5},
        {"environment never read", K::server, maker, {"COMPATIBLE", {}, {}}, false, {{10, 0}}, 10},
        {"low six bits", K::server, maker, {}, false, {{0x4A, 0}}, 10},
        {"AUTO closes it", K::server, maker, {}, false, {{2, 0}, {2, 0}, {3, -8}}, 2},
        {"OFF keeps it open", K::server, maker, {}, false, {{1, 0}, {10, 0}, {9, 0}}, 9},
        {"other vendor", K::server, other, {}, false, {{4, -3}, {13, -3}, {0x43, 0}}, 3},
        {"server excludes many-core", K::server, maker, {}, false, {{11, -3}, {13, -3}, {12, 0}}, 12},
        {"many-core excludes server", K::manycore_e1, maker, {}, false, {{12, -3}, {13, 0}}, 13},
        {"above the processor", K::avx2, maker, {}, false, {{12, -3}, {11, -3}, {10, 0}}, 10},
        {"limit lowers the highest", K::server, maker, {{}, "AVX2", {}}, false, {{12, -3}, {10, 0}}, 10},
        {"SSE4_1 needs the bit", K::ssse3, maker, {}, false, {{7, -3}, {6, 0}}, 6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        use(make_cpu(r.kind, r.vendor), r.env);
        if (r.decide_first) qvr::qvr_cpu_type();
        for (const step& s : r.steps) EXPECT_EQ(qvr::qvr_cbwr_set(s.mode), s.status) << "mode " << s.mode;
        EXPECT_EQ(qvr::qvr_cbwr_query(1), r.branch);
    }

    // A set branch decides the index; afterwards it is fixed.
    use(make_cpu(K::server));
    EXPECT_EQ(qvr::qvr_cbwr_query(-1), 0);
    EXPECT_EQ(qvr::qvr_cbwr_set(10), 0);
    EXPECT_EQ(qvr::qvr_cbwr_query(-1), 10);
    EXPECT_EQ(qvr::qvr_cpu_type(), 5);
    EXPECT_EQ(qvr::qvr_cbwr_set(8), -8);
    EXPECT_EQ(qvr::qvr_cbwr_query(1), 10);

    // Queries other than 1 and -1.
    for (int32_t which : {0, 2, -2, 5}) EXPECT_EQ(qvr::qvr_cbwr_query(which), -2);
    EXPECT_EQ(qvr::qvr_cbwr_query_twin(7), -2);
}

}  // namespace
