// Kernel information, strategy set-ups and GEMM kernel switches of the real
// GEMM on the avx512, avx512m and avx2 paths: what the init writes, what the
// check forces per kernel type and what it answers, the thresholds and the
// callback in every slot after the set-up, the stop routines of the
// operations that have no blocked driver yet, and the beta-zero choice and
// argument passing of the switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blas/level3/gemm_direct.h"
#include "blas/level3/gemm_setup.h"
#include "blas/level3/kernels/gemm_microkernel.h"
#include "blas/level3/l3_block.h"
#include "blas/level3/l3_types.h"
#include "blas/level3/l3_unbuilt.h"
#include "common/bits.h"
#include "common/members.h"
#include "dispatch/dispatch_fixture.h"
#include "blas/level3/trsm/dtrsm_rec.h"
#include "blas/level3/trsm/strsm_rec.h"
#include "dispatch/cpu_queries.h"

namespace {

using namespace qvr;

struct block3 {
    qvr_int mr, nr, ku;
};

template <class S> struct setup_member {
    using cb = l3_callbacks<S>;
    using micro_fn = void (*)(const qvr_int*, const qvr_int*, const qvr_int*, const S*, const S*, const S*, S*,
                              qvr_int);
    const char* name;
    const char* tag;
    void (*init)(l3_kernel_info*);
    l3_kernel_check_fn check;
    void (*setup)(const l3_operation<S>*, const l3_matrix_desc*, const l3_matrix_desc*, const l3_matrix_desc*,
                  const l3_kernel_info*, l3_strategy<S>*);
    block3 block, direct;
    qvr_int pad, min_m, min_n;
    bool asks_4fmaps;
    typename cb::scale_c_fn scale_c;
    typename cb::fallback_fn fallback;
    typename cb::pack_fn pack_a_n, pack_a_t;
    typename cb::pack_fn pack_b_n[2], pack_b_t[2];  // by use_4fmaps
    typename cb::block_driver_fn blocked, blocked_mode4, direct_driver;
    typename cb::kernel_fn kernel[2];                // by use_4fmaps
    micro_fn general[2], beta_zero[2];               // the pair behind kernel[i]
    // The TRSM block drivers by case (left op(A) upper, left lower, right
    // upper, right lower).
    typename cb::block_driver_fn trsm_blocked[4];
};

const setup_member<double> double_members[] = {
    {"dgemm avx512", "avx512", dgemm_kernel_info_init_avx512, dgemm_kernel_info_check_avx512,
     dgemm_strategy_setup_avx512, {24, 8, 1}, {8, 6, 1}, 8, 8, 8, false, dl3_scale_c_avx512, dl3_fallback_avx512,
     dl3_pack_cb_v2_avx512, dl3_pack_cb_v3_avx512, {dl3_pack_cb_v1_avx512, dl3_pack_cb_v1_avx512},
     {dl3_pack_cb_v4_avx512, dl3_pack_cb_v4_avx512}, dgemm_blocked_avx512, dgemm_blocked_mode4_avx512,
     dgemm_direct_driver_avx512, {dl3_split_cb_v3_avx512, dl3_split_cb_v3_avx512},
     {dgemm_kernel_avx512, dgemm_kernel_avx512}, {dgemm_kernel_b0_avx512, dgemm_kernel_b0_avx512},
     {dtrsm_blocked_v1_avx512, dtrsm_blocked_v2_avx512, dtrsm_blocked_v3_avx512, dtrsm_blocked_v4_avx512}},
    {"dgemm avx512m", "avx512m", dgemm_kernel_info_init_avx512m, dgemm_kernel_info_check_avx512m,
     dgemm_strategy_setup_avx512m, {8, 28, 1}, {24, 8, 1}, 8, 8, 28, false, dl3_scale_c_avx512m,
     dl3_fallback_avx512m, dl3_pack_cb_v2_avx512m, dl3_pack_cb_v3_avx512m,
     {dl3_pack_cb_v1_avx512m, dl3_pack_cb_v1_avx512m}, {dl3_pack_cb_v4_avx512m, dl3_pack_cb_v4_avx512m},
     dgemm_blocked_avx512m, dgemm_blocked_mode4_avx512m, dgemm_direct_driver_avx512m,
     {dl3_split_cb_v3_avx512m, dl3_split_cb_v3_avx512m}, {dgemm_kernel_avx512m, dgemm_kernel_avx512m},
     {dgemm_kernel_b0_avx512m, dgemm_kernel_b0_avx512m},
     {dtrsm_blocked_v1_avx512m, dtrsm_blocked_v2_avx512m, dtrsm_blocked_v3_avx512m, dtrsm_blocked_v4_avx512m}},
    {"dgemm avx2", "avx2", dgemm_kernel_info_init_avx2, dgemm_kernel_info_check_avx2, dgemm_strategy_setup_avx2,
     {12, 4, 1}, {8, 6, 1}, 8, 8, 4, false, dl3_scale_c_avx2, dl3_fallback_avx2, dl3_pack_cb_v2_avx2,
     dl3_pack_cb_v3_avx2, {dl3_pack_cb_v1_avx2, dl3_pack_cb_v1_avx2}, {dl3_pack_cb_v4_avx2, dl3_pack_cb_v4_avx2},
     dgemm_blocked_avx2, dgemm_blocked_mode4_avx2, dgemm_direct_driver_avx2,
     {dl3_split_cb_v3_avx2, dl3_split_cb_v3_avx2}, {dgemm_kernel_avx2, dgemm_kernel_avx2},
     {dgemm_kernel_b0_avx2, dgemm_kernel_b0_avx2},
     {dtrsm_blocked_v1_avx2, dtrsm_blocked_v2_avx2, dtrsm_blocked_v3_avx2, dtrsm_blocked_v4_avx2}},
};

const setup_member<float> single_members[] = {
    {"sgemm avx512", "avx512", sgemm_kernel_info_init_avx512, sgemm_kernel_info_check_avx512,
     sgemm_strategy_setup_avx512, {48, 8, 1}, {16, 6, 1}, 16, 12, 8, false, sl3_scale_c_avx512,
     sl3_fallback_avx512, sl3_pack_cb_v2_avx512, sl3_pack_cb_v3_avx512,
     {sl3_pack_cb_v1_avx512, sl3_pack_cb_v1_avx512}, {sl3_pack_cb_v4_avx512, sl3_pack_cb_v4_avx512},
     sgemm_blocked_avx512, sgemm_blocked_mode4_avx512, sgemm_direct_driver_avx512,
     {sl3_split_cb_v3_avx512, sl3_split_cb_v3_avx512}, {sgemm_kernel_avx512, sgemm_kernel_avx512},
     {sgemm_kernel_b0_avx512, sgemm_kernel_b0_avx512},
     {strsm_blocked_v1_avx512, strsm_blocked_v2_avx512, strsm_blocked_v3_avx512, strsm_blocked_v4_avx512}},
    {"sgemm avx512m", "avx512m", sgemm_kernel_info_init_avx512m, sgemm_kernel_info_check_avx512m,
     sgemm_strategy_setup_avx512m, {16, 28, 1}, {48, 8, 1}, 16, 12, 28, true, sl3_scale_c_avx512m,
     sl3_fallback_avx512m, sl3_pack_cb_v2_avx512m, sl3_pack_cb_v4_avx512m,
     {sl3_pack_cb_v3_avx512m, sl3_pack_cb_v1_avx512m}, {sl3_pack_cb_v6_avx512m, sl3_pack_cb_v5_avx512m},
     sgemm_blocked_avx512m, sgemm_blocked_mode4_avx512m, sgemm_direct_driver_avx512m,
     {sl3_split_cb_v6_avx512m, sl3_split_cb_v1_avx512m}, {sgemm_kernel_avx512m, sgemm_kernel_4fmaps_avx512m},
     {sgemm_kernel_b0_avx512m, sgemm_kernel_b0_4fmaps_avx512m},
     {strsm_blocked_v1_avx512m, strsm_blocked_v2_avx512m, strsm_blocked_v3_avx512m, strsm_blocked_v4_avx512m}},
    {"sgemm avx2", "avx2", sgemm_kernel_info_init_avx2, sgemm_kernel_info_check_avx2, sgemm_strategy_setup_avx2,
     {24, 4, 1}, {16, 6, 1}, 16, 12, 4, false, sl3_scale_c_avx2, sl3_fallback_avx2, sl3_pack_cb_v2_avx2,
     sl3_pack_cb_v3_avx2, {sl3_pack_cb_v1_avx2, sl3_pack_cb_v1_avx2}, {sl3_pack_cb_v4_avx2, sl3_pack_cb_v4_avx2},
     sgemm_blocked_avx2, sgemm_blocked_mode4_avx2, sgemm_direct_driver_avx2,
     {sl3_split_cb_v3_avx2, sl3_split_cb_v3_avx2}, {sgemm_kernel_avx2, sgemm_kernel_avx2},
     {sgemm_kernel_b0_avx2, sgemm_kernel_b0_avx2},
     {strsm_blocked_v1_avx2, strsm_blocked_v2_avx2, strsm_blocked_v3_avx2, strsm_blocked_v4_avx2}},
};

constexpr uint32_t N = l3_flag_n, T = l3_flag_t, C = l3_flag_c, LO = l3_flag_lower, UP = l3_flag_upper,
                   NU = l3_flag_nonunit, U = l3_flag_unit;

qvr_int round_up(qvr_int v, qvr_int to) { return (v + to - 1) / to * to; }

// A record whose every byte is 0xA5, so that fields a routine leaves alone
// are seen to be left alone.
template <class T> T poisoned() {
    T t;
    std::memset(static_cast<void*>(&t), 0xA5, sizeof t);
    return t;
}

template <class S> l3_operation<S> operation(int32_t code, int32_t side = l3_side_none,
                                             int32_t uplo = l3_uplo_none) {
    l3_operation<S> op{};
    op.alpha = S(1);
    op.beta = S(0);
    op.side = side;
    op.uplo = uplo;
    op.diag = l3_diag_none;
    op.transa = l3_trans_n;
    op.transb = l3_trans_n;
    op.op = code;
    return op;
}

l3_matrix_desc operand(uint32_t flags) {
    l3_matrix_desc d{};
    d.rows = d.cols = d.ld = 10;
    d.elem_size = 8;
    d.flags = flags;
    d.elem_addr = (flags & l3_flag_n) ? l3_elem_addr_n : l3_elem_addr_t;
    return d;
}

// ---------------------------------------------------------------------------
// Init

template <class S> void expect_init(const setup_member<S>& m) {
    SCOPED_TRACE(m.name);
    l3_kernel_info info = poisoned<l3_kernel_info>();
    const l3_kernel_info before = info;
    m.init(&info);
    const bool fourstep = m.asks_4fmaps && qvr_is_avx512m_e1() == 1;
    EXPECT_EQ(info.kernel_type, 0u);
    EXPECT_EQ(info.ws_mode, 0u);
    EXPECT_EQ(info.use_4fmaps, fourstep ? 1u : 0u);
    EXPECT_EQ(info.mr, m.block.mr);
    EXPECT_EQ(info.nr, m.block.nr);
    EXPECT_EQ(info.ku, m.block.ku);
    EXPECT_EQ(info.check, m.check);
    if (fourstep) {
        // The many-core init with the 4-step kernels completes the record.
        EXPECT_EQ(info.mode, 2u);
        EXPECT_EQ(info.loop_order, 4u);
        EXPECT_EQ(info.mr8, round_up(m.block.mr, m.pad));
    } else {
        EXPECT_EQ(info.mode, 0u);
        EXPECT_EQ(info.loop_order, 0u);
        // The rounded fields are left to the check.
        EXPECT_EQ(info.mr8, before.mr8);
        EXPECT_EQ(info.nr8, before.nr8);
        EXPECT_EQ(info.ku8, before.ku8);
    }
}

TEST(GemmSetup, InitWritesTheDefaultBlockAndCheck) {
    qvr_test::for_each_runnable(double_members, [](const auto& m) { expect_init(m); });
    qvr_test::for_each_runnable(single_members, [](const auto& m) { expect_init(m); });
}

// The single many-core init asks the processor: the many-core part with the
// 4-step fused multiply-add gets the 4-step kernel set, and the record leaves
// the init complete; any other processor gets the plain set and a record left
// to the check. The set-up then installs the callbacks of that set.
class GemmSetupManycore : public qvr_test::DispatchStateTest {};

TEST_F(GemmSetupManycore, InitChoosesTheKernelSetByTheProcessor) {
    QVR_REQUIRE_PATH("avx512m");
    const setup_member<float>& m = qvr_test::named(single_members, "sgemm avx512m");
    for (const bool fourstep : {true, false}) {
        SCOPED_TRACE(fourstep ? "many-core part with 4FMAPS" : "many-core part without");
        use(qvr_test::make_cpu(fourstep ? qvr_test::cpu_kind::manycore_e1 : qvr_test::cpu_kind::manycore));
        l3_strategy<float> st = poisoned<l3_strategy<float>>();
        m.init(&st.kernel_info);
        const l3_kernel_info& info = st.kernel_info;
        EXPECT_EQ(info.use_4fmaps, fourstep ? 1u : 0u);
        EXPECT_EQ(info.mr, 16);
        EXPECT_EQ(info.nr, 28);
        EXPECT_EQ(info.kernel_type, fourstep ? 2u : 0u);
        EXPECT_EQ(info.mode, fourstep ? 2u : 0u);
        EXPECT_EQ(info.loop_order, fourstep ? 4u : 0u);
        if (fourstep) {
            EXPECT_EQ(info.mr8, 16);
            EXPECT_EQ(info.nr8, 32);
            EXPECT_EQ(info.ku8, 16);
        }
        const l3_operation<float> op = operation<float>(l3_op_gemm);
        const l3_matrix_desc a = operand(N), b = operand(N), bt = operand(T), c = operand(0);
        m.setup(&op, &a, &b, &c, &st.kernel_info, &st);
        EXPECT_EQ(st.kernel, fourstep ? &sl3_split_cb_v1_avx512m : &sl3_split_cb_v6_avx512m);
        EXPECT_EQ(st.pack_b, fourstep ? &sl3_pack_cb_v1_avx512m : &sl3_pack_cb_v3_avx512m);
        m.setup(&op, &a, &bt, &c, &st.kernel_info, &st);
        EXPECT_EQ(st.pack_b, fourstep ? &sl3_pack_cb_v5_avx512m : &sl3_pack_cb_v6_avx512m);
    }
}

// ---------------------------------------------------------------------------
// Check

struct check_case {
    const char* what;
    uint32_t kernel_type, mode, loop_order;
    bool start_default;  // start from the default block (else a wrong one)
};

const check_case check_cases[] = {
    {"fresh record", 0, 0, 0, true},
    {"packed kernels, wrong block", 2, 0, 0, false},
    {"type 4, preset mode and loop order kept", 4, 8, 32, true},
    {"type 4, wrong block", 4, 0, 128, false},
    {"direct kernels from the default block", 16, 0, 0, true},
    {"direct kernels, mode forced over a preset one", 16, 2, 32, false},
    {"unknown kernel type kept, default block forced", 7, 3, 0, false},
};

template <class S> void expect_check(const setup_member<S>& m) {
    for (const check_case& c : check_cases) {
        SCOPED_TRACE(std::string(m.name) + ": " + c.what);
        l3_kernel_info info{};
        m.init(&info);
        info.kernel_type = c.kernel_type;
        info.mode = c.mode;
        info.loop_order = c.loop_order;
        info.ws_mode = 5;
        info.use_4fmaps = 0;
        if (!c.start_default) {
            info.mr = 3;
            info.nr = m.block.nr;  // one field right, two wrong
            info.ku = 2;
        }
        const bool direct = c.kernel_type == 16;
        const block3 want = direct ? m.direct : m.block;
        const bool held = info.mr == want.mr && info.nr == want.nr && info.ku == want.ku;

        EXPECT_EQ(m.check(&info, nullptr, nullptr, nullptr), held ? 1 : 0);
        EXPECT_EQ(info.mr, want.mr);
        EXPECT_EQ(info.nr, want.nr);
        EXPECT_EQ(info.ku, want.ku);
        EXPECT_EQ(info.mr8, round_up(want.mr, m.pad));
        EXPECT_EQ(info.nr8, round_up(want.nr, m.pad));
        EXPECT_EQ(info.ku8, m.pad);
        EXPECT_EQ(info.kernel_type, c.kernel_type == 0 ? 2u : c.kernel_type);
        EXPECT_EQ(info.mode, direct ? 4u : (c.mode == 0 ? 2u : c.mode));
        EXPECT_EQ(info.loop_order, c.loop_order == 0 ? 4u : c.loop_order);
        EXPECT_EQ(info.ws_mode, 5u);
        EXPECT_EQ(info.use_4fmaps, 0u);

        // A corrected record is accepted as it is.
        const l3_kernel_info corrected = info;
        EXPECT_EQ(m.check(&info, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(std::memcmp(&info, &corrected, sizeof info), 0);
    }
}

TEST(GemmSetup, CheckForcesTheBlockOfTheKernelType) {
    qvr_test::for_each_runnable(double_members, [](const auto& m) { expect_check(m); });
    qvr_test::for_each_runnable(single_members, [](const auto& m) { expect_check(m); });
}

// ---------------------------------------------------------------------------
// Set-up: thresholds, the copy of the kernel information

template <class S> void expect_thresholds_and_copy(const setup_member<S>& m) {
    SCOPED_TRACE(m.name);
    const l3_operation<S> op = operation<S>(l3_op_gemm);
    const l3_matrix_desc a = operand(l3_flag_n), b = operand(l3_flag_n), c = operand(0);

    // The usual call: init in the strategy's own field, set-up onto itself.
    l3_strategy<S> st = poisoned<l3_strategy<S>>();
    m.init(&st.kernel_info);
    m.setup(&op, &a, &b, &c, &st.kernel_info, &st);
    EXPECT_EQ(st.min_m, m.min_m);
    EXPECT_EQ(st.min_n, m.min_n);
    EXPECT_EQ(st.min_k, 4);
    EXPECT_STREQ(st.name, sizeof(S) == 8 ? "DGEMM" : "SGEMM");
    EXPECT_EQ(st.kernel_info.kernel_type, 2u);
    EXPECT_EQ(st.kernel_info.mode, 2u);
    EXPECT_EQ(st.kernel_info.loop_order, 4u);
    EXPECT_EQ(st.kernel_info.mr, m.block.mr);
    EXPECT_EQ(st.kernel_info.nr8, round_up(m.block.nr, m.pad));
    EXPECT_EQ(st.kernel_info.ku8, m.pad);

    // A separate record: copied and checked in the strategy, itself unchanged.
    l3_kernel_info mine{};
    m.init(&mine);
    mine.kernel_type = 16;
    const l3_kernel_info before = mine;
    l3_strategy<S> other = poisoned<l3_strategy<S>>();
    m.setup(&op, &a, &b, &c, &mine, &other);
    EXPECT_EQ(std::memcmp(&mine, &before, sizeof mine), 0);
    EXPECT_EQ(other.kernel_info.kernel_type, 16u);
    EXPECT_EQ(other.kernel_info.mode, 4u);
    EXPECT_EQ(other.kernel_info.mr, m.direct.mr);
    EXPECT_EQ(other.kernel_info.nr, m.direct.nr);
    EXPECT_EQ(other.kernel_info.check, m.check);
}

TEST(GemmSetup, ThresholdsAndTheCheckedCopyOfTheKernelInformation) {
    qvr_test::for_each_runnable(double_members, [](const auto& m) { expect_thresholds_and_copy(m); });
    qvr_test::for_each_runnable(single_members, [](const auto& m) { expect_thresholds_and_copy(m); });
}

// ---------------------------------------------------------------------------
// Set-up: which callback goes into which slot

// What a slot is expected to hold after the set-up.
enum class slot : int {
    kept,        // not written
    null,
    stop,        // the stop routine of the slot's type
    scale_c,
    fallback,
    pack_a_n,
    pack_a_t,
    pack_b_n,
    pack_b_t,
    blocked,
    blocked_mode4,
    direct_driver,
    gemm_kernel,
    trsm_v1,  // the case's TRSM block driver
    trsm_v2,
    trsm_v3,
    trsm_v4,
};

struct slot_case {
    const char* what;
    int32_t code, side, uplo;
    uint32_t a_flags, b_flags, kernel_type, use_4fmaps;
    const char* name;  // without the precision letter; null: not written
    slot pack_a, pack_b, tri_diag, kernel, tri_kernel, block_driver, diag_update, rankk_driver;
};

using s = slot;

const slot_case slot_cases[] = {
    // what, code, side, uplo, A flags, B flags, kernel type, use_4fmaps, name,
    //   pack_a, pack_b, tri_diag, kernel, tri_kernel, block_driver, diag_update, rankk_driver
    {"GEMM NN, type from the init", 0, 2, 2, N, N, 0, 0, "GEMM", s::pack_a_n, s::pack_b_n, s::null, s::gemm_kernel,
     s::null, s::blocked, s::kept, s::kept},
    {"GEMM TC, type 2", 0, 2, 2, T, C, 2, 0, "GEMM", s::pack_a_t, s::pack_b_t, s::null, s::gemm_kernel, s::null,
     s::blocked, s::kept, s::kept},
    {"GEMM CN, type 4", 0, 2, 2, C, N, 4, 0, "GEMM", s::pack_a_t, s::pack_b_n, s::null, s::gemm_kernel, s::null,
     s::blocked_mode4, s::kept, s::kept},
    {"GEMM NT, direct kernels", 0, 2, 2, N, T, 16, 0, "GEMM", s::null, s::kept, s::null, s::gemm_kernel, s::null,
     s::direct_driver, s::kept, s::kept},
    {"GEMM TN, 4-step set", 0, 2, 2, T, N, 2, 1, "GEMM", s::pack_a_t, s::pack_b_n, s::null, s::gemm_kernel,
     s::null, s::blocked, s::kept, s::kept},
    {"GEMM NC, 4-step set", 0, 2, 2, N, C, 2, 1, "GEMM", s::pack_a_n, s::pack_b_t, s::null, s::gemm_kernel,
     s::null, s::blocked, s::kept, s::kept},
    {"SYMM left upper", 1, 0, 0, UP | N, N, 0, 0, "SYMM", s::stop, s::pack_b_n, s::null, s::gemm_kernel, s::null,
     s::stop, s::kept, s::kept},
    {"SYMM right lower, type 4", 1, 1, 1, LO | N, N, 4, 0, "SYMM", s::pack_a_n, s::stop, s::null, s::gemm_kernel,
     s::null, s::stop, s::kept, s::kept},
    {"SYMM left without a triangle", 1, 0, 2, N, N, 0, 0, "SYMM", s::kept, s::pack_b_n, s::null, s::gemm_kernel,
     s::null, s::stop, s::kept, s::kept},
    {"TRSM left lower unit", 8, 0, 1, LO | U | N, N, 0, 0, "TRSM", s::stop, s::pack_b_n, s::stop, s::gemm_kernel,
     s::stop, s::trsm_v2, s::kept, s::kept},
    {"TRSM left lower transposed", 8, 0, 1, LO | NU | T, N, 0, 0, "TRSM", s::stop, s::pack_b_n, s::stop,
     s::gemm_kernel, s::stop, s::trsm_v1, s::kept, s::kept},
    {"TRSM right upper non-unit transposed", 8, 1, 0, UP | NU | T, N, 0, 0, "TRSM", s::pack_a_n, s::stop, s::stop,
     s::gemm_kernel, s::stop, s::trsm_v4, s::kept, s::kept},
    {"TRSM right upper conjugate-transposed", 8, 1, 0, UP | U | C, N, 0, 0, "TRSM", s::pack_a_n, s::stop, s::stop,
     s::gemm_kernel, s::stop, s::trsm_v4, s::kept, s::kept},
    {"TRSM right lower transposed", 8, 1, 1, LO | NU | T, N, 0, 0, "TRSM", s::pack_a_n, s::stop, s::stop,
     s::gemm_kernel, s::stop, s::trsm_v3, s::kept, s::kept},
    {"TRSM left without a triangle", 8, 0, 2, NU | N, N, 0, 0, "TRSM", s::kept, s::pack_b_n, s::stop,
     s::gemm_kernel, s::null, s::kept, s::kept, s::kept},
    {"TRMM left upper non-unit", 7, 0, 0, UP | NU | N, N, 0, 0, "TRMM", s::stop, s::pack_b_n, s::null,
     s::gemm_kernel, s::stop, s::stop, s::kept, s::kept},
    {"TRMM right lower unit, 4-step set", 7, 1, 1, LO | U | C, N, 0, 1, "TRMM", s::pack_a_n, s::stop, s::stop,
     s::gemm_kernel, s::stop, s::stop, s::kept, s::kept},
    {"SYRK upper", 3, 2, 0, N, T, 0, 0, "SYRK", s::pack_a_n, s::pack_b_t, s::null, s::stop, s::null, s::stop,
     s::stop, s::stop},
    {"SYR2K lower, type 4", 5, 2, 1, T, N, 4, 0, "SYR2K", s::pack_a_t, s::pack_b_n, s::null, s::stop, s::null,
     s::stop, s::stop, s::stop},
    {"GEMMT, uplo none, direct kernels", 9, 2, 2, N, N, 16, 0, "GEMMT", s::pack_a_n, s::pack_b_n, s::null,
     s::stop, s::null, s::stop, s::stop, s::stop},
    {"code 4 (complex only): GEMM class, no name", 4, 2, 0, T, T, 0, 0, nullptr, s::pack_a_t, s::pack_b_t, s::null,
     s::gemm_kernel, s::null, s::stop, s::kept, s::kept},
};

template <class F> F expected_fn(slot e, F kept, F stop, const void* specific) {
    switch (e) {
    case slot::kept: return kept;
    case slot::null: return nullptr;
    case slot::stop: return stop;
    // A specific slot the member does not have.
    default: return specific != nullptr ? reinterpret_cast<F>(const_cast<void*>(specific)) : stop;
    }
}

template <class S> const void* member_fn(slot e, const setup_member<S>& m, int set) {
    switch (e) {
    case slot::pack_a_n: return reinterpret_cast<const void*>(m.pack_a_n);
    case slot::pack_a_t: return reinterpret_cast<const void*>(m.pack_a_t);
    case slot::pack_b_n: return reinterpret_cast<const void*>(m.pack_b_n[set]);
    case slot::pack_b_t: return reinterpret_cast<const void*>(m.pack_b_t[set]);
    case slot::blocked: return reinterpret_cast<const void*>(m.blocked);
    case slot::blocked_mode4: return reinterpret_cast<const void*>(m.blocked_mode4);
    case slot::direct_driver: return reinterpret_cast<const void*>(m.direct_driver);
    case slot::gemm_kernel: return reinterpret_cast<const void*>(m.kernel[set]);
    case slot::trsm_v1: return reinterpret_cast<const void*>(m.trsm_blocked[0]);
    case slot::trsm_v2: return reinterpret_cast<const void*>(m.trsm_blocked[1]);
    case slot::trsm_v3: return reinterpret_cast<const void*>(m.trsm_blocked[2]);
    case slot::trsm_v4: return reinterpret_cast<const void*>(m.trsm_blocked[3]);
    default: return nullptr;
    }
}

template <class S> void expect_slots(const setup_member<S>& m) {
    for (const slot_case& c : slot_cases) {
        // The 4-step set exists on the single many-core member only.
        if (c.use_4fmaps && !m.asks_4fmaps) continue;
        SCOPED_TRACE(std::string(m.name) + ": " + c.what);
        const l3_operation<S> op = operation<S>(c.code, c.side, c.uplo);
        const l3_matrix_desc a = operand(c.a_flags), b = operand(c.b_flags);
        l3_strategy<S> st = poisoned<l3_strategy<S>>();
        const l3_strategy<S> before = st;
        m.init(&st.kernel_info);
        st.kernel_info.kernel_type = c.kernel_type;
        st.kernel_info.use_4fmaps = c.use_4fmaps;
        // TRSM and TRMM pass no C descriptor.
        const l3_matrix_desc cd = operand(0);
        m.setup(&op, &a, &b, (c.code == 7 || c.code == 8) ? nullptr : &cd, &st.kernel_info, &st);
        const int set = c.use_4fmaps ? 1 : 0;

        EXPECT_EQ(st.scale_c, m.scale_c);
        EXPECT_EQ(st.fallback, m.fallback);
        if (c.name)
            EXPECT_EQ(std::string(st.name), std::string(sizeof(S) == 8 ? "D" : "S") + c.name);
        else
            EXPECT_EQ(st.name, before.name);
#define QVR_EXPECT_SLOT_(field, e, stop_fn)                                                                    \
    EXPECT_EQ(st.field, expected_fn(e, before.field, stop_fn, member_fn<S>(e, m, set)))            \
        << #field;
        QVR_EXPECT_SLOT_(pack_a, c.pack_a, &l3_unbuilt_pack<S>)
        QVR_EXPECT_SLOT_(pack_b, c.pack_b, &l3_unbuilt_pack<S>)
        QVR_EXPECT_SLOT_(tri_diag, c.tri_diag, &l3_unbuilt_tri_diag)
        QVR_EXPECT_SLOT_(kernel, c.kernel, &l3_unbuilt_kernel<S>)
        QVR_EXPECT_SLOT_(tri_kernel, c.tri_kernel, &l3_unbuilt_tri_kernel<S>)
        QVR_EXPECT_SLOT_(block_driver, c.block_driver, &l3_unbuilt_block_driver<S>)
        QVR_EXPECT_SLOT_(diag_update, c.diag_update, &l3_unbuilt_diag_update<S>)
        QVR_EXPECT_SLOT_(rankk_driver, c.rankk_driver, &l3_unbuilt_rankk_driver<S>)
#undef QVR_EXPECT_SLOT_
    }
}

TEST(GemmSetup, SlotsByOperationFlagsAndKernelType) {
    qvr_test::for_each_runnable(double_members, [](const auto& m) { expect_slots(m); });
    qvr_test::for_each_runnable(single_members, [](const auto& m) { expect_slots(m); });
}

// ---------------------------------------------------------------------------
// The stop routines: a call that reaches a slot of an operation without a
// blocked driver ends the process with a message naming the operation.

TEST(GemmSetupDeathTest, OperationsWithoutBlockedDriversStopNamingTheOperation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QVR_REQUIRE_PATH("avx2");
    const l3_matrix_desc a = operand(UP | NU | N), b = operand(N);
    {
        l3_operation<double> op = operation<double>(l3_op_trmm, l3_side_left, l3_uplo_upper);
        l3_strategy<double> st{};
        dgemm_kernel_info_init_avx2(&st.kernel_info);
        dgemm_strategy_setup_avx2(&op, &a, &b, nullptr, &st.kernel_info, &st);
        // The library prints to standard output; the death test reads the
        // child's standard error.
        EXPECT_EXIT((dup2(2, 1), st.block_driver(&op, &a, &b, nullptr, nullptr, &st)),
                    ::testing::ExitedWithCode(1), "DTRMM has no blocked driver yet");
    }
    {
        l3_operation<float> op = operation<float>(l3_op_syrk, l3_side_none, l3_uplo_lower);
        l3_strategy<float> st{};
        sgemm_kernel_info_init_avx2(&st.kernel_info);
        sgemm_strategy_setup_avx2(&op, &a, &b, &a, &st.kernel_info, &st);
        const qvr_int offset = 0;
        EXPECT_EXIT((dup2(2, 1), st.rankk_driver(&op, &a, &b, &a, &offset, nullptr, &st)),
                    ::testing::ExitedWithCode(1), "SSYRK has no blocked driver yet");
    }
}

// ---------------------------------------------------------------------------
// GEMM kernel switches

// The switch with descriptor fields set by hand: m and n from the C view's
// rows and cols, k from the packed A's rows, the C view's base and ld; the
// packed descriptors' other extents hold values the switch must not use.
// Each result is compared with the micro-kernel it should have chosen, called
// directly with the arguments it should have passed.
template <class S> void expect_switch(const setup_member<S>& m) {
    const qvr_int mm = 5, nn = 3, kk = 7, ldc = 9;
    const S nan = std::numeric_limits<S>::quiet_NaN();
    struct beta_case {
        S beta;
        bool zero;
    };
    const beta_case betas[] = {{S(0), true},  {-S(0), true}, {S(1), false},
                               {nan, false},  {S(0.5), false}, {std::numeric_limits<S>::denorm_min(), false}};
    for (int set = 0; set < (m.asks_4fmaps ? 2 : 1); ++set) {
        // Generous panels: every layout of a 1-panel block fits.
        std::vector<S> pa(static_cast<size_t>(kk) * 64), pb(static_cast<size_t>(kk) * 64);
        for (size_t i = 0; i < pa.size(); ++i) pa[i] = S(static_cast<int>(i % 7) - 3);
        for (size_t i = 0; i < pb.size(); ++i) pb[i] = S(static_cast<int>(i % 5) - 2);
        l3_matrix_desc da = operand(l3_flag_packed), db = operand(l3_flag_packed), dc = operand(0);
        da.base = reinterpret_cast<char*>(pa.data());
        da.rows = kk;
        da.cols = 1000;
        db.base = reinterpret_cast<char*>(pb.data());
        db.rows = 1001;
        db.cols = 1002;
        dc.rows = mm;
        dc.cols = nn;
        dc.ld = ldc;
        for (const beta_case& bc : betas) {
            SCOPED_TRACE(std::string(m.name) + (set ? " 4-step set" : "") + ", beta " + std::to_string(bc.beta));
            // C starts at element 1 of its buffer; NaN everywhere, so that a
            // kernel that adds shows it, and a store outside the block too.
            std::vector<S> got(static_cast<size_t>(ldc * nn + 2), nan), want = got;
            for (qvr_int j = 0; j < nn; ++j)
                for (qvr_int i = 0; i < mm; ++i) {
                    // Finite old values for the general kernel, NaN for the
                    // beta-zero one (which must not read them).
                    const S old = bc.zero ? nan : S(static_cast<int>(i + 3 * j) - 4);
                    got[1 + i + j * ldc] = want[1 + i + j * ldc] = old;
                }
            dc.base = reinterpret_cast<char*>(got.data() + 1);
            const S alpha = S(1);
            m.kernel[set](&alpha, &da, &db, &bc.beta, &dc, nullptr);
            (bc.zero ? m.beta_zero[set] : m.general[set])(&mm, &nn, &kk, &alpha, pa.data(), pb.data(),
                                                          want.data() + 1, ldc);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_TRUE(qvr_test::same_bits(got[i], want[i])) << "element " << i;
            for (qvr_int j = 0; j < nn; ++j)
                for (qvr_int i = 0; i < mm; ++i) ASSERT_FALSE(std::isnan(got[1 + i + j * ldc]));
        }
    }
}

TEST(GemmSetup, KernelSwitchTakesTheBetaZeroKernelExactlyForZero) {
    qvr_test::for_each_runnable(double_members, [](const auto& m) { expect_switch(m); });
    qvr_test::for_each_runnable(single_members, [](const auto& m) { expect_switch(m); });
}

}  // namespace
