// Machine parameters and the LAPACK scalar routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "lapack/lapack_internal.h"

namespace {

TEST(MachineParameters, EveryLetterOfBothTables) {
    struct row {
        const char* cmach;
        float s;
        double d;
    };
    const row rows[] = {
        {"E", 0x1p-24f, 0x1p-53},
        {"e", 0x1p-24f, 0x1p-53},
        {"Epsilon", 5.96046448e-08f, 1.1102230246251565e-16},
        {"S", 0x1p-126f, 0x1p-1022},
        {"B", 2.0f, 2.0},
        {"P", 0x1p-23f, 0x1p-52},
        {"N", 24.0f, 53.0},
        {"R", 1.0f, 1.0},
        {"M", -125.0f, -1021.0},
        {"U", 0x1p-126f, 0x1p-1022},
        {"L", 128.0f, 1024.0},
        {"Overflow", std::numeric_limits<float>::max(), std::numeric_limits<double>::max()},
        {"A", 0x1p-42f, 0x1p-340},
        {"I", 0x1p42f, 0x1p340},
        {"F", 0x1p-51f, 0x1p-484},
        {"X", 0x1p51f, 0x1p484},
        {"Tolerance", 8.0f, 98.70149282610821},
        {"Q", 0.0f, 0.0},
        {" ", 0.0f, 0.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cmach);
        EXPECT_EQ(qvr::slamch(r.cmach, 1), r.s);
        EXPECT_EQ(qvr::dlamch(r.cmach, 1), r.d);
    }
    // The tolerance is eps^(-1/8).
    EXPECT_DOUBLE_EQ(qvr::dlamch("T", 1), std::pow(0x1p-53, -0.125));
    EXPECT_EQ(qvr::dlamch("A", 1), 4.464794497196387e-103);
    EXPECT_EQ(qvr::dlamch("F", 1), 2.002083095183101e-146);
}

TEST(ScalarRoutines, ConcatName) {
    struct row {
        const char* a;
        const char* b;
        int32_t dst_len, a_len, b_len;
        const char* expected;
    };
    const row rows[] = {
        {"U", "N", 2, 1, 1, "UN"},
        {"U", "N", 4, 1, 1, "UN  "},
        {"ABC", "N", 2, 3, 1, "AB"},
        {"DGE", "TRF", 6, 3, 3, "DGETRF"},
        {"D", "GETRF", 8, 1, 5, "DGETRF  "},
    };
    for (const row& r : rows) {
        char dst[16];
        std::memset(dst, '#', sizeof dst);
        qvr::lapack_concat_name(dst, r.a, r.b, r.dst_len, r.a_len, r.b_len);
        EXPECT_EQ(std::string(dst, static_cast<size_t>(r.dst_len)), r.expected);
        EXPECT_EQ(dst[r.dst_len], '#') << "wrote past the destination";
    }
}

TEST(ScalarRoutines, SignTransfer) {
    struct row {
        float a, b, expected;
    };
    const row rows[] = {{3, -1, -3}, {-3, 2, 3}, {3, -0.0f, 3}, {0, -1, 0}, {-0.0f, -1, -0.0f}, {-3, -1, -3}};
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.a << " " << r.b);
        const float s = qvr::lapack_sign_s(&r.a, &r.b);
        EXPECT_EQ(s, r.expected);
        EXPECT_EQ(std::signbit(s), std::signbit(r.expected));
        const double da = r.a, db = r.b;
        const double d = qvr::lapack_sign_d(&da, &db);
        EXPECT_EQ(d, static_cast<double>(r.expected));
        EXPECT_EQ(std::signbit(d), std::signbit(r.expected));
    }
    // A NaN b counts as not negative; a NaN a with a negative b has its sign flipped.
    const float nan = std::numeric_limits<float>::quiet_NaN(), neg = -1.0f, three = -3.0f;
    EXPECT_EQ(qvr::lapack_sign_s(&three, &nan), 3.0f);
    EXPECT_TRUE(std::signbit(qvr::lapack_sign_s(&nan, &neg)) != std::signbit(nan));
}

TEST(ScalarRoutines, DoubleToInt) {
    struct row {
        double x;
        int32_t expected;
    };
    const row rows[] = {{-2.9, -2},           {2.9, 2},
                        {3e9, INT32_MIN},     {-3e9, INT32_MIN},
                        {2147483647.5, 2147483647}, {-2147483648.9, INT32_MIN},
                        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN}};
    for (const row& r : rows) EXPECT_EQ(qvr::lapack_double_to_int(&r.x), r.expected) << r.x;
}

TEST(ScalarRoutines, SizesRoundUpward) {
    struct srow {
        qvr_int n;
        float expected;
    };
    const srow srows[] = {{(1 << 24) + 1, 0x1p24f + 2}, {(1 << 24) + 3, 0x1p24f + 4}, {INT64_MAX, 0x1p63f - 0x1p39f},
                          {-((1 << 24) + 1), -0x1p24f},  {1000, 1000.0f},            {0, 0.0f},
                          {(qvr_int(1) << 40) + 1, 0x1p40f + 0x1p17f}};
    for (const srow& r : srows) EXPECT_EQ(qvr::lapack_size_to_float(&r.n), r.expected) << r.n;
    struct drow {
        qvr_int n;
        double expected;
    };
    const drow drows[] = {{(qvr_int(1) << 53) + 1, 0x1p53 + 2}, {INT64_MAX, 0x1p63 - 0x1p10}, {224000, 224000.0}};
    for (const drow& r : drows) EXPECT_EQ(qvr::lapack_size_to_double(&r.n), r.expected) << r.n;
    // Never below n wherever the value is representable below the limit.
    for (qvr_int n = (qvr_int(1) << 30) - 70; n < (qvr_int(1) << 30) + 700; n += 13)
        EXPECT_GE(static_cast<double>(qvr::lapack_size_to_float(&n)), static_cast<double>(n)) << n;
}

TEST(ScalarRoutines, BlockPartition) {
    struct row {
        qvr_int i, parts, count, start, length;
    };
    const row rows[] = {{0, 3, 10, 0, 4}, {1, 3, 10, 4, 3}, {2, 3, 10, 7, 3}, {0, 1, 10, 0, 10},
                        {1, 0, 10, 0, 0}, {3, 3, 10, 0, 0}, {-1, 3, 10, 0, 0}, {1, 4, 2, 1, 1}, {3, 4, 2, 2, 0}};
    for (const row& r : rows) {
        qvr_int length = -7;
        EXPECT_EQ(qvr::lapack_block_partition(&r.i, &r.parts, &r.count, &length), r.start)
            << r.i << "/" << r.parts << " of " << r.count;
        EXPECT_EQ(length, r.length) << r.i << "/" << r.parts << " of " << r.count;
    }
}

TEST(ScalarRoutines, Slabad) {
    float small = 1.17549435e-38f, large = 3.40282347e+38f;
    qvr::slabad(&small, &large);
    EXPECT_EQ(small, 1.17549435e-38f);
    EXPECT_EQ(large, 3.40282347e+38f);
    float s2 = 4.0f, inf = std::numeric_limits<float>::infinity();
    qvr::slabad(&s2, &inf);
    EXPECT_EQ(s2, 2.0f);
    EXPECT_EQ(inf, std::numeric_limits<float>::infinity());
}

}  // namespace
