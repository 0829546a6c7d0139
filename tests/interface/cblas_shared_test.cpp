// The sixteen CBLAS exports as an application sees them: the shared library
// is opened by path and every function is resolved by name with the public
// header's prototype, then checked against long-double references.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "qvr_cblas.h"

namespace {

const char* const k_exports[] = {
    "cblas_sgemm",  "cblas_dgemm",     "cblas_cgemm",     "cblas_zgemm", "cblas_scopy",  "cblas_ccopy",
    "cblas_sdot",   "cblas_cdotc_sub", "cblas_cdotu_sub", "cblas_sscal", "cblas_dscal",  "cblas_cscal",
    "cblas_isamax", "cblas_isamin",    "cblas_icamax",    "cblas_icamin",
};

// ---------------------------------------------------------------------------
// The library, opened once.

struct cblas_library {
    void* handle = nullptr;
    decltype(&cblas_sgemm) sgemm = nullptr;
    decltype(&cblas_dgemm) dgemm = nullptr;
    decltype(&cblas_cgemm) cgemm = nullptr;
    decltype(&cblas_zgemm) zgemm = nullptr;
    decltype(&cblas_scopy) scopy = nullptr;
    decltype(&cblas_ccopy) ccopy = nullptr;
    decltype(&cblas_sdot) sdot = nullptr;
    decltype(&cblas_cdotc_sub) cdotc_sub = nullptr;
    decltype(&cblas_cdotu_sub) cdotu_sub = nullptr;
    decltype(&cblas_sscal) sscal = nullptr;
    decltype(&cblas_dscal) dscal = nullptr;
    decltype(&cblas_cscal) cscal = nullptr;
    decltype(&cblas_isamax) isamax = nullptr;
    decltype(&cblas_isamin) isamin = nullptr;
    decltype(&cblas_icamax) icamax = nullptr;
    decltype(&cblas_icamin) icamin = nullptr;

    template <class F>
    void bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(handle, name));
    }

    cblas_library() {
        handle = dlopen(QVR_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        bind(sgemm, "cblas_sgemm");
        bind(dgemm, "cblas_dgemm");
        bind(cgemm, "cblas_cgemm");
        bind(zgemm, "cblas_zgemm");
        bind(scopy, "cblas_scopy");
        bind(ccopy, "cblas_ccopy");
        bind(sdot, "cblas_sdot");
        bind(cdotc_sub, "cblas_cdotc_sub");
        bind(cdotu_sub, "cblas_cdotu_sub");
        bind(sscal, "cblas_sscal");
        bind(dscal, "cblas_dscal");
        bind(cscal, "cblas_cscal");
        bind(isamax, "cblas_isamax");
        bind(isamin, "cblas_isamin");
        bind(icamax, "cblas_icamax");
        bind(icamin, "cblas_icamin");
    }
};

const cblas_library& lib() {
    static const cblas_library l;
    return l;
}

class CblasShared : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(lib().handle, nullptr) << dlerror(); }
};

// ---------------------------------------------------------------------------
// Exported names

// Defined global and weak names of the dynamic symbol table of an ELF file.
std::set<std::string> dynamic_exports(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, bytes.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr strtab = section(sh.sh_link);
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes.data() + sh.sh_offset + off, sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
            if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
            names.insert(bytes.data() + strtab.sh_offset + sym.st_name);
        }
    }
    return names;
}

// The LAPACK exports of the same library (exercised in lapack_shared_test).
const char* const k_lapack_exports[] = {
    "sgetrf_", "dgetrf_", "cgetrf_", "spotrf_", "cpotrf_", "sgesv_",
    "cgesv_",  "sposv_",  "cposv_",  "sgetri_", "dgetri_", "cgetri_",
};

TEST_F(CblasShared, ExportsExactlyTheCblasFunctions) {
    std::set<std::string> want(std::begin(k_exports), std::end(k_exports));
    want.insert(std::begin(k_lapack_exports), std::end(k_lapack_exports));
    EXPECT_EQ(dynamic_exports(QVR_SHARED_LIB), want);
    for (const char* name : k_exports) EXPECT_NE(dlsym(lib().handle, name), nullptr) << name;
}

