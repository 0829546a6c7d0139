// The roads of the GEMM fronts: empty problems, one row or one column of C to
// GEMV, an inner dimension of one to the rank-one kernels (through a
// contiguous copy of a long strided column of A), the narrow shapes of the
// many-core and AVX paths to loops of GEMV calls, everything else to the
// GEMM dispatcher. Each case checks the road the front recorded and that C
// holds exactly what the GEMV or rank-one routine called directly with the
// front's arguments gives.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/gemm_fixtures.h"
#include "dispatch/test_seams.h"
#include "blas/level3/level3_dispatch.h"
#include "interface/blas_entry.h"
#include "interface/test_seams.h"

namespace {

using qvr::test_seams::gemm_route;

// Per precision: the front and the routines it routes to. Complex kinds work
// on interleaved pairs of T.
template <class T, bool Complex>
struct kind;

#define QVR_FRONT_KIND(T, C, p)                                  \
    template <>                                                  \
    struct kind<T, C> {                                          \
        static constexpr auto front = qvr::p##gemm_entry;        \
        static constexpr auto gemv = qvr::p##gemv_entry;         \
        static constexpr auto rank1 = qvr::p##gemm_rank1_entry;  \
        static constexpr auto driver = qvr::p##gemm_dispatch;    \
    };
QVR_FRONT_KIND(double, false, d)
QVR_FRONT_KIND(float, false, s)
QVR_FRONT_KIND(float, true, c)
QVR_FRONT_KIND(double, true, z)
#undef QVR_FRONT_KIND

// One GEMM problem in column-major storage with random operands; C twice,
// for the front and for the direct calls.
template <class T, bool Complex>
struct problem {
    static constexpr int w = Complex ? 2 : 1;  // reals per element
    std::string ta, tb;
    qvr_int m, n, k, lda, ldb, ldc;
    std::vector<T> a, b, c, direct;
    T alpha[2] = {T(0.75), T(-0.5)}, beta[2] = {T(-1.25), T(0.25)};

    problem(const char* transa, const char* transb, qvr_int m_, qvr_int n_, qvr_int k_, qvr_int lda_, qvr_int ldb_,
            qvr_int ldc_)
        : ta(transa), tb(transb), m(m_), n(n_), k(k_), lda(lda_), ldb(ldb_), ldc(ldc_) {
        std::mt19937 rng(static_cast<uint32_t>(m * 131 + n * 17 + k));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        const bool a_plain = (ta[0] | 0x20) == 'n', b_plain = (tb[0] | 0x20) == 'n';
        const qvr_int cols_a = a_plain ? k : m, cols_b = b_plain ? n : k;
        auto fill = [&](std::vector<T>& v, qvr_int count) {
            v.resize(static_cast<size_t>(w * (count < 1 ? 1 : count)));
            for (auto& e : v) e = static_cast<T>(u(rng));
        };
        fill(a, lda * cols_a);
        fill(b, ldb * cols_b);
        fill(c, ldc * n);
        direct = c;
    }

    void run_front() {
        kind<T, Complex>::front(ta.c_str(), tb.c_str(), &m, &n, &k, alpha, a.data(), &lda, b.data(), &ldb, beta,
                                c.data(), &ldc, 1, 1);
    }
    ::testing::AssertionResult same_c() const {
        if (std::memcmp(c.data(), direct.data(), c.size() * sizeof(T)) == 0) return ::testing::AssertionSuccess();
        for (size_t i = 0; i < c.size(); ++i)
            if (std::memcmp(&c[i], &direct[i], sizeof(T)) != 0)
                return ::testing::AssertionFailure() << "first difference at real " << i << ": " << c[i] << " vs "
                                                     << direct[i];
        return ::testing::AssertionFailure();
    }
};

template <class T, bool Complex>
struct route_case {
    const char* name;
    const char *ta, *tb;
    qvr_int m, n, k, lda, ldb, ldc;
    gemm_route route;
    // What the front must do, replayed on p.direct.
    std::function<void(problem<T, Complex>&)> direct;
};

class route_recorder {
public:
    route_recorder() { qvr::test_seams::record_gemm_routes(true); }
    ~route_recorder() { qvr::test_seams::record_gemm_routes(false); }
};

template <class T, bool Complex>
void run_cases(const std::vector<route_case<T, Complex>>& cases) {
    route_recorder recorder;
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.name);
        problem<T, Complex> p(rc.ta, rc.tb, rc.m, rc.n, rc.k, rc.lda, rc.ldb, rc.ldc);
        rc.direct(p);
        p.run_front();
        EXPECT_EQ(static_cast<int>(qvr::test_seams::last_gemm_route()), static_cast<int>(rc.route));
        EXPECT_TRUE(p.same_c());
    }
}

