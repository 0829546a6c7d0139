// Single-precision GEMV members of the baseline, SSSE3 and reproducible paths
// against a scalar model of their stated summation order, bit for bit (the
// behaviours both precisions share are in gemv_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/gemm_fixtures.h"

namespace {

using qvr_test::placement;

using sgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const float *, const float *,
                          const qvr_int *, const float *, const qvr_int *, const float *, float *, const qvr_int *,
                          qvr_len);

struct member {
    const char *name;
    sgemv_fn fn;
    bool peel;
    bool sum_first;  // y's stride 0: a four-column row sums its products before adding them
};
const member members[] = {{"sse2", qvr::sgemv_sse2, true, false},
                          {"ssse3", qvr::sgemv_ssse3, true, true},
                          {"cnr", qvr::sgemv_cnr, false, false}};

// Floats from r to its next 16-byte boundary; -1 when r is not 4-byte aligned.
int64_t peel_of(const void *r) {
    const uintptr_t ad = reinterpret_cast<uintptr_t>(r);
    if (ad & 3) return -1;
    return static_cast<int64_t>(((16 - (ad & 15)) & 15) / 4);
}

float combine4(const float l[4]) { return (l[0] + l[2]) + (l[1] + l[3]); }

// The model. `y` is a copy of the caller's y; `real_y` is where the member's
// y lies (the baseline member peels to its alignment).
struct gemv_model {
    bool peel;
    bool sum_first;
    char trans;
    int64_t m, n;
    float alpha, beta;
    const float *a;
    int64_t lda;
    const float *x;
    int64_t incx;
    float *y;
    int64_t incy;
    const float *real_y;

    float A(int64_t i, int64_t j) const { return a[i + j * lda]; }