// ---------------------------------------------------------------------------
// Element kinds: float, double, std::complex<float>, std::complex<double>
// (laid out as the interleaved pairs the complex routines take).

template <class E> struct is_complex : std::false_type {};
template <class T> struct is_complex<std::complex<T>> : std::true_type {};
template <class E> constexpr bool is_complex_v = is_complex<E>::value;

template <class E> struct real_of { using type = E; };
template <class T> struct real_of<std::complex<T>> { using type = T; };
template <class E> using real_t = typename real_of<E>::type;

template <class E>
using wide_t = std::conditional_t<is_complex_v<E>, std::complex<long double>, long double>;

template <class E>
wide_t<E> widen(E v) {
    if constexpr (is_complex_v<E>)
        return {static_cast<long double>(v.real()), static_cast<long double>(v.imag())};
    else
        return static_cast<long double>(v);
}

template <class E>
E conj_if(E v, bool c) {
    if constexpr (is_complex_v<E>)
        return c ? std::conj(v) : v;
    else
        return v;
}

template <class E>
E make(double re, double im) {
    if constexpr (is_complex_v<E>)
        return E(static_cast<real_t<E>>(re), static_cast<real_t<E>>(im));
    else
        return static_cast<E>(re);
}

template <class E>
bool is_nan(E v) {
    if constexpr (is_complex_v<E>)
        return std::isnan(v.real()) || std::isnan(v.imag());
    else
        return std::isnan(v);
}

