// Drives the CBLAS exports and the GEMM wrappers in a process of their own,
// so that what they print (parameter-error reports, verbose call lines) can
// be compared with what is expected.
//   errors          CBLAS GEMM calls with bad arguments: "case <label>" before
//                   each, then what the library printed, then whether the
//                   arrays are untouched
//   wrapper_errors  the same for the Fortran-convention GEMM wrappers
//   verbose         one call of each export: "call <name> <addresses>" before
//                   each, the addresses being those of the arrays passed
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interface/blas_wrappers.h"
#include "qvr_cblas.h"

namespace {

// Arrays large enough for every case, filled with a pattern; a case passes
// when none of them changed.
struct arrays {
    std::vector<double> a, b, c;
    arrays() : a(512), b(512), c(512) {
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = 0.5 + static_cast<double>(i);
            b[i] = -0.25 * static_cast<double>(i);
            c[i] = 3.0 + static_cast<double>(i % 7);
        }
    }
    bool same(const arrays& o) const {
        auto eq = [](const std::vector<double>& x, const std::vector<double>& y) {
            return std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
        };
        return eq(a, o.a) && eq(b, o.b) && eq(c, o.c);
    }
};

void begin(const char* label) {
    std::printf("case %s\n", label);
    std::fflush(stdout);
}

void end(const arrays& before, const arrays& after) {
    std::printf("%s\n", before.same(after) ? "untouched" : "CHANGED");
    std::fflush(stdout);
}

struct cblas_case {
    const char* label;
    char precision;  // s, d, c, z
    int order, ta, tb, m, n, k, lda, ldb, ldc;
};

// The fault sequence: transpositions, sizes, storage order, leading dimensions.
const cblas_case k_cblas_cases[] = {
    {"order_and_transa", 'd', 103, 114, 111, 2, 2, 2, 2, 2, 2},
    {"order_and_m", 'd', 103, 111, 111, -1, 2, 2, 2, 2, 2},
    {"order_only", 'd', 103, 111, 111, 2, 2, 2, 2, 2, 2},
    {"transa_and_transb", 'd', 102, 110, 200, 2, 2, 2, 2, 2, 2},
    {"transb_and_m", 'd', 102, 111, 114, -1, 2, 2, 2, 2, 2},
    {"m_and_n", 'd', 102, 111, 111, -1, -1, 2, 2, 2, 2},
    {"n_and_k", 'd', 102, 111, 111, 2, -1, -1, 2, 2, 2},
    {"k_and_lda", 'd', 102, 111, 111, 2, 2, -1, 0, 2, 2},
    {"col_lda_plain", 'd', 102, 111, 111, 5, 2, 3, 4, 1, 0},
    {"col_lda_trans", 'd', 102, 112, 111, 2, 2, 6, 5, 6, 2},
    {"col_ldb_plain", 'd', 102, 111, 111, 2, 2, 3, 2, 2, 1},
    {"col_ldb_trans", 'd', 102, 111, 113, 2, 4, 3, 2, 3, 2},
    {"col_ldc", 'd', 102, 111, 111, 3, 2, 2, 3, 2, 2},
    {"row_lda_plain", 'd', 101, 111, 111, 5, 2, 3, 2, 2, 2},
    {"row_lda_trans", 'd', 101, 112, 111, 5, 2, 3, 4, 2, 2},
    {"row_ldb_plain", 'd', 101, 111, 111, 2, 4, 3, 3, 3, 4},
    {"row_ldb_trans", 'd', 101, 111, 112, 2, 4, 3, 3, 2, 4},
    {"row_ldc", 'd', 101, 111, 111, 2, 4, 3, 3, 4, 3},
    {"empty_lda", 'd', 102, 111, 111, 0, 0, 0, 0, 1, 1},
    {"row_accepted", 'd', 101, 111, 111, 5, 2, 3, 3, 2, 2},
    {"sgemm_order", 's', 100, 111, 111, 2, 2, 2, 2, 2, 2},
    {"cgemm_ldc", 'c', 102, 113, 112, 3, 2, 2, 2, 2, 2},
    {"zgemm_transb", 'z', 101, 111, 0, 2, 2, 2, 2, 2, 2},
};