constexpr qvr_int k_one = 1;

// The direct calls, element offsets counted in reals (w per element).
template <class T, bool C>
void gemv(problem<T, C>& p, const char* trans, const qvr_int* m, const qvr_int* n, const T* a, const qvr_int* lda,
          const T* x, qvr_int incx, const T* beta, T* y, const qvr_int* incy) {
    kind<T, C>::gemv(trans, m, n, p.alpha, a, lda, x, &incx, beta, y, incy);
}

template <class T, bool C>
void rank1(problem<T, C>& p, const T* x, qvr_int incx, const T* y, qvr_int incy) {
    kind<T, C>::rank1(p.ta.c_str(), p.tb.c_str(), &p.m, &p.n, p.alpha, x, &incx, y, &incy, p.beta, p.direct.data(),
                      &p.ldc);
}

template <class T, bool C>
void driver(problem<T, C>& p) {
    kind<T, C>::driver(p.ta.c_str(), p.tb.c_str(), &p.m, &p.n, &p.k, p.alpha, p.a.data(), &p.lda, p.b.data(), &p.ldb,
                       p.beta, p.direct.data(), &p.ldc);
}

// Cases every front shares.
template <class T, bool C>
std::vector<route_case<T, C>> common_cases() {
    using P = problem<T, C>;
    return {
        {"empty_m", "N", "N", 0, 5, 3, 1, 3, 1, gemm_route::empty, [](P&) {}},
        {"empty_n", "T", "N", 4, 0, 3, 3, 3, 4, gemm_route::empty, [](P&) {}},
        {"k0_driver_scales", "N", "N", 3, 4, 0, 3, 1, 3, gemm_route::driver, [](P& p) { driver(p); }},
        {"row_plain_b", "N", "N", 1, 7, 3, 4, 3, 2, gemm_route::gemv,
         [](P& p) { gemv(p, "T", &p.k, &p.n, p.b.data(), &p.ldb, p.a.data(), p.lda, p.beta, p.direct.data(), &p.ldc); }},
        {"row_trans_b", "t", "t", 1, 7, 3, 3, 8, 1, gemm_route::gemv,
         [](P& p) { gemv(p, "N", &p.n, &p.k, p.b.data(), &p.ldb, p.a.data(), 1, p.beta, p.direct.data(), &p.ldc); }},
        {"one_by_one", "T", "N", 1, 1, 4, 4, 4, 1, gemm_route::gemv,
         [](P& p) { gemv(p, "T", &p.k, &p.n, p.b.data(), &p.ldb, p.a.data(), 1, p.beta, p.direct.data(), &p.ldc); }},
        {"column_plain", "N", "n", 9, 1, 5, 11, 5, 9, gemm_route::gemv,
         [](P& p) { gemv(p, "N", &p.m, &p.k, p.a.data(), &p.lda, p.b.data(), 1, p.beta, p.direct.data(), &k_one); }},
        {"column_trans", "T", "T", 9, 1, 5, 5, 3, 10, gemm_route::gemv,
         [](P& p) { gemv(p, "T", &p.k, &p.m, p.a.data(), &p.lda, p.b.data(), p.ldb, p.beta, p.direct.data(), &k_one); }},
        {"k1_strided_64", "T", "N", 64, 5, 1, 10, 1, 64, gemm_route::rank1,
         [](P& p) { rank1(p, p.a.data(), p.lda, p.b.data(), p.ldb); }},
        {"k1_strided_65_copied", "T", "N", 65, 5, 1, 10, 1, 65, gemm_route::rank1_copied,
         [](P& p) { rank1(p, p.a.data(), p.lda, p.b.data(), p.ldb); }},
        {"k1_plain_100", "N", "T", 100, 5, 1, 100, 5, 103, gemm_route::rank1,
         [](P& p) { rank1(p, p.a.data(), 1, p.b.data(), 1); }},
        {"general", "N", "T", 5, 6, 7, 5, 6, 7, gemm_route::driver, [](P& p) { driver(p); }},
    };
}