    void run() {
        if (m == 0 || n == 0) return;
        if (alpha == 0.0f && beta == 1.0f) return;
        const bool nt = trans == 'N' || trans == 'n';
        const int64_t lenx = nt ? n : m, leny = nt ? m : n;
        const int64_t kx = incx < 0 ? (1 - lenx) * incx : 0, ky = incy < 0 ? (1 - leny) * incy : 0;
        auto X = [&](int64_t q) { return x[kx + q * incx]; };
        auto Y = [&](int64_t q) -> float & { return y[ky + q * incy]; };

        // Beta pass.
        if (beta != 1.0f) {
            if (incy == 0) {
                if (beta == 0.0f) {
                    y[0] = 0.0f;
                } else if (leny >= 8) {
                    float l[4] = {y[0], 1.0f, 1.0f, 1.0f};
                    for (int64_t s = 0; s < leny / 8; ++s)
                        for (int rep = 0; rep < 2; ++rep)
                            for (float &v : l) v = v * beta;
                    float r = (l[0] * l[2]) * (l[1] * l[3]);
                    for (int64_t s = 0; s < leny % 8; ++s) r = r * beta;
                    y[0] = r;
                } else {
                    for (int64_t s = 0; s < leny; ++s) y[0] = y[0] * beta;
                }
            } else {
                for (int64_t q = 0; q < leny; ++q) Y(q) = beta == 0.0f ? 0.0f : Y(q) * beta;
            }
        }
        if (alpha == 0.0f) return;

        if (nt) {
            std::vector<float> t(static_cast<size_t>(n));
            for (int64_t j = 0; j < n; ++j) t[static_cast<size_t>(j)] = alpha * X(j);
            auto chain = [&](float v, int64_t i, int64_t c0, int64_t w) {
                for (int64_t c = c0; c < c0 + w; ++c) v = v + t[static_cast<size_t>(c)] * A(i, c);
                return v;
            };
            if (incx == 1 && incy == 1) {
                struct pass {
                    int64_t c0, w;
                };
                std::vector<pass> passes;
                int64_t c = 0;
                for (; c + 8 <= n; c += 8) passes.push_back({c, 8});
                if ((n / 4) % 2 == 1) passes.push_back({c, 4}), c += 4;
                if (n % 4 >= 2) passes.push_back({c, 2}), c += 2;
                if (n % 2 == 1) passes.push_back({c, 1});
                for (const pass &ps : passes) {
                    int64_t p = 0;
                    if (peel) {
                        p = peel_of(real_y);
                        if (p < 0 || m < p + (ps.w == 8 ? 4 : 8)) p = 0;  // whole pass one row at a time
                    }
                    for (int64_t i = 0; i < m; ++i) {
                        if (i < p && ps.w == 8) {
                            const float u = chain(Y(i), i, ps.c0, 4);
                            const float v = chain(t[static_cast<size_t>(ps.c0 + 4)] * A(i, ps.c0 + 4), i, ps.c0 + 5, 3);
                            Y(i) = u + v;
                        } else {
                            Y(i) = chain(Y(i), i, ps.c0, ps.w);
                        }
                    }
                }
            } else if (incy != 0) {
                for (int64_t j = 0; j < n; ++j)
                    for (int64_t i = 0; i < m; ++i) Y(i) = Y(i) + t[static_cast<size_t>(j)] * A(i, j);
            } else {
                int64_t c = 0;
                while (c < n) {
                    const int64_t w = c + 4 <= n ? 4 : 1;
                    int64_t p = 0;
                    bool lanes = m >= 8;
                    if (peel) {
                        p = peel_of(a + (c + w - 1) * lda);
                        lanes = p >= 0 && m >= p + 8;
                    }
                    // A row done one at a time.
                    auto row = [&](float v, int64_t i) {
                        if (!(sum_first && w == 4)) return chain(v, i, c, w);
                        return v + chain(t[static_cast<size_t>(c)] * A(i, c), i, c + 1, 3);
                    };
                    float y0 = y[0];
                    int64_t i = 0;
                    if (lanes) {
                        for (; i < p; ++i) y0 = row(y0, i);
                        float l1[4] = {y0, 0, 0, 0}, l2[4] = {0, 0, 0, 0};
                        for (; i + 8 <= m; i += 8)
                            for (int l = 0; l < 4; ++l) {
                                l1[l] = chain(l1[l], i + l, c, w);
                                l2[l] = chain(l2[l], i + 4 + l, c, w);
                            }
                        float q[4];
                        for (int l = 0; l < 4; ++l) q[l] = l1[l] + l2[l];
                        y0 = combine4(q);
                    }
                    for (; i < m; ++i) y0 = row(y0, i);
                    y[0] = y0;
                    c += w;
                }
            }
            return;
        }

        // Transposed.
        auto term = [&](int64_t i, int64_t j) { return X(i) * A(i, j); };
        auto finish = [&](int64_t j, float s) { Y(j) = Y(j) + alpha * s; };
        const int64_t n4 = n / 4 * 4;
        for (int64_t c = 0; c < n4; c += 4) {
            int64_t p = 0;
            bool lanes = m - 1 >= 4;
            if (peel) {
                p = peel_of(a + 1 + (c + 3) * lda);
                lanes = p >= 0 && m - 1 >= p + 4;
            }
            for (int64_t j = c; j < c + 4; ++j) {
                float s = term(0, j);
                int64_t i = 1;
                if (lanes) {
                    for (; i < 1 + p; ++i) s = s + term(i, j);
                    float l[4] = {s, 0, 0, 0};
                    for (; i + 4 <= m; i += 4)
                        for (int q = 0; q < 4; ++q) l[q] = l[q] + term(i + q, j);
                    s = combine4(l);
                }
                for (; i < m; ++i) s = s + term(i, j);
                finish(j, s);
            }
        }
        if (incx == 1 && incy == 1) {
            int64_t p = 0;
            bool lanes = m - 1 >= 8;
            if (peel) {
                p = peel_of(x + 1);
                lanes = p >= 0 && m - 1 >= p + 8;
            }
            for (int64_t j = n4; j < n; ++j) {
                const bool second_of_pair = n % 4 >= 2 && j == n4 + 1;
                float s = term(0, j);
                int64_t i = 1;
                if (lanes) {
                    for (; i < 1 + p; ++i) s = s + term(i, j);
                    float l1[4] = {s, 0, 0, 0}, l2[4] = {0, 0, 0, 0};
                    for (; i + 8 <= m; i += 8)
                        for (int q = 0; q < 4; ++q) {
                            if (second_of_pair) {
                                // Both halves of the step into one accumulator.
                                l1[q] = l1[q] + term(i + q, j);
                                l1[q] = l1[q] + term(i + 4 + q, j);
                            } else {
                                l1[q] = l1[q] + term(i + q, j);
                                l2[q] = l2[q] + term(i + 4 + q, j);
                            }
                        }
                    float q4[4];
                    for (int q = 0; q < 4; ++q) q4[q] = l1[q] + l2[q];
                    s = second_of_pair ? combine4(l1) : combine4(q4);
                }
                for (; i < m; ++i) s = s + term(i, j);
                finish(j, s);
            }
        } else {
            for (int64_t j = n4; j < n; ++j) {
                float acc[8] = {term(0, j), 0, 0, 0, 0, 0, 0, 0};
                const int64_t steps = (m - 1) / 8;
                for (int64_t st = 0; st < steps; ++st)
                    for (int q = 0; q < 8; ++q) acc[q] = acc[q] + term(1 + 8 * st + q, j);
                float s = acc[0];
                for (int q = 1; q < 8; ++q) s = s + acc[q];
                for (int64_t r = m - 1; r >= 1 + 8 * steps; --r) s = s + term(r, j);
                finish(j, s);
            }
        }
    }
};