template <class E>
bool same_bits(E x, E y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

template <class E>
long double eps() {
    return std::numeric_limits<real_t<E>>::epsilon();
}

// ---------------------------------------------------------------------------
// Matrix products in both storage orders

template <class E>
void call_gemm(CBLAS_ORDER o, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k, E alpha, const E* a,
               int lda, const E* b, int ldb, E beta, E* c, int ldc) {
    if constexpr (std::is_same_v<E, float>)
        lib().sgemm(o, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    else if constexpr (std::is_same_v<E, double>)
        lib().dgemm(o, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    else if constexpr (std::is_same_v<E, std::complex<float>>)
        lib().cgemm(o, ta, tb, m, n, k, &alpha, a, lda, b, ldb, &beta, c, ldc);
    else
        lib().zgemm(o, ta, tb, m, n, k, &alpha, a, lda, b, ldb, &beta, c, ldc);
}

// A rows-by-cols matrix stored in `order` with `pad` extra elements per
// stored line (an odd pad gives odd leading dimensions). The padding holds
// `fill`.
template <class E>
struct stored_matrix {
    CBLAS_ORDER order;
    int rows, cols, ld;
    std::vector<E> data;
    stored_matrix(CBLAS_ORDER o, int r, int c, int pad, E fill) : order(o), rows(r), cols(c) {
        const int line = o == CblasColMajor ? r : c;
        const int lines = o == CblasColMajor ? c : r;
        ld = std::max(1, line) + pad;
        data.assign(static_cast<size_t>(std::max(1, lines)) * ld, fill);
    }
    size_t index(int i, int j) const {
        return order == CblasColMajor ? i + static_cast<size_t>(j) * ld : static_cast<size_t>(i) * ld + j;
    }
    E& at(int i, int j) { return data[index(i, j)]; }
    const E& at(int i, int j) const { return data[index(i, j)]; }
    bool inside(size_t p) const {
        const size_t line = p % ld;
        return line < static_cast<size_t>(order == CblasColMajor ? rows : cols) &&
               p / ld < static_cast<size_t>(order == CblasColMajor ? cols : rows);
    }
};

struct gemm_case_shape {
    int m, n, k;
};

template <class E>
struct gemm_scalars {
    const char* name;
    E alpha, beta;
    bool poison_c;  // NaN and infinities in C, which beta 0 must not let through
};

template <class E>
std::vector<gemm_scalars<E>> scalar_cases() {
    return {
        {"alpha1_beta0_poisoned", make<E>(1, 0), make<E>(0, 0), true},
        {"general", make<E>(-0.75, 0.5), make<E>(1.5, -0.25), false},
        {"beta1", make<E>(0.5, 1.25), make<E>(1, 0), false},
        {"alpha0_beta2", make<E>(0, 0), make<E>(2, 0.5), false},
        {"alpha0_beta0_poisoned", make<E>(0, 0), make<E>(0, 0), true},
    };
}

template <class E>
void check_gemm_all() {
    const gemm_case_shape shapes[] = {{0, 3, 2},   {3, 0, 2},  {1, 5, 4},   {5, 1, 3},  {1, 1, 3}, {6, 7, 1},
                                      {70, 3, 1},  {7, 5, 0},  {13, 11, 9}, {33, 17, 65}};
    const CBLAS_TRANSPOSE transes[] = {CblasNoTrans, CblasTrans, CblasConjTrans};
    const E sentinel = make<E>(-777, 777);
    const real_t<E> nan = std::numeric_limits<real_t<E>>::quiet_NaN();
    const real_t<E> inf = std::numeric_limits<real_t<E>>::infinity();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);

    for (const CBLAS_ORDER order : {CblasRowMajor, CblasColMajor})
        for (const auto ta : transes)
            for (const auto tb : transes)
                for (const auto& s : shapes)
                    for (const auto& sc : scalar_cases<E>()) {
                        SCOPED_TRACE(::testing::Message()
                                     << (order == CblasRowMajor ? "row" : "col") << " ta=" << ta << " tb=" << tb
                                     << " m=" << s.m << " n=" << s.n << " k=" << s.k << " " << sc.name);
                        const bool a_plain = ta == CblasNoTrans, b_plain = tb == CblasNoTrans;
                        stored_matrix<E> a(order, a_plain ? s.m : s.k, a_plain ? s.k : s.m, 3, make<E>(nan, nan));
                        stored_matrix<E> b(order, b_plain ? s.k : s.n, b_plain ? s.n : s.k, 1, make<E>(nan, nan));
                        stored_matrix<E> c(order, s.m, s.n, 5, sentinel);
                        for (int i = 0; i < a.rows; ++i)
                            for (int j = 0; j < a.cols; ++j) a.at(i, j) = make<E>(u(rng), u(rng));
                        for (int i = 0; i < b.rows; ++i)
                            for (int j = 0; j < b.cols; ++j) b.at(i, j) = make<E>(u(rng), u(rng));
                        int poison = 0;
                        for (int i = 0; i < s.m; ++i)
                            for (int j = 0; j < s.n; ++j) {
                                if (sc.poison_c) {
                                    const real_t<E> v = (poison++ % 3 == 0) ? nan : (poison % 2 ? inf : -inf);
                                    c.at(i, j) = make<E>(v, v);
                                } else {
                                    c.at(i, j) = make<E>(u(rng), u(rng));
                                }
                            }
                        const std::vector<E> c0 = c.data;

                        call_gemm<E>(order, ta, tb, s.m, s.n, s.k, sc.alpha, a.data.data(), a.ld, b.data.data(),
                                     b.ld, sc.beta, c.data.data(), c.ld);

                        auto op_a = [&](int i, int l) {
                            return a_plain ? a.at(i, l) : conj_if(a.at(l, i), ta == CblasConjTrans);
                        };
                        auto op_b = [&](int l, int j) {
                            return b_plain ? b.at(l, j) : conj_if(b.at(j, l), tb == CblasConjTrans);
                        };
                        const bool alpha_zero = sc.alpha == make<E>(0, 0), beta_zero = sc.beta == make<E>(0, 0);
                        for (int i = 0; i < s.m; ++i)
                            for (int j = 0; j < s.n; ++j) {
                                const E old = c0[c.index(i, j)];
                                wide_t<E> ref = 0, bound = 0;
                                if (!alpha_zero) {
                                    wide_t<E> sum = 0;
                                    long double mag = 0;
                                    for (int l = 0; l < s.k; ++l) {
                                        const wide_t<E> p = widen(op_a(i, l)) * widen(op_b(l, j));
                                        sum += p;
                                        mag += std::abs(p);
                                    }
                                    ref = widen(sc.alpha) * sum;
                                    bound = std::abs(widen(sc.alpha)) * mag;
                                }
                                if (!beta_zero) {
                                    ref += widen(sc.beta) * widen(old);
                                    bound += std::abs(widen(sc.beta)) * std::abs(widen(old));
                                }
                                const E got = c.at(i, j);
                                ASSERT_FALSE(is_nan(got)) << "i=" << i << " j=" << j;
                                const long double tol = 16 * eps<E>() * (s.k + 4) * std::abs(bound) +
                                                        std::numeric_limits<long double>::min();
                                ASSERT_LE(std::abs(widen(got) - ref), tol) << "i=" << i << " j=" << j;
                                if (alpha_zero && sc.beta == make<E>(1, 0)) {
                                    ASSERT_TRUE(same_bits(got, old));
                                }
                            }
                        for (size_t p = 0; p < c.data.size(); ++p)
                            if (!c.inside(p)) {
                                ASSERT_TRUE(same_bits(c.data[p], sentinel)) << "padding " << p;
                            }
                    }
}

TEST_F(CblasShared, SgemmMatchesReference) { check_gemm_all<float>(); }
TEST_F(CblasShared, DgemmMatchesReference) { check_gemm_all<double>(); }
TEST_F(CblasShared, CgemmMatchesReference) { check_gemm_all<std::complex<float>>(); }
TEST_F(CblasShared, ZgemmMatchesReference) { check_gemm_all<std::complex<double>>(); }

// ---------------------------------------------------------------------------
// Level-1 routines. Element i of a vector with increment inc lies at
// (inc < 0 ? (1 - n) * inc : 0) + i * inc.

size_t position(int n, int inc, int i) { return static_cast<size_t>((inc < 0 ? (1 - n) * inc : 0) + i * inc); }
size_t extent(int n, int inc) { return n < 1 ? 1 : static_cast<size_t>((n - 1) * std::abs(inc) + 1); }

struct inc_pair {
    int x, y;
};
const inc_pair k_inc_pairs[] = {{1, 1}, {-1, 1}, {2, -3}, {0, 1}, {-2, -1}, {3, 2}};
const int k_lengths[] = {0, 1, 2, 9, 37};

template <class E>
std::vector<E> random_vector(size_t count, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::vector<E> v(count);
    for (auto& e : v) e = make<E>(u(rng), u(rng));
    return v;
}

template <class E>
void check_copy() {
    std::mt19937 rng(11);
    for (int n : k_lengths)
        for (const auto& inc : k_inc_pairs) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " incx=" << inc.x << " incy=" << inc.y);
            const std::vector<E> x = random_vector<E>(extent(n, inc.x), rng);
            std::vector<E> y = random_vector<E>(extent(n, inc.y) + 2, rng), want = y;
            for (int i = 0; i < n; ++i) want[position(n, inc.y, i)] = x[position(n, inc.x, i)];
            if constexpr (is_complex_v<E>)
                lib().ccopy(n, x.data(), inc.x, y.data(), inc.y);
            else
                lib().scopy(n, x.data(), inc.x, y.data(), inc.y);
            for (size_t p = 0; p < y.size(); ++p) ASSERT_TRUE(same_bits(y[p], want[p])) << p;
        }
}

