// Euclidean norms: every member against a scalar model of its own order of
// summation, bit for bit, over counts, increments and byte offsets; guard
// pages; address independence of the reproducible members; the x87 control
// word of the extended-precision double body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/bits.h"
#include "common/child_process.h"
#include "common/dispatch_rows.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "blas/level1/level1_dispatch.h"

namespace {

using qvr_test::span;
using qvr_test::vector_place;

using sfn = float (*)(const qvr_int*, const float*, const qvr_int*);
using dfn = double (*)(const qvr_int*, const double*, const qvr_int*);

// Orders of summation of the single and complex single bodies.
enum class sorder { avx512, avx4, sse_peel, sse_nopeel };
// The two double bodies.
enum class dorder { x87, scaled };

struct smember {
    const char* tag;
    sfn fn;
    sorder order;
};
struct dmember {
    const char* tag;
    dfn fn;
    dorder order;
};

const smember snrm2_members[] = {
    {"avx512", qvr::snrm2_avx512, sorder::avx512},      {"avx512m", qvr::snrm2_avx512m, sorder::avx512},
    {"avx2", qvr::snrm2_avx2, sorder::avx4},            {"avx", qvr::snrm2_avx, sorder::avx4},
    {"sse42", qvr::snrm2_sse42, sorder::sse_peel},      {"ssse3", qvr::snrm2_ssse3, sorder::sse_peel},
    {"sse2", qvr::snrm2_sse2, sorder::sse_peel},        {"cnr", qvr::snrm2_cnr, sorder::sse_nopeel},
};
const smember scnrm2_members[] = {
    {"avx512", qvr::scnrm2_avx512, sorder::avx512},     {"avx512m", qvr::scnrm2_avx512m, sorder::avx512},
    {"avx2", qvr::scnrm2_avx2, sorder::avx4},           {"avx", qvr::scnrm2_avx, sorder::avx4},
    {"sse42", qvr::scnrm2_sse42, sorder::sse_peel},     {"ssse3", qvr::scnrm2_ssse3, sorder::sse_peel},
    {"sse2", qvr::scnrm2_sse2, sorder::sse_peel},       {"cnr", qvr::scnrm2_cnr, sorder::sse_nopeel},
};
const dmember dnrm2_members[] = {
    {"avx512", qvr::dnrm2_avx512, dorder::x87},     {"avx512m", qvr::dnrm2_avx512m, dorder::x87},
    {"avx2", qvr::dnrm2_avx2, dorder::x87},         {"avx", qvr::dnrm2_avx, dorder::x87},
    {"sse42", qvr::dnrm2_sse42, dorder::scaled},    {"ssse3", qvr::dnrm2_ssse3, dorder::scaled},
    {"sse2", qvr::dnrm2_sse2, dorder::scaled},      {"cnr", qvr::dnrm2_cnr, dorder::scaled},
};

const qvr_int counts[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 3751, 5000};
const qvr_int incs[] = {1, -1, 0, 2, -3};
const int offsets[] = {0, 4, 8, 12};  // bytes past a 64-byte boundary

double sq(float v) { return static_cast<double>(v) * static_cast<double>(v); }

// ---------------------------------------------------------------------------
// Models. `v` holds the values in visiting order for the vector walks; the SSE
// models also need the address of x and the raw layout.

// Four accumulators of eight lanes: groups of eight values into A0..A3, fold
// A0+A2, A1+A3, then 16 more, fold A0+A1, 8 more, fold to 4 lanes, 4 more,
// fold to 2, 2 more, fold to 1, 1 more.
float model_avx512_unit(const float* x, qvr_int n) {
    double A[4][8] = {};
    qvr_int i = 0;
    for (; i + 32 <= n; i += 32)
        for (int j = 0; j < 4; ++j)
            for (int l = 0; l < 8; ++l) A[j][l] += sq(x[i + 8 * j + l]);
    for (int l = 0; l < 8; ++l) {
        A[0][l] += A[2][l];
        A[1][l] += A[3][l];
    }
    if (n & 16) {
        for (int l = 0; l < 8; ++l) {
            A[0][l] += sq(x[i + l]);
            A[1][l] += sq(x[i + 8 + l]);
        }
        i += 16;
    }
    for (int l = 0; l < 8; ++l) A[0][l] += A[1][l];
    if (n & 8) {
        for (int l = 0; l < 8; ++l) A[0][l] += sq(x[i + l]);
        i += 8;
    }
    double f4[4], f2[2];
    for (int l = 0; l < 4; ++l) f4[l] = A[0][l] + A[0][l + 4];
    if (n & 4) {
        for (int l = 0; l < 4; ++l) f4[l] += sq(x[i + l]);
        i += 4;
    }
    for (int l = 0; l < 2; ++l) f2[l] = f4[l] + f4[l + 2];
    if (n & 2) {
        for (int l = 0; l < 2; ++l) f2[l] += sq(x[i + l]);
        i += 2;
    }
    double s = f2[0] + f2[1];
    if (n & 1) s += sq(x[i]);
    return static_cast<float>(std::sqrt(s));
}

// Four accumulators of four lanes: group g of each 32-block into A(g mod 4);
// 16 more into A0..A3, fold A0+A2, A1+A3, 8 more into A0, A1, fold A0+A1, 4
// more into A0, fold to 2, 2 more, fold to 1, 1 more.
float model_avx4_unit(const float* x, qvr_int n) {
    double A[4][4] = {};
    qvr_int i = 0;
    auto grp = [&](int j) {
        for (int l = 0; l < 4; ++l) A[j][l] += sq(x[i + l]);
        i += 4;
    };
    while (i + 32 <= n)
        for (int g = 0; g < 8; ++g) grp(g % 4);
    if (n & 16)
        for (int g = 0; g < 4; ++g) grp(g);
    for (int l = 0; l < 4; ++l) {
        A[0][l] += A[2][l];
        A[1][l] += A[3][l];
    }
    if (n & 8) {
        grp(0);
        grp(1);
    }
    for (int l = 0; l < 4; ++l) A[0][l] += A[1][l];
    if (n & 4) grp(0);
    double f2[2] = {A[0][0] + A[0][2], A[0][1] + A[0][3]};
    if (n & 2) {
        f2[0] += sq(x[i]);
        f2[1] += sq(x[i + 1]);
        i += 2;
    }
    double s = f2[0] + f2[1];
    if (n & 1) s += sq(x[i]);
    return static_cast<float>(std::sqrt(s));
}

float model_strided_one_sum(const float* x, qvr_int n, qvr_int inc) {
    const qvr_int s = inc < 0 ? -inc : inc;
    double t = 0;
    for (qvr_int i = 0; i < n; ++i) t += sq(x[i * s]);
    return static_cast<float>(std::sqrt(t));
}

// Eight accumulators of two lanes, combined ((A0+A1)+(A2+A3))+((A4+A5)+(A6+A7)).
struct acc8_model {
    double a[8][2] = {};
    float result() const {
        double p[2];
        for (int l = 0; l < 2; ++l)
            p[l] = ((a[0][l] + a[1][l]) + (a[2][l] + a[3][l])) + ((a[4][l] + a[5][l]) + (a[6][l] + a[7][l]));
        return static_cast<float>(std::sqrt(p[0] + p[1]));
    }
};

float model_snrm2_sse(const float* x, qvr_int n, qvr_int inc, bool peel) {
    acc8_model A;
    if (inc == 1 || inc == -1) {
        qvr_int i = 0;
        if (peel)
            for (; i < n && reinterpret_cast<std::uintptr_t>(x + i) % 16 != 0; ++i) A.a[0][0] += sq(x[i]);
        for (; n - i >= 32; i += 32)
            for (int j = 0; j < 16; ++j) {
                A.a[j % 8][0] += sq(x[i + 2 * j]);
                A.a[j % 8][1] += sq(x[i + 2 * j + 1]);
            }
        for (int piece : {16, 8, 4, 2})
            if (n - i >= piece) {
                for (int j = 0; j < piece / 2; ++j) {
                    A.a[j][0] += sq(x[i + 2 * j]);
                    A.a[j][1] += sq(x[i + 2 * j + 1]);
                }
                i += piece;
            }
        if (n - i >= 1) A.a[0][0] += sq(x[i]);
        return A.result();
    }
    if (inc == 0) {
        for (qvr_int i = 0; i < n; ++i) A.a[0][0] += sq(x[0]);
        return A.result();
    }
    const float* p = inc < 0 ? x + (n - 1) * -inc : x;
    qvr_int i = 0;
    for (; n - i >= 4; i += 4)
        for (int j = 0; j < 4; ++j) A.a[j][0] += sq(p[(i + j) * inc]);
    if (n - i >= 2) {
        A.a[0][0] += sq(p[i * inc]);
        A.a[1][0] += sq(p[(i + 1) * inc]);
        i += 2;
    }
    if (n - i >= 1) A.a[0][0] += sq(p[i * inc]);
    return A.result();
}

float snrm2_model(sorder o, const float* x, qvr_int n, qvr_int inc) {
    if (n < 1) return 0.0f;
    switch (o) {
    case sorder::avx512:
        return (inc == 1 || inc == -1) ? model_avx512_unit(x, n) : model_strided_one_sum(x, n, inc);
    case sorder::avx4:
        return (inc == 1 || inc == -1) ? model_avx4_unit(x, n) : model_strided_one_sum(x, n, inc);
    case sorder::sse_peel: return model_snrm2_sse(x, n, inc, true);
    case sorder::sse_nopeel: return model_snrm2_sse(x, n, inc, false);
    }
    return -1;
}

// scnrm2, AVX-512 body, in terms of complex elements: four accumulators of
// eight lanes (four elements each), blocks of 16 elements, then groups of
// eight, four, two and one element as n mod 16 says.
float model_scnrm2_avx512_unit(const float* x, qvr_int n) {
    double A[4][8] = {};
    qvr_int k = 0;  // element index
    auto add4 = [&](double* acc) {  // four elements into eight lanes
        for (int l = 0; l < 8; ++l) acc[l] += sq(x[2 * k + l]);
        k += 4;
    };
    for (qvr_int b = 0; b < n / 16; ++b)
        for (int j = 0; j < 4; ++j) add4(A[j]);
    for (int l = 0; l < 8; ++l) {
        A[0][l] += A[2][l];
        A[1][l] += A[3][l];
    }
    if (n % 16 >= 8) {
        add4(A[0]);
        add4(A[1]);
    }
    for (int l = 0; l < 8; ++l) A[0][l] += A[1][l];
    if (n % 8 >= 4) add4(A[0]);
    double f4[4], f2[2];
    for (int l = 0; l < 4; ++l) f4[l] = A[0][l] + A[0][l + 4];
    if (n % 4 >= 2) {
        for (int l = 0; l < 4; ++l) f4[l] += sq(x[2 * k + l]);
        k += 2;
    }
    for (int l = 0; l < 2; ++l) f2[l] = f4[l] + f4[l + 2];
    if (n % 2) {
        for (int l = 0; l < 2; ++l) f2[l] += sq(x[2 * k + l]);
    }
    return static_cast<float>(std::sqrt(f2[0] + f2[1]));
}

// scnrm2, AVX2 body: four accumulators of four lanes (two elements each);
// group g of each 16-element block into A(g mod 4).
float model_scnrm2_avx4_unit(const float* x, qvr_int n) {
    double A[4][4] = {};
    qvr_int k = 0;
    auto add2 = [&](double* acc) {
        for (int l = 0; l < 4; ++l) acc[l] += sq(x[2 * k + l]);
        k += 2;
    };
    for (qvr_int b = 0; b < n / 16; ++b)
        for (int g = 0; g < 8; ++g) add2(A[g % 4]);
    if (n % 16 >= 8)
        for (int g = 0; g < 4; ++g) add2(A[g]);
    for (int l = 0; l < 4; ++l) {
        A[0][l] += A[2][l];
        A[1][l] += A[3][l];
    }
    if (n % 8 >= 4) {
        add2(A[0]);
        add2(A[1]);
    }
    for (int l = 0; l < 4; ++l) A[0][l] += A[1][l];
    if (n % 4 >= 2) add2(A[0]);
    double f2[2] = {A[0][0] + A[0][2], A[0][1] + A[0][3]};
    if (n % 2)
        for (int l = 0; l < 2; ++l) f2[l] += sq(x[2 * k + l]);
    return static_cast<float>(std::sqrt(f2[0] + f2[1]));
}

float model_scnrm2_strided_pair(const float* x, qvr_int n, qvr_int inc) {
    const qvr_int s = inc < 0 ? -inc : inc;
    double re = 0, im = 0;
    for (qvr_int k = 0; k < n; ++k) {
        re += sq(x[2 * k * s]);
        im += sq(x[2 * k * s + 1]);
    }
    return static_cast<float>(std::sqrt(re + im));
}

float model_scnrm2_sse(const float* x, qvr_int n, qvr_int inc, bool peel) {
    acc8_model A;
    auto put = [&](int j, const float* e) {
        A.a[j][0] += sq(e[0]);
        A.a[j][1] += sq(e[1]);
    };
    if (inc == 1 || inc == -1) {
        const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(x);
        qvr_int k = 0;
        bool unaligned = false;
        if (peel && addr % 16 == 8) put(0, x + 2 * k++);
        if (peel && addr % 8 != 0) unaligned = true;
        for (; n - k >= 32; k += 32)
            for (int j = 0; j < 32; ++j) put(j % 8, x + 2 * (k + j));
        for (int piece : {16, 8, 4})
            if (n - k >= piece) {
                for (int j = 0; j < piece; ++j) put(j % 8, x + 2 * (k + j));
                k += piece;
            }
        if (unaligned) {
            for (; k < n; ++k) put(0, x + 2 * k);
        } else {
            if (n - k >= 2) {
                put(0, x + 2 * k);
                put(1, x + 2 * k + 2);
                k += 2;
            }
            if (n - k >= 1) put(0, x + 2 * k);
        }
        return A.result();
    }
    if (inc == 0) {
        for (qvr_int k = 0; k < n; ++k) put(0, x);
        return A.result();
    }
    const float* p = inc < 0 ? x + 2 * (n - 1) * -inc : x;
    qvr_int k = 0;
    for (; n - k >= 4; k += 4)
        for (int j = 0; j < 4; ++j) put(j, p + 2 * (k + j) * inc);
    if (n - k >= 2) {
        put(0, p + 2 * k * inc);
        put(1, p + 2 * (k + 1) * inc);
        k += 2;
    }
    if (n - k >= 1) put(0, p + 2 * k * inc);
    return A.result();
}

float scnrm2_model(sorder o, const float* x, qvr_int n, qvr_int inc) {
    if (n < 1) return 0.0f;
    const bool unit = inc == 1 || inc == -1;
    switch (o) {
    case sorder::avx512: return unit ? model_scnrm2_avx512_unit(x, n) : model_scnrm2_strided_pair(x, n, inc);
    case sorder::avx4: return unit ? model_scnrm2_avx4_unit(x, n) : model_scnrm2_strided_pair(x, n, inc);
    case sorder::sse_peel: return model_scnrm2_sse(x, n, inc, true);
    case sorder::sse_nopeel: return model_scnrm2_sse(x, n, inc, false);
    }
    return -1;
}

// dnrm2 models. The x87 model runs under the default control word of the
// process (64-bit significand), four partial sums at unit stride.
double model_dnrm2_x87(const double* x, qvr_int n, qvr_int inc) {
    if (n < 1) return 0.0;
    const qvr_int s = inc < 0 ? -inc : inc;
    long double T = 0.0L;
    if (s == 1) {
        long double S[4] = {};
        const qvr_int m = n / 4 * 4;
        for (qvr_int i = 0; i < m; ++i) S[i % 4] += static_cast<long double>(x[i]) * static_cast<long double>(x[i]);
        long double E = S[0] + S[2], O = S[1] + S[3];
        if (n % 4 >= 2) {
            E += static_cast<long double>(x[m]) * x[m];
            O += static_cast<long double>(x[m + 1]) * x[m + 1];
        }
        T = O + E;
        if (n % 2) T += static_cast<long double>(x[n - 1]) * x[n - 1];
    } else {
        for (qvr_int i = 0; i < n; ++i) T += static_cast<long double>(x[i * s]) * x[i * s];
    }
    return static_cast<double>(sqrtl(T));
}

double model_dnrm2_scaled(const double* x, qvr_int n, qvr_int inc) {
    if (n < 1) return 0.0;
    if (n == 1) return std::fabs(x[0]);
    const qvr_int s = inc < 0 ? -inc : inc;
    double scale = 0.0, ssq = 1.0;
    for (qvr_int i = 0; i < n; ++i) {
        const double v = x[i * s];
        if (v == 0.0) continue;
        const double a = std::fabs(v);
        if (a > scale) {
            const double r = scale / a;
            ssq = ssq * r * r;
            scale = a;
            ssq = ssq + 1.0;
        } else {
            const double t = a / scale;
            ssq = ssq + t * t;
        }
    }
    return scale * std::sqrt(ssq);
}

double dnrm2_model(dorder o, const double* x, qvr_int n, qvr_int inc) {
    return o == dorder::x87 ? model_dnrm2_x87(x, n, inc) : model_dnrm2_scaled(x, n, inc);
}

// ---------------------------------------------------------------------------
// Data: values of widely spread magnitudes and both signs, so that a change
// in the grouping of the sum shows in the last bits.

template <class T>
std::vector<T> spread_values(std::size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> ex(-12, 12);
    std::vector<T> v(count);
    for (auto& e : v) e = static_cast<T>(std::ldexp(mant(gen), ex(gen)));
    return v;
}

// Data whose single-precision norm sits near a rounding tie, so that the
// grouping of the double sum shows in the float result. The anchor values 1,
// 2^-12 and 2^-12 give 1 + 2^-23; m^2 = 1 + 2^-23 + 2^-48, m the midpoint
// between 1 and the next float, lies 64 tiny squares (2^-54, from values
// +-2^-27) above. A tiny square added to an accumulator that already holds 1 is
// lost (less than half a unit), a run of them summed apart survives and is
// rounded when it meets the anchor, so the count of tiny squares that count,
// and with it the rounding of the result, depends on which values share an
// accumulator and in which order the accumulators are combined. Short vectors
// use 2^-24 (square 2^-48) as a fourth anchor and a few tiny values. Values go
// to random visited slots (both parts of complex elements), the rest are zero,
// and everything is scaled by a random power of two.
std::vector<float> near_tie(std::size_t len, qvr_int n, qvr_int inc, int per_element, unsigned seed) {
    std::vector<float> v(len, 0.0f);
    const qvr_int s = inc < 0 ? -inc : inc;
    std::vector<std::size_t> slots;
    const qvr_int visited = s == 0 ? 1 : n;
    for (qvr_int k = 0; k < visited; ++k)
        for (int part = 0; part < per_element; ++part)
            slots.push_back(static_cast<std::size_t>(k * s * per_element + part));
    std::mt19937 gen(seed);
    std::shuffle(slots.begin(), slots.end(), gen);
    std::vector<float> anchors = {1.0f, 0x1p-12f, 0x1p-12f};
    int k_tiny = 56 + static_cast<int>(gen() % 25);
    if (slots.size() < anchors.size() + k_tiny) {
        anchors.push_back(0x1p-24f);
        k_tiny = 6 + static_cast<int>(gen() % 15);
    }
    if (slots.size() < anchors.size() + k_tiny) return spread_values<float>(len, seed);
    const int scale = static_cast<int>(gen() % 41) - 20;
    std::size_t next = 0;
    for (float a : anchors) v[slots[next++]] = std::ldexp(a, scale);
    for (int t = 0; t < k_tiny; ++t) v[slots[next++]] = std::ldexp((gen() & 1) ? 0x1p-27f : -0x1p-27f, scale);
    return v;
}

// The values of `v` placed `offset` bytes past a 64-byte boundary.
template <class T> qvr_test::placed_vector<T> placed(const std::vector<T>& v, int offset) {
    return qvr_test::place_values(v, vector_place::at_offset(static_cast<std::size_t>(offset)));
}

// Values a vector of n elements of `per_element` values spans.
std::size_t extent(qvr_int n, qvr_int inc, int per_element) {
    return static_cast<std::size_t>(span(n, inc) * per_element);
}

template <class T> ::testing::AssertionResult exact(T got, T want) {
    if (qvr_test::same_bits(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << qvr_test::bits_text(got) << ", want "
                                         << qvr_test::bits_text(want);
}

// One norm: its members, values per element, model, the byte offsets it is
// tried at, and its data (trial 0 spread values, the others near a rounding
// tie of the single result).
struct snrm2_t {
    using real = float;
    static constexpr const char* name = "snrm2";
    static constexpr int width = 1;
    static constexpr const auto& members = snrm2_members;
    static inline const std::vector<int> offsets = {0, 4, 8, 12};
    static constexpr unsigned trials = 9;
    static std::vector<float> data(qvr_int n, qvr_int inc, int off, unsigned trial) {
        const unsigned seed = static_cast<unsigned>(n * 31 + inc * 7 + off) * 16 + trial;
        const std::size_t len = extent(n, inc, 1);
        return trial == 0 ? spread_values<float>(len, seed) : near_tie(len, n, inc, 1, seed);
    }
    static float model(const smember& m, const float* x, qvr_int n, qvr_int inc) {
        return snrm2_model(m.order, x, n, inc);
    }
};
struct scnrm2_t {
    using real = float;
    static constexpr const char* name = "scnrm2";
    static constexpr int width = 2;
    static constexpr const auto& members = scnrm2_members;
    static inline const std::vector<int> offsets = {0, 4, 8, 12};
    static constexpr unsigned trials = 9;
    static std::vector<float> data(qvr_int n, qvr_int inc, int off, unsigned trial) {
        const unsigned seed = static_cast<unsigned>(n * 37 + inc * 7 + off) * 16 + trial;
        const std::size_t len = extent(n, inc, 2);
        return trial == 0 ? spread_values<float>(len, seed) : near_tie(len, n, inc, 2, seed);
    }
    static float model(const smember& m, const float* x, qvr_int n, qvr_int inc) {
        return scnrm2_model(m.order, x, n, inc);
    }
};
struct dnrm2_t {
    using real = double;
    static constexpr const char* name = "dnrm2";
    static constexpr int width = 1;
    static constexpr const auto& members = dnrm2_members;
    static inline const std::vector<int> offsets = {0, 8};
    static constexpr unsigned trials = 1;
    static std::vector<double> data(qvr_int n, qvr_int inc, int off, unsigned) {
        return spread_values<double>(extent(n, inc, 1), static_cast<unsigned>(n * 41 + inc + off));
    }
    static double model(const dmember& m, const double* x, qvr_int n, qvr_int inc) {
        return dnrm2_model(m.order, x, n, inc);
    }
};

template <class F> class Nrm2Members : public ::testing::Test {};
using norms = ::testing::Types<snrm2_t, scnrm2_t, dnrm2_t>;
TYPED_TEST_SUITE(Nrm2Members, norms, qvr_test::by_name);

TYPED_TEST(Nrm2Members, MatchesItsOrderOfSummation) {
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) {
        for (qvr_int n : counts)
            for (qvr_int inc : incs)
                for (int off : TypeParam::offsets)
                    for (unsigned trial = 0; trial < TypeParam::trials; ++trial) {
                        const auto buf = placed(TypeParam::data(n, inc, off, trial), off);
                        ASSERT_TRUE(exact(m.fn(&n, buf.data(), &inc), TypeParam::model(m, buf.data(), n, inc)))
                            << TypeParam::name << "_" << m.tag << " n=" << n << " inc=" << inc << " off=" << off
                            << " trial=" << trial;
                    }
    });
}

// No member reads outside its n elements: the vector ends at an inaccessible
// page, or starts right after one.
TYPED_TEST(Nrm2Members, StaysInsideTheVector) {
    using T = typename TypeParam::real;
    qvr_test::for_each_runnable(TypeParam::members, [](const auto& m) {
        for (qvr_int n : {qvr_int(1), qvr_int(3), qvr_int(17), qvr_int(100), qvr_int(1000)})
            for (qvr_int inc : {qvr_int(1), qvr_int(-1), qvr_int(2), qvr_int(-3), qvr_int(0)}) {
                const auto v = spread_values<T>(extent(n, inc, TypeParam::width), 3);
                for (auto side : qvr_test::both_guard_sides) {
                    const auto g = qvr_test::place_values(v, vector_place::guarded(side));
                    EXPECT_TRUE(std::isfinite(m.fn(&n, g.data(), &inc)))
                        << TypeParam::name << "_" << m.tag << " n=" << n << " inc=" << inc;
                }
            }
    });
}

// Values at the ends of the range: squares formed in double (or extended)
// precision neither overflow nor underflow; a single result beyond the single
// range becomes +infinity; NaN propagates.
void snrm2_extremes(const smember& m) {
    SCOPED_TRACE(std::string("snrm2_") + m.tag);
    const qvr_int one = 1, two = 2, four = 4, zero = 0;
    const float big[2] = {3e38f, 3e38f};
    EXPECT_EQ(m.fn(&two, big, &one), INFINITY);
    const float large[2] = {2e38f, 1e37f};
    EXPECT_EQ(m.fn(&two, large, &one), static_cast<float>(std::sqrt(sq(2e38f) + sq(1e37f))));
    const float tiny[2] = {1e-45f, 1e-45f};
    EXPECT_EQ(m.fn(&two, tiny, &one), static_cast<float>(std::sqrt(2 * sq(1e-45f))));
    const float three = 3.0f;
    EXPECT_EQ(m.fn(&four, &three, &zero), 6.0f);
    const float withnan[3] = {1.0f, NAN, 2.0f};
    const qvr_int n3 = 3;
    EXPECT_TRUE(std::isnan(m.fn(&n3, withnan, &one)));
    const qvr_int neg = -5;
    EXPECT_EQ(m.fn(&neg, big, &one), 0.0f);
}
TEST(Snrm2, ExtremeValues) { qvr_test::for_each_runnable(snrm2_members, snrm2_extremes); }

void scnrm2_extremes(const smember& m) {
    SCOPED_TRACE(std::string("scnrm2_") + m.tag);
    const qvr_int one = 1, neg = -1, zero = 0, two = 2, three = 3;
    const float big[4] = {3e38f, 3e38f, 0.0f, 0.0f};
    EXPECT_EQ(m.fn(&one, big, &one), INFINITY);
    const float small[4] = {1e-45f, -1e-45f, 1e-40f, 0.0f};
    const float want = static_cast<float>(std::sqrt(2 * sq(1e-45f) + sq(1e-40f)));
    EXPECT_EQ(m.fn(&two, small, &one), want);
    EXPECT_EQ(m.fn(&two, small, &neg), want);
    // Increment 0: the first element n times.
    const float e[2] = {3.0f, 4.0f};
    EXPECT_EQ(m.fn(&three, e, &zero), static_cast<float>(std::sqrt(27.0 + 48.0)));
    // Increments 3 and -3 visit the same elements.
    const auto v = spread_values<float>(2 * 13, 5);
    const qvr_int n5 = 5, p3 = 3, m3 = -3;
    EXPECT_NEAR(m.fn(&n5, v.data(), &p3), m.fn(&n5, v.data(), &m3), 1e-6 * m.fn(&n5, v.data(), &p3));
}
TEST(Scnrm2, ExtremeValues) { qvr_test::for_each_runnable(scnrm2_members, scnrm2_extremes); }

void dnrm2_extremes(const dmember& m) {
    SCOPED_TRACE(std::string("dnrm2_") + m.tag);
    const qvr_int one = 1, two = 2, zero = 0, n3 = 3, neg = -2;
    const double huge[2] = {1e300, 1e300};
    EXPECT_NEAR(m.fn(&two, huge, &one), 1.4142135623730951e300, 1e285);
    const double small[2] = {1e-300, 1e-300};
    EXPECT_NEAR(m.fn(&two, small, &one), 1.4142135623730951e-300, 1e-315);
    const double zeros[3] = {0.0, -0.0, 0.0};
    EXPECT_TRUE(exact(m.fn(&n3, zeros, &one), 0.0));
    const double with_inf[2] = {INFINITY, 1.0};
    EXPECT_EQ(m.fn(&two, with_inf, &one), INFINITY);
    const double two_inf[2] = {INFINITY, -INFINITY};
    if (m.order == dorder::scaled)
        EXPECT_TRUE(std::isnan(m.fn(&two, two_inf, &one)));  // inf / inf in the scaled sum
    else
        EXPECT_EQ(m.fn(&two, two_inf, &one), INFINITY);
    const double withnan[3] = {1.0, NAN, 2.0};
    EXPECT_TRUE(std::isnan(m.fn(&n3, withnan, &one)));
    const double single = -7.25;
    EXPECT_EQ(m.fn(&one, &single, &neg), 7.25);
    EXPECT_EQ(m.fn(&one, &single, &zero), 7.25);
}
TEST(Dnrm2, ExtremeValues) { qvr_test::for_each_runnable(dnrm2_members, dnrm2_extremes); }

// The extended-precision body raises the x87 precision to 64 bits for the
// call whatever the caller set, and gives the caller's control word back.
uint16_t get_cw() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void set_cw(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

void dnrm2_control_word(const dmember& m) {
    SCOPED_TRACE(std::string("dnrm2_") + m.tag);
    const uint16_t original = get_cw();
    const qvr_int one = 1, zero_n = 0;
    for (qvr_int n : {qvr_int(1), qvr_int(7), qvr_int(100), qvr_int(3751)}) {
        const auto v = spread_values<double>(static_cast<std::size_t>(n), static_cast<unsigned>(n));
        const double want = dnrm2_model(m.order, v.data(), n, 1);  // under the default (extended) precision
        const uint16_t caller = static_cast<uint16_t>((original & ~0x300) | 0x200);  // 53-bit precision
        set_cw(caller);
        const double got = m.fn(&n, v.data(), &one);
        const uint16_t after = get_cw();
        const double empty = m.fn(&zero_n, v.data(), &one);
        const uint16_t after_empty = get_cw();
        set_cw(original);
        EXPECT_TRUE(exact(got, want)) << "n=" << n;
        EXPECT_EQ(after, caller);
        EXPECT_EQ(after_empty, caller);
        EXPECT_TRUE(exact(empty, 0.0));
    }
}
TEST(Dnrm2, X87ControlWordIsRestored) { qvr_test::for_each_runnable(dnrm2_members, dnrm2_control_word); }

// The reproducible members give the same bits wherever the vector lies.
TEST(Nrm2Reproducible, ResultDoesNotDependOnTheAddress) {
    for (qvr_int n : {qvr_int(3), qvr_int(33), qvr_int(100), qvr_int(3751)})
        for (qvr_int inc : {qvr_int(1), qvr_int(-1)}) {
            const auto s = spread_values<float>(static_cast<std::size_t>(2 * n), static_cast<unsigned>(n));
            const auto d = spread_values<double>(static_cast<std::size_t>(n), static_cast<unsigned>(n));
            const auto s0 = placed(s, 0);
            const auto d0 = placed(d, 0);
            const float sn = qvr::snrm2_cnr(&n, s0.data(), &inc), cn = qvr::scnrm2_cnr(&n, s0.data(), &inc);
            const double dn = qvr::dnrm2_cnr(&n, d0.data(), &inc);
            for (int off : {4, 8, 12}) {
                const auto so = placed(s, off);
                const auto dd = placed(d, off);
                EXPECT_TRUE(exact(qvr::snrm2_cnr(&n, so.data(), &inc), sn)) << n << " " << off;
                EXPECT_TRUE(exact(qvr::scnrm2_cnr(&n, so.data(), &inc), cn)) << n << " " << off;
                EXPECT_TRUE(exact(qvr::dnrm2_cnr(&n, dd.data(), &inc), dn)) << n << " " << off;
            }
        }
}

// The dispatchers of the norms and of the index searches take the member of
// the chosen code-path index, and the reproducible member at indexes 0 and 2
// unless the branch is OFF. The probe names, per family, the members that
// answer like the dispatcher on data that tells the bodies apart.
std::vector<std::string> same_body(const std::string& family, const std::string& tag) {
    static const std::vector<std::vector<std::string>> norms = {
        {"avx512", "avx512m"}, {"avx2", "avx"}, {"sse42", "ssse3", "sse2"}, {"cnr"}};
    static const std::vector<std::vector<std::string>> dnorm = {{"avx512", "avx512m", "avx2", "avx"},
                                                                {"sse42", "ssse3", "sse2", "cnr"}};
    static const std::vector<std::vector<std::string>> search = {
        {"avx512"}, {"avx512m"}, {"avx2"}, {"avx", "sse42", "ssse3", "sse2"}, {"cnr"}};
    const auto& classes = family == "dnrm2" ? dnorm : (family == "snrm2" || family == "scnrm2") ? norms : search;
    for (const auto& c : classes)
        for (const auto& t : c)
            if (t == tag) return c;
    return {tag};
}

TEST(Nrm2SearchDispatch, EachIndexTakesItsMember) {
    const std::vector<std::string> runnable = qvr_test::runnable_paths();
    const char* families[] = {"snrm2", "scnrm2", "dnrm2", "isamax", "isamin", "icamax", "icamin", "idamax"};
    for (const qvr_test::dispatch_row& r : qvr_test::runnable_dispatch_rows()) {
        const qvr_test::probe_result p = qvr_test::run_probe("level1_nrm2_iamax", runnable, qvr_test::dispatch_env(r));
        ASSERT_EQ(p.exit_code, 0) << p.err;
        std::istringstream lines(p.out);
        std::string line;
        for (const char* family : families) {
            ASSERT_TRUE(std::getline(lines, line)) << p.out;
            std::istringstream words(line);
            std::string name, t;
            words >> name;
            EXPECT_EQ(name, family);
            std::set<std::string> got;
            while (words >> t) got.insert(t);
            const auto cls = same_body(family, r.member);
            const std::string where = std::string(family) + " with " + qvr_test::describe(r);
            for (const std::string& tag : runnable) {
                const bool in_class = std::find(cls.begin(), cls.end(), tag) != cls.end();
                // Every member of the chosen body answers alike; every other body
                // answers differently on the probe's data (which was checked to
                // tell apart the bodies below AVX-512; the two AVX-512 bodies need
                // not differ from the others there, whichever of them is chosen).
                const bool wide_chosen = std::string(r.member) == "avx512" || std::string(r.member) == "avx512m";
                if (in_class) {
                    EXPECT_TRUE(got.count(tag)) << where << ": " << line;
                } else if (tag != "avx512" && tag != "avx512m" && !wide_chosen) {
                    EXPECT_FALSE(got.count(tag)) << where << ": " << line;
                }
            }
        }
    }
}

}  // namespace