struct gemv_case {
    char trans;
    int64_t m, n, incx, incy;
};

// One call of `mb` against the model, with A, x and y moved by `shift`
// floats from a 64-byte boundary (the baseline member's peel follows them).
void check_case(const member &mb, const gemv_case &gc, float alpha, float beta, int64_t shift, int64_t lda_pad,
                uint32_t seed) {
    const bool nt = gc.trans == 'N' || gc.trans == 'n';
    const int64_t lenx = nt ? gc.n : gc.m, leny = nt ? gc.m : gc.n;
    const int64_t lda = (gc.m > 0 ? gc.m : 1) + lda_pad;
    const int64_t na = gc.n > 0 ? (gc.n - 1) * lda + gc.m : 1;
    const int64_t nx = lenx > 0 ? 1 + (lenx - 1) * std::abs(gc.incx) : 1;
    const int64_t ny = leny > 0 ? 1 + (leny - 1) * std::abs(gc.incy) : 1;
    const placement pl{placement::shifted, shift};
    qvr_test::gemm_array<float> a(na, pl), x(nx, placement{placement::shifted, (shift + 1) % 4}),
        y(ny, placement{placement::shifted, (shift + 2) % 4});
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int64_t q = 0; q < na; ++q) a.data()[q] = d(gen);
    for (int64_t q = 0; q < nx; ++q) x.data()[q] = d(gen);
    for (int64_t q = 0; q < ny; ++q) y.data()[q] = d(gen);
    std::vector<float> want(y.data(), y.data() + ny);
    gemv_model md{mb.peel, mb.sum_first, gc.trans, gc.m, gc.n, alpha, beta, a.data(), lda, x.data(), gc.incx, want.data(), gc.incy,
                  y.data()};
    md.run();
    const char tr = gc.trans;
    mb.fn(&tr, &gc.m, &gc.n, &alpha, a.data(), &lda, x.data(), &gc.incx, &beta, y.data(), &gc.incy, 1);
    EXPECT_TRUE(qvr_test::same_bits(y.data(), want.data(), ny, 1, ny, ny))
        << mb.name << " trans " << gc.trans << " m " << gc.m << " n " << gc.n << " incx " << gc.incx << " incy "
        << gc.incy << " alpha " << alpha << " beta " << beta << " shift " << shift << " lda " << lda;
}