TEST(GemmFront, DgemmRoutes) { run_cases<double, false>(common_cases<double, false>()); }
TEST(GemmFront, SgemmRoutes) { run_cases<float, false>(common_cases<float, false>()); }
TEST(GemmFront, CgemmRoutes) { run_cases<float, true>(common_cases<float, true>()); }
TEST(GemmFront, ZgemmRoutes) { run_cases<double, true>(common_cases<double, true>()); }

TEST(GemmFront, RankOneWithoutWorkBufferReadsStridedColumn) {
    route_recorder recorder;
    qvr_test::work_buffer_failure no_buffers;
    problem<double, false> p("T", "N", 100, 5, 1, 10, 1, 100);
    rank1(p, p.a.data(), p.lda, p.b.data(), p.ldb);
    p.run_front();
    EXPECT_EQ(qvr::test_seams::last_gemm_route(), gemm_route::rank1);
    EXPECT_TRUE(p.same_c());
}

// A conjugated operand never goes to GEMV; with K = 1 the rank-one kernel
// gets the "C" and conjugates.
template <class T>
std::vector<route_case<T, true>> conjugate_cases() {
    using P = problem<T, true>;
    return {
        {"row_conj_a", "C", "N", 1, 4, 3, 3, 3, 1, gemm_route::driver, [](P& p) { driver(p); }},
        {"column_conj_b", "N", "c", 6, 1, 3, 6, 1, 6, gemm_route::driver, [](P& p) { driver(p); }},
        {"k0_conj", "C", "N", 3, 4, 0, 1, 1, 3, gemm_route::driver, [](P& p) { driver(p); }},
        {"k1_conj_a_copied", "c", "N", 65, 3, 1, 2, 1, 65, gemm_route::rank1_copied,
         [](P& p) { rank1(p, p.a.data(), p.lda, p.b.data(), p.ldb); }},
        {"k1_conj_b", "N", "C", 3, 4, 1, 3, 4, 3, gemm_route::rank1,
         [](P& p) { rank1(p, p.a.data(), 1, p.b.data(), 1); }},
        {"k1_conj_b_plain_a_one_row", "N", "C", 1, 4, 1, 1, 4, 1, gemm_route::rank1,
         [](P& p) { rank1(p, p.a.data(), 1, p.b.data(), 1); }},
    };
}

TEST(GemmFront, ComplexConjugatedOperands) {
    run_cases<float, true>(conjugate_cases<float>());
    run_cases<double, true>(conjugate_cases<double>());
}

// The rank-one road with a conjugated A gives the conjugated product.
TEST(GemmFront, ComplexRankOneConjugatesA) {
    problem<double, true> p("C", "N", 65, 3, 1, 2, 1, 65);
    p.run_front();
    using cd = std::complex<long double>;
    auto at = [](const std::vector<double>& v, qvr_int i) { return cd(v[2 * i], v[2 * i + 1]); };
    const cd alpha(p.alpha[0], p.alpha[1]), beta(p.beta[0], p.beta[1]);
    for (qvr_int j = 0; j < p.n; ++j)
        for (qvr_int i = 0; i < p.m; ++i) {
            const cd want = alpha * std::conj(at(p.a, i * p.lda)) * at(p.b, j * p.ldb) + beta * at(p.direct, i + j * p.ldc);
            EXPECT_LT(std::abs(at(p.c, i + j * p.ldc) - want), 1e-14) << i << "," << j;
        }
}

// ---------------------------------------------------------------------------
// Roads that depend on the code path. The path index is forced through the
// debug setting while every dispatcher these cases reach has already chosen
// its member for this processor, so nothing runs code the processor lacks.

class forced_cpu_type {
public:
    explicit forced_cpu_type(const char* type) {
        warm_up();
        setenv("QVR_DEBUG_CPU_TYPE", type, 1);
        qvr::test_seams::reset_cpu_type_state();
    }
    ~forced_cpu_type() {
        unsetenv("QVR_DEBUG_CPU_TYPE");
        qvr::test_seams::reset_cpu_type_state();
    }

private:
    static void warm_up() {
        problem<double, false> d("N", "N", 3, 3, 3, 3, 3, 3);
        problem<float, false> s("N", "N", 3, 3, 3, 3, 3, 3);
        driver(d);
        driver(s);
        gemv(d, "N", &d.m, &d.n, d.a.data(), &d.lda, d.b.data(), 1, d.beta, d.direct.data(), &k_one);
        gemv(s, "N", &s.m, &s.n, s.a.data(), &s.lda, s.b.data(), 1, s.beta, s.direct.data(), &k_one);
    }
};