TEST_F(CblasShared, CopiesMoveElementsWithAnyIncrement) {
    check_copy<float>();
    check_copy<std::complex<float>>();
}

TEST_F(CblasShared, DotProductsMatchReference) {
    std::mt19937 rng(13);
    for (int n : k_lengths)
        for (const auto& inc : k_inc_pairs) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " incx=" << inc.x << " incy=" << inc.y);
            const auto x = random_vector<float>(extent(n, inc.x), rng);
            const auto y = random_vector<float>(extent(n, inc.y), rng);
            long double ref = 0, mag = 0;
            for (int i = 0; i < n; ++i) {
                const long double p = static_cast<long double>(x[position(n, inc.x, i)]) * y[position(n, inc.y, i)];
                ref += p;
                mag += std::abs(p);
            }
            const float got = lib().sdot(n, x.data(), inc.x, y.data(), inc.y);
            EXPECT_LE(std::abs(got - ref), 4 * eps<float>() * (n + 2) * mag) << got << " vs " << (double)ref;

            const auto cx = random_vector<std::complex<float>>(extent(n, inc.x), rng);
            const auto cy = random_vector<std::complex<float>>(extent(n, inc.y), rng);
            for (const bool conjugated : {true, false}) {
                std::complex<long double> cref = 0;
                long double cmag = 0;
                for (int i = 0; i < n; ++i) {
                    const auto p = widen(conj_if(cx[position(n, inc.x, i)], conjugated)) *
                                   widen(cy[position(n, inc.y, i)]);
                    cref += p;
                    cmag += std::abs(p);
                }
                std::complex<float> result(99.0f, -99.0f);
                if (conjugated)
                    lib().cdotc_sub(n, cx.data(), inc.x, cy.data(), inc.y, &result);
                else
                    lib().cdotu_sub(n, cx.data(), inc.x, cy.data(), inc.y, &result);
                EXPECT_LE(std::abs(widen(result) - cref), 8 * eps<float>() * (n + 2) * cmag)
                    << (conjugated ? "cdotc " : "cdotu ") << result;
                if (n == 0) {
                    EXPECT_TRUE(same_bits(result, std::complex<float>(0.0f, 0.0f)));
                }
            }
        }
}