void run_cblas_case(const cblas_case& t, arrays& x) {
    const auto order = static_cast<CBLAS_ORDER>(t.order);
    const auto ta = static_cast<CBLAS_TRANSPOSE>(t.ta);
    const auto tb = static_cast<CBLAS_TRANSPOSE>(t.tb);
    float* af = reinterpret_cast<float*>(x.a.data());
    float* bf = reinterpret_cast<float*>(x.b.data());
    float* cf = reinterpret_cast<float*>(x.c.data());
    const double one[2] = {1.0, 0.0};
    const float onef[2] = {1.0f, 0.0f};
    switch (t.precision) {
    case 's': cblas_sgemm(order, ta, tb, t.m, t.n, t.k, 1.0f, af, t.lda, bf, t.ldb, 0.5f, cf, t.ldc); break;
    case 'd':
        cblas_dgemm(order, ta, tb, t.m, t.n, t.k, 1.0, x.a.data(), t.lda, x.b.data(), t.ldb, 0.5, x.c.data(), t.ldc);
        break;
    case 'c': cblas_cgemm(order, ta, tb, t.m, t.n, t.k, onef, af, t.lda, bf, t.ldb, onef, cf, t.ldc); break;
    case 'z':
        cblas_zgemm(order, ta, tb, t.m, t.n, t.k, one, x.a.data(), t.lda, x.b.data(), t.ldb, one, x.c.data(), t.ldc);
        break;
    }
}

struct wrapper_case {
    const char* label;
    char precision;
    const char *transa, *transb;
    int32_t m, n, k, lda, ldb, ldc;
};

const wrapper_case k_wrapper_cases[] = {
    {"transa", 'd', "X", "N", 2, 2, 2, 2, 2, 2},
    {"transb_lower_transa", 'd', "n", "x", 2, 2, 2, 2, 2, 2},
    {"m_and_n", 'd', "N", "T", -1, -1, 2, 2, 2, 2},
    {"n", 'd', "T", "C", 2, -1, 2, 2, 2, 2},
    {"k_and_lda", 'd', "N", "N", 2, 2, -3, 0, 2, 2},
    {"lda_plain", 'd', "N", "N", 5, 2, 2, 4, 2, 5},
    {"lda_trans", 'd', "t", "N", 2, 2, 5, 4, 5, 2},
    {"ldb_plain_and_ldc", 'd', "N", "N", 2, 2, 5, 2, 4, 1},
    {"ldb_trans", 'd', "N", "c", 2, 6, 2, 2, 5, 2},
    {"ldc", 'd', "C", "T", 4, 2, 2, 2, 2, 3},
    {"sgemm_transa", 's', "Q", "N", 2, 2, 2, 2, 2, 2},
    {"cgemm_ldb", 'c', "N", "C", 2, 3, 2, 2, 2, 2},
    {"zgemm_m", 'z', "C", "C", -2, 2, 2, 2, 2, 2},
};

void run_wrapper_case(const wrapper_case& t, arrays& x) {
    float* af = reinterpret_cast<float*>(x.a.data());
    float* bf = reinterpret_cast<float*>(x.b.data());
    float* cf = reinterpret_cast<float*>(x.c.data());
    const double one[2] = {1.0, 0.0};
    const float onef[2] = {1.0f, 0.0f};
    switch (t.precision) {
    case 's': qvr::sgemm_wrapper(t.transa, t.transb, &t.m, &t.n, &t.k, onef, af, &t.lda, bf, &t.ldb, onef, cf, &t.ldc); break;
    case 'd':
        qvr::dgemm_wrapper(t.transa, t.transb, &t.m, &t.n, &t.k, one, x.a.data(), &t.lda, x.b.data(), &t.ldb, one,
                           x.c.data(), &t.ldc);
        break;
    case 'c': qvr::cgemm_wrapper(t.transa, t.transb, &t.m, &t.n, &t.k, onef, af, &t.lda, bf, &t.ldb, onef, cf, &t.ldc); break;
    case 'z':
        qvr::zgemm_wrapper(t.transa, t.transb, &t.m, &t.n, &t.k, one, x.a.data(), &t.lda, x.b.data(), &t.ldb, one,
                           x.c.data(), &t.ldc);
        break;
    }
}