// One GEMV per row of C: x is row i of op(A), y row i of C.
template <class T>
void gemv_rows(problem<T, false>& p) {
    const bool a_trans = (p.ta[0] | 0x20) != 'n';
    for (qvr_int i = 0; i < p.m; ++i)
        gemv(p, "T", &p.k, &p.n, p.b.data(), &p.ldb, a_trans ? p.a.data() + i * p.lda : p.a.data() + i,
             a_trans ? 1 : p.lda, p.beta, p.direct.data() + i, &p.ldc);
}

TEST(GemmFront, NarrowRowsOnManyCorePath) {
    using P = problem<double, false>;
    using PS = problem<float, false>;
    const std::vector<route_case<double, false>> dcases = {
        {"rows", "N", "N", 4, 20, 9, 512, 256, 4, gemm_route::gemv_rows, gemv_rows<double>},
        {"rows_trans_a_small_lda", "T", "N", 5, 20, 5, 5, 512, 7, gemm_route::gemv_rows, gemv_rows<double>},
        {"rows_before_column", "N", "N", 3, 1, 9, 256, 768, 3, gemm_route::gemv_rows, gemv_rows<double>},
        {"ldb_not_multiple", "N", "N", 4, 20, 9, 512, 300, 4, gemm_route::driver, [](P& p) { driver(p); }},
        {"b_transposed", "N", "T", 4, 20, 9, 512, 256, 4, gemm_route::driver, [](P& p) { driver(p); }},
        {"m_eight", "N", "N", 8, 20, 9, 512, 256, 8, gemm_route::driver, [](P& p) { driver(p); }},
    };
    const std::vector<route_case<float, false>> scases = {
        {"rows", "N", "N", 10, 20, 9, 1024, 512, 12, gemm_route::gemv_rows, gemv_rows<float>},
        {"ldb_256", "N", "N", 10, 20, 9, 1024, 256, 12, gemm_route::driver, [](PS& p) { driver(p); }},
    };
    {
        forced_cpu_type many_core("8");  // processor type 8 runs index 6
        run_cases<double, false>(dcases);
        run_cases<float, false>(scases);
    }
    // On this processor's own path the same shapes go to the driver.
    run_cases<double, false>({{"rows_native", "N", "N", 4, 20, 9, 512, 256, 4, gemm_route::driver,
                               [](P& p) { driver(p); }}});
}

// K in chunks of 100: the first chunk with beta, the later ones onto it.
void gemv_chunks(problem<float, false>& p) {
    const qvr_int first = 100;
    const float one = 1.0f;
    for (qvr_int i = 0; i < p.m; ++i)
        gemv(p, "N", &p.n, &first, p.b.data(), &p.ldb, p.a.data() + i, p.lda, p.beta, p.direct.data() + i, &p.ldc);
    for (qvr_int k0 = 100; k0 < p.k; k0 += 100) {
        const qvr_int kb = std::min<qvr_int>(100, p.k - k0);
        for (qvr_int i = 0; i < p.m; ++i)
            gemv(p, "N", &p.n, &kb, p.b.data() + k0 * p.ldb, &p.ldb, p.a.data() + k0 * p.lda + i, p.lda, &one,
                 p.direct.data() + i, &p.ldc);
    }
}

TEST(GemmFront, LongKChunksOnAvxPath) {
    using P = problem<float, false>;
    const std::vector<route_case<float, false>> cases = {
        {"chunks_100_100_50", "N", "T", 3, 64, 250, 3, 64, 3, gemm_route::gemv_chunks, gemv_chunks},
        {"chunks_lower_case", "n", "t", 7, 50, 130, 9, 51, 7, gemm_route::gemv_chunks, gemv_chunks},
        {"conjugate_b", "N", "C", 3, 64, 250, 3, 64, 3, gemm_route::driver, [](P& p) { driver(p); }},
        {"m_eight", "N", "T", 8, 64, 250, 8, 64, 8, gemm_route::driver, [](P& p) { driver(p); }},
        {"k_129", "N", "T", 3, 64, 129, 3, 64, 3, gemm_route::driver, [](P& p) { driver(p); }},
        {"n_49", "N", "T", 3, 49, 250, 3, 49, 3, gemm_route::driver, [](P& p) { driver(p); }},
    };
    {
        forced_cpu_type avx("4");
        run_cases<float, false>(cases);
    }
    run_cases<float, false>({{"chunks_native", "N", "T", 3, 64, 250, 3, 64, 3, gemm_route::driver,
                              [](P& p) { driver(p); }}});
}

}  // namespace