template <class E>
void check_scal(E alpha) {
    std::mt19937 rng(17);
    for (int n : k_lengths)
        for (int inc : {1, -2, 3, 0}) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " incx=" << inc);
            std::vector<E> x = random_vector<E>(extent(n, inc) + 2, rng);
            std::vector<wide_t<E>> want(x.size());
            for (size_t p = 0; p < x.size(); ++p) want[p] = widen(x[p]);
            // A zero increment scales the one element n times.
            for (int i = 0; i < n; ++i) want[position(n, inc, i)] *= widen(alpha);
            if constexpr (std::is_same_v<E, float>)
                lib().sscal(n, alpha, x.data(), inc);
            else if constexpr (std::is_same_v<E, double>)
                lib().dscal(n, alpha, x.data(), inc);
            else
                lib().cscal(n, &alpha, x.data(), inc);
            for (size_t p = 0; p < x.size(); ++p)
                ASSERT_LE(std::abs(widen(x[p]) - want[p]), 4 * eps<E>() * (inc == 0 ? n + 1 : 1) * std::abs(want[p]))
                    << p;
        }
}

TEST_F(CblasShared, ScalingWithAnyIncrement) {
    check_scal<float>(-1.75f);
    check_scal<double>(0.3);
    check_scal<std::complex<float>>({0.5f, -1.5f});
}

// The first position of the largest (or smallest) magnitude, |re| + |im| for
// complex elements; 0 for an empty or badly strided vector.
template <class E>
size_t expected_index(const std::vector<E>& x, int n, int inc, bool largest) {
    if (n < 1 || inc < 1) return 0;
    auto mag = [](E v) {
        if constexpr (is_complex_v<E>)
            return std::fabs(v.real()) + std::fabs(v.imag());
        else
            return std::fabs(v);
    };
    size_t best = 0;
    for (int i = 1; i < n; ++i) {
        const auto m = mag(x[i * inc]), b = mag(x[best * inc]);
        if (largest ? m > b : m < b) best = i;
    }
    return best;
}

template <class E>
void check_index() {
    std::mt19937 rng(19);
    for (int n : {0, 1, 2, 9, 40})
        for (int inc : {1, 2, 0, -1}) {
            SCOPED_TRACE(::testing::Message() << "n=" << n << " incx=" << inc);
            std::vector<E> x = random_vector<E>(extent(n, inc), rng);
            // Ties: the extreme magnitudes appear twice, the first one wins.
            if (n >= 9 && inc > 0) {
                x[3 * inc] = make<E>(3.5, -0.5);
                x[7 * inc] = make<E>(-3.5, 0.5);
                x[4 * inc] = make<E>(0.001, 0.0);
                x[8 * inc] = make<E>(-0.001, -0.0);
            }
            const void* p = x.data();
            size_t got_max, got_min;
            if constexpr (is_complex_v<E>) {
                got_max = lib().icamax(n, p, inc);
                got_min = lib().icamin(n, p, inc);
            } else {
                got_max = lib().isamax(n, x.data(), inc);
                got_min = lib().isamin(n, x.data(), inc);
            }
            EXPECT_EQ(got_max, expected_index(x, n, inc, true));
            EXPECT_EQ(got_min, expected_index(x, n, inc, false));
        }
}

TEST_F(CblasShared, IndexSearchesAreZeroBased) {
    check_index<float>();
    check_index<std::complex<float>>();
}

}  // namespace