template <class Case, class Run>
void run_cases(const Case& cases, Run run) {
    for (const auto& t : cases) {
        arrays before, after;
        begin(t.label);
        run(t, after);
        end(before, after);
    }
}

void announce(const char* name, const void* p1 = nullptr, const void* p2 = nullptr, const void* p3 = nullptr) {
    std::printf("call %s %p %p %p\n", name, p1, p2, p3);
    std::fflush(stdout);
}

// One call of each export with small, valid arguments.
void verbose_calls() {
    std::vector<double> a(64, 0.5), b(64, 0.25), c(64, 1.0);
    std::vector<float> x(64, 1.5f), y(64, -0.5f);
    float dot[2] = {7.0f, 7.0f};
    const float calpha[2] = {1.0f, -1.0f};
    const double zalpha[2] = {0.5f, 2.0f};

    announce("dgemm", a.data(), b.data(), c.data());
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, 3, 4, 5, 2.0, a.data(), 3, b.data(), 4, 0.0, c.data(), 3);
    announce("sgemm_row", x.data(), y.data(), c.data());
    cblas_sgemm(CblasRowMajor, CblasConjTrans, CblasNoTrans, 2, 3, 4, 1.0f, x.data(), 2, y.data(), 3, 1.0f,
                reinterpret_cast<float*>(c.data()), 5);
    announce("cgemm", x.data(), y.data(), c.data());
    cblas_cgemm(CblasColMajor, CblasConjTrans, CblasTrans, 2, 2, 3, calpha, x.data(), 3, y.data(), 2, calpha,
                c.data(), 2);
    announce("zgemm_row", a.data(), b.data(), c.data());
    cblas_zgemm(CblasRowMajor, CblasTrans, CblasConjTrans, 1, 2, 2, zalpha, a.data(), 1, b.data(), 2, zalpha,
                c.data(), 2);
    announce("dgemm_rejected", a.data(), b.data(), c.data());
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, 3, 4, 5, 1.0, a.data(), 2, b.data(), 5, 0.0, c.data(), 3);
    announce("scopy", x.data(), y.data());
    cblas_scopy(5, x.data(), 1, y.data(), -2);
    announce("ccopy", x.data(), y.data());
    cblas_ccopy(3, x.data(), 2, y.data(), 1);
    announce("sdot", x.data(), y.data());
    const float s = cblas_sdot(4, x.data(), 1, y.data(), 1);
    std::printf("sdot %g\n", static_cast<double>(s));
    announce("cdotc_empty", dot, x.data(), y.data());
    cblas_cdotc_sub(0, x.data(), 1, y.data(), 1, dot);
    std::printf("cdotc %g %g\n", static_cast<double>(dot[0]), static_cast<double>(dot[1]));
    announce("cdotu", dot, x.data(), y.data());
    cblas_cdotu_sub(2, x.data(), 1, y.data(), 3, dot);
    announce("sscal", x.data());
    cblas_sscal(4, 2.0f, x.data(), 1);
    announce("dscal", a.data());
    cblas_dscal(3, 0.5, a.data(), 2);
    announce("cscal", calpha, x.data());
    cblas_cscal(2, calpha, x.data(), 1);
    announce("isamax_empty", x.data());
    std::printf("isamax %zu\n", cblas_isamax(0, x.data(), 1));
    announce("isamax", x.data());
    cblas_isamax(6, x.data(), 1);
    announce("isamin", x.data());
    cblas_isamin(6, x.data(), 2);
    announce("icamax", x.data());
    cblas_icamax(3, x.data(), 1);
    announce("icamin", x.data());
    cblas_icamin(3, x.data(), 1);
    announce("wrapper_rejected", a.data(), b.data(), c.data());
    const int32_t m = 2, n = 2, k = 2, ld = 2;
    const double one = 1.0;
    qvr::dgemm_wrapper("X", "N", &m, &n, &k, &one, a.data(), &ld, b.data(), &ld, &one, c.data(), &ld);
    announce("end");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "errors") {
        run_cases(k_cblas_cases, run_cblas_case);
        return 0;
    }
    if (mode == "wrapper_errors") {
        run_cases(k_wrapper_cases, run_wrapper_case);
        return 0;
    }
    if (mode == "verbose") {
        verbose_calls();
        return 0;
    }
    return 2;
}