// Row counts 1 to 17 and column counts 1 to 9 reach every pass, step, peel
// and remainder; each member and stride pattern at every alignment.
TEST(Sgemv, MatchesModel) {
    const int64_t strides[][2] = {{1, 1}, {2, 1}, {1, -2}, {-3, 2}, {1, 0}, {-2, 0}};
    const char transes[] = {'N', 'n', 'T', 'c', 'x'};
    uint32_t seed = 1;
    for (const member &mb : members)
        for (char tr : transes)
            for (const auto &st : strides)
                for (int64_t m = 1; m <= 17; m += (m < 10 ? 1 : 3))
                    for (int64_t n = 1; n <= 9; ++n) {
                        const float beta = (seed % 3 == 0) ? 1.0f : (seed % 3 == 1) ? -0.75f : 0.0f;
                        check_case(mb, {tr, m, n, st[0], st[1]}, 1.25f, beta, static_cast<int64_t>(seed % 4),
                                   static_cast<int64_t>(seed % 3), seed);
                        ++seed;
                    }
}

// Longer vectors, where the lanes hold many steps and the peel matters.
TEST(Sgemv, MatchesModelOnLongerVectors) {
    uint32_t seed = 5000;
    for (const member &mb : members)
        for (char tr : {'N', 'T'})
            for (const auto &st : {std::pair<int64_t, int64_t>{1, 1}, {3, 1}, {1, 0}, {-1, -1}})
                for (int64_t shift = 0; shift < 4; ++shift)
                    check_case(mb, {tr, 203, 37, st.first, st.second}, -0.5f, 0.5f, shift, 1, seed++);
}

// The sizes of the wider members' tables (one to 2001 rows, up to 257
// columns), strides, lda and placements rotating through their lists.
TEST(Sgemv, MatchesModelOverLongTable) {
    const int64_t rows[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 65, 511, 512, 513, 1000, 1001, 2001};
    const int64_t incs[] = {1, 2, -1, -3};
    const char transes[] = {'N', 'T', 'C', 't', 'n', 'z'};
    uint32_t seed = 9000;
    for (const member &mb : members) {
        auto one = [&](int64_t m, int64_t n) {
            const int64_t incx = seed % 9 == 4 ? 0 : incs[seed % 4], incy = incs[(seed / 4) % 4];
            check_case(mb, {transes[seed % 6], m, n, incx, incy}, 0.75f, seed % 7 == 0 ? 0.0f : -1.25f,
                       static_cast<int64_t>(seed % 4), static_cast<int64_t>(seed % 3), seed);
            ++seed;
        };
        for (int64_t m : rows)
            for (int64_t n = 1; n <= 9; ++n) one(m, n);
        for (int64_t n : {127, 128, 129, 257})
            for (int64_t m : {1, 17, 33, 1001}) one(m, n);
    }
}

// y's stride 0: y[0] is multiplied by beta leny times (7: single products,
// 8: the four lanes only, 9: both), then every product adds into y[0].
TEST(Sgemv, ZeroStrideY) {
    uint32_t seed = 7000;
    for (const member &mb : members)
        for (int64_t leny : {7, 8, 9, 16, 23})
            for (float alpha : {0.0f, 1.5f}) {
                check_case(mb, {'N', leny, 5, 1, 0}, alpha, 1.0625f, 0, 0, seed++);
                check_case(mb, {'T', 5, leny, 2, 0}, alpha, -1.0625f, 1, 0, seed++);
            }
}

TEST(Sgemv, SpecialScalars) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t seed = 8000;
    for (const member &mb : members)
        for (char tr : {'N', 'T'})
            for (const auto &ab : {std::pair<float, float>{nan, 1.0f}, {1.0f, nan}, {0.0f, nan}, {-0.0f, 0.5f}})
                check_case(mb, {tr, 13, 6, 1, 1}, ab.first, ab.second, 1, 0, seed++);
}

}  // namespace
