// Drives the eighteen LAPACK wrappers in a process of their own, so that what
// they print (argument reports, verbose call lines) can be compared with what
// is expected.
//   errors   calls with bad arguments: "case <label>" before each, then what
//            the library printed, then "info <value>" and whether the
//            caller's arrays are untouched
//   nomem    calls whose pivot buffer cannot be had, the same way
//   verbose  one call of each wrapper: "call <name> <addresses>" before each,
//            the addresses being those of the arrays passed
// The eigenvalue and singular value wrappers reach a body that records
// nothing and computes nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interface/lapack_wrappers.h"
#include "qvr_lapack.h"
#include "service/test_seams.h"

namespace {

// Arrays large enough for every case, filled with a pattern; a case passes
// when none of them changed.
struct arrays {
    std::vector<float> a, b, w, work;
    std::vector<double> da, db, dw;
    std::vector<int32_t> ipiv;
    arrays() : a(2048), b(2048), w(2048), work(2048), da(2048), db(2048), dw(2048), ipiv(64) {
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = 0.5f + static_cast<float>(i % 17);
            b[i] = -0.25f * static_cast<float>(i % 5);
            w[i] = 3.0f;
            work[i] = 1.0f;
            da[i] = 0.75 + static_cast<double>(i % 13);
            db[i] = 2.0;
            dw[i] = -1.0;
        }
        for (size_t i = 0; i < ipiv.size(); ++i) ipiv[i] = 1234567 + static_cast<int32_t>(i);
    }
    bool same(const arrays& o) const {
        return a == o.a && b == o.b && w == o.w && work == o.work && da == o.da && db == o.db && dw == o.dw &&
               ipiv == o.ipiv;
    }
};

struct error_case {
    const char* label;
    std::function<int32_t(arrays&)> run;  // answers info
};

int32_t I(int32_t v) { return v; }

const std::vector<error_case>& error_cases() {
    static const std::vector<error_case> cases = {
        // LU: m 1, n 2, lda 4; the first fault wins.
        {"dgetrf_m",
         [](arrays& x) {
             int32_t m = -1, n = 3, lda = 3, info = 9;
             dgetrf_(&m, &n, x.da.data(), &lda, x.ipiv.data(), &info);
             return info;
         }},
        {"dgetrf_all_bad",
         [](arrays& x) {
             int32_t m = -1, n = -1, lda = 0, info = 9;
             dgetrf_(&m, &n, x.da.data(), &lda, x.ipiv.data(), &info);
             return info;
         }},
        {"sgetrf_n",
         [](arrays& x) {
             int32_t m = 3, n = -1, lda = 0, info = 9;
             sgetrf_(&m, &n, x.a.data(), &lda, x.ipiv.data(), &info);
             return info;
         }},
        {"cgetrf_lda",
         [](arrays& x) {
             int32_t m = 5, n = 2, lda = 4, info = 9;
             cgetrf_(&m, &n, x.a.data(), &lda, x.ipiv.data(), &info);
             return info;
         }},
        {"dgetrf_empty_lda",
         [](arrays& x) {
             int32_t m = 0, n = 0, lda = 0, info = 9;
             dgetrf_(&m, &n, x.da.data(), &lda, x.ipiv.data(), &info);
             return info;
         }},
        // Cholesky: uplo 1, n 2, lda 4.
        {"spotrf_uplo",
         [](arrays& x) {
             int32_t n = 3, lda = 3, info = 9;
             spotrf_("X", &n, x.a.data(), &lda, &info);
             return info;
         }},
        {"cpotrf_n",
         [](arrays& x) {
             int32_t n = -2, lda = 0, info = 9;
             cpotrf_("u", &n, x.a.data(), &lda, &info);
             return info;
         }},
        {"spotrf_lda",
         [](arrays& x) {
             int32_t n = 3, lda = 2, info = 9;
             spotrf_("l", &n, x.a.data(), &lda, &info);
             return info;
         }},
        // Eigenvalues: jobvl 1, jobvr 2, n 3, lda 5, ldvl 8, ldvr 10.
        {"cgeev_jobvl",
         [](arrays& x) {
             int32_t n = 2, lda = 2, ld = 2, lw = 8, info = 9;
             qvr::cgeev_wrapper("X", "N", &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"cgeev_jobvr",
         [](arrays& x) {
             int32_t n = 2, lda = 2, ld = 2, lw = 8, info = 9;
             qvr::cgeev_wrapper("v", "A", &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"cgeev_n",
         [](arrays& x) {
             int32_t n = -1, lda = 1, ld = 1, lw = 8, info = 9;
             qvr::cgeev_wrapper("N", "N", &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"cgeev_lda",
         [](arrays& x) {
             int32_t n = 3, lda = 2, ld = 3, lw = 8, info = 9;
             qvr::cgeev_wrapper("N", "N", &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"cgeev_ldvl",
         [](arrays& x) {
             int32_t n = 5, lda = 5, ldvl = 4, ldvr = 5, lw = 8, info = 9;
             qvr::cgeev_wrapper("V", "N", &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ldvl, x.b.data(), &ldvr,
                                x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"cgeev_ldvl_zero",
         [](arrays& x) {
             int32_t n = 5, lda = 5, ldvl = 0, ldvr = 5, lw = 8, info = 9;
             qvr::cgeev_wrapper("N", "N", &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ldvl, x.b.data(), &ldvr,
                                x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"cgeev_ldvr",
         [](arrays& x) {
             int32_t n = 5, lda = 5, ldvl = 1, ldvr = 4, lw = 8, info = 9;
             qvr::cgeev_wrapper("n", "v", &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ldvl, x.b.data(), &ldvr,
                                x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        // Singular values: jobu 1, jobvt 2, m 3, n 4, lda 6, ldu 9, ldvt 11.
        {"cgesvd_jobu",
         [](arrays& x) {
             int32_t m = 2, n = 2, ld = 2, lw = 8, info = 9;
             qvr::cgesvd_wrapper("B", "N", &m, &n, x.a.data(), &ld, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                 x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"cgesvd_both_o",
         [](arrays& x) {
             int32_t m = 2, n = 2, ld = 2, lw = 8, info = 9;
             qvr::cgesvd_wrapper("O", "o", &m, &n, x.a.data(), &ld, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                 x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"dgesvd_m",
         [](arrays& x) {
             int32_t m = -1, n = 2, ld = 2, lw = 8, info = 9;
             qvr::dgesvd_wrapper("A", "A", &m, &n, x.da.data(), &ld, x.dw.data(), x.db.data(), &ld, x.db.data(), &ld,
                                 x.dw.data(), &lw, &info);
             return info;
         }},
        {"sgesvd_n",
         [](arrays& x) {
             int32_t m = 2, n = -3, ld = 2, lw = 8, info = 9;
             qvr::sgesvd_wrapper("S", "N", &m, &n, x.a.data(), &ld, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                 x.work.data(), &lw, &info);
             return info;
         }},
        {"cgesvd_lda",
         [](arrays& x) {
             int32_t m = 4, n = 2, lda = 3, ld = 4, lw = 8, info = 9;
             qvr::cgesvd_wrapper("N", "N", &m, &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ld, x.b.data(), &ld,
                                 x.work.data(), &lw, x.work.data(), &info);
             return info;
         }},
        {"dgesvd_ldu",
         [](arrays& x) {
             int32_t m = 4, n = 2, lda = 4, ldu = 3, ldvt = 2, lw = 8, info = 9;
             qvr::dgesvd_wrapper("s", "N", &m, &n, x.da.data(), &lda, x.dw.data(), x.db.data(), &ldu, x.db.data(),
                                 &ldvt, x.dw.data(), &lw, &info);
             return info;
         }},
        {"sgesvd_ldvt_all",
         [](arrays& x) {
             int32_t m = 2, n = 4, lda = 2, ldu = 2, ldvt = 3, lw = 8, info = 9;
             qvr::sgesvd_wrapper("N", "A", &m, &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ldu, x.b.data(), &ldvt,
                                 x.work.data(), &lw, &info);
             return info;
         }},
        {"sgesvd_ldvt_some",
         [](arrays& x) {
             int32_t m = 2, n = 4, lda = 2, ldu = 2, ldvt = 1, lw = 8, info = 9;
             qvr::sgesvd_wrapper("N", "S", &m, &n, x.a.data(), &lda, x.w.data(), x.b.data(), &ldu, x.b.data(), &ldvt,
                                 x.work.data(), &lw, &info);
             return info;
         }},
        // Routines checked by their drivers; the pivots of a GESV that stops
        // at its checks come back as the caller had them.
        {"sgesv_nrhs",
         [](arrays& x) {
             int32_t n = 5, nrhs = -1, lda = 5, ldb = 5, info = 9;
             sgesv_(&n, &nrhs, x.a.data(), &lda, x.ipiv.data(), x.b.data(), &ldb, &info);
             return info;
         }},
        {"cgesv_ldb",
         [](arrays& x) {
             int32_t n = 3, nrhs = 1, lda = 3, ldb = 2, info = 9;
             cgesv_(&n, &nrhs, x.a.data(), &lda, x.ipiv.data(), x.b.data(), &ldb, &info);
             return info;
         }},
        {"cposv_uplo",
         [](arrays& x) {
             int32_t n = 3, nrhs = 1, lda = 3, ldb = 3, info = 9;
             cposv_("X", &n, &nrhs, x.a.data(), &lda, x.b.data(), &ldb, &info);
             return info;
         }},
        {"sposv_lda",
         [](arrays& x) {
             int32_t n = 0, nrhs = 1, lda = 0, ldb = 1, info = 9;
             sposv_("U", &n, &nrhs, x.a.data(), &lda, x.b.data(), &ldb, &info);
             return info;
         }},
        {"dgetri_n",
         [](arrays& x) {
             int32_t n = -1, lda = 1, lw = 8, info = 9;
             dgetri_(&n, x.da.data(), &lda, x.ipiv.data(), x.dw.data(), &lw, &info);
             return info;
         }},
        {"sgetri_pivot_outside",
         [](arrays& x) {
             int32_t n = 3, lda = 3, lw = 64, info = 9;
             const int32_t piv[3] = {1, 7, 3};  // 7 names no row of A
             sgetri_(&n, x.a.data(), &lda, piv, x.work.data(), &lw, &info);
             return info;
         }},
    };
    return cases;
}

void print_case(const char* label, arrays& x, const std::function<int32_t(arrays&)>& run) {
    const arrays before;
    std::printf("case %s\n", label);
    std::fflush(stdout);
    const int32_t info = run(x);
    std::fflush(stdout);
    std::printf("info %d\n%s\n", info, before.same(x) ? "untouched" : "CHANGED");
    std::fflush(stdout);
}

void run_errors() {
    for (const auto& c : error_cases()) {
        arrays x;
        print_case(c.label, x, c.run);
    }
}

// The first work-buffer request of each call fails: the pivot buffers of
// more than 16 entries.
void run_nomem() {
    const std::vector<error_case> cases = {
        {"dgetrf_17",
         [](arrays& x) {
             int32_t m = 17, n = 17, lda = 17, info = 9;
             dgetrf_(&m, &n, x.da.data(), &lda, x.ipiv.data(), &info);
             return info;
         }},
        {"cgetrf_17x40",
         [](arrays& x) {
             int32_t m = 17, n = 40, lda = 17, info = 9;
             cgetrf_(&m, &n, x.a.data(), &lda, x.ipiv.data(), &info);
             return info;
         }},
        {"sgesv_17",
         [](arrays& x) {
             int32_t n = 17, nrhs = 1, lda = 17, ldb = 17, info = 9;
             sgesv_(&n, &nrhs, x.a.data(), &lda, x.ipiv.data(), x.b.data(), &ldb, &info);
             return info;
         }},
        {"cgesv_20",
         [](arrays& x) {
             int32_t n = 20, nrhs = 2, lda = 20, ldb = 20, info = 9;
             cgesv_(&n, &nrhs, x.a.data(), &lda, x.ipiv.data(), x.b.data(), &ldb, &info);
             return info;
         }},
        {"dgetri_17",
         [](arrays& x) {
             int32_t n = 17, lda = 17, lw = 64, info = 9;
             dgetri_(&n, x.da.data(), &lda, x.ipiv.data(), x.dw.data(), &lw, &info);
             return info;
         }},
        {"cgetri_33",
         [](arrays& x) {
             int32_t n = 33, lda = 33, lw = 64, info = 9;
             cgetri_(&n, x.a.data(), &lda, x.ipiv.data(), x.work.data(), &lw, &info);
             return info;
         }},
    };
    for (const auto& c : cases) {
        arrays x;
        qvr::test_seams::fail_work_buffer_request(1);
        print_case(c.label, x, c.run);
        qvr::test_seams::fail_work_buffer_request(0);
    }
}

void announce(const char* name, const void* p1 = nullptr, const void* p2 = nullptr, const void* p3 = nullptr,
              const void* p4 = nullptr, const void* p5 = nullptr, const void* p6 = nullptr) {
    std::printf("call %s %p %p %p %p %p %p\n", name, p1, p2, p3, p4, p5, p6);
    std::fflush(stdout);
}

// A body that computes nothing and leaves info 0.
qvr::lapack_pending_bodies silent_bodies() {
    qvr::lapack_pending_bodies b{};
    b.cgeev = [](const char*, const char*, const qvr_int*, float*, const qvr_int*, float*, float*, const qvr_int*,
                 float*, const qvr_int*, float*, const qvr_int*, float*, qvr_int* info, qvr_len,
                 qvr_len) { *info = 0; };
    b.cheev = [](const char*, const char*, const qvr_int*, float*, const qvr_int*, float*, float*, const qvr_int*,
                 float*, qvr_int* info, qvr_len, qvr_len) { *info = 0; };
    b.ssyev = [](const char*, const char*, const qvr_int*, float*, const qvr_int*, float*, float*, const qvr_int*,
                 qvr_int* info, qvr_len, qvr_len) { *info = 0; };
    b.cgesvd = [](const char*, const char*, const qvr_int*, const qvr_int*, float*, const qvr_int*, float*, float*,
                  const qvr_int*, float*, const qvr_int*, float*, const qvr_int*, float*, qvr_int* info, qvr_len,
                  qvr_len) { *info = 0; };
    b.dgesvd = [](const char*, const char*, const qvr_int*, const qvr_int*, double*, const qvr_int*, double*, double*,
                  const qvr_int*, double*, const qvr_int*, double*, const qvr_int*, qvr_int* info, qvr_len,
                  qvr_len) { *info = 0; };
    b.sgesvd = [](const char*, const char*, const qvr_int*, const qvr_int*, float*, const qvr_int*, float*, float*,
                  const qvr_int*, float*, const qvr_int*, float*, const qvr_int*, qvr_int* info, qvr_len,
                  qvr_len) { *info = 0; };
    return b;
}

// One call of each wrapper with small, valid arguments, then calls that fail
// their checks, a singular system and a failed pivot buffer.
void verbose_calls() {
    static const qvr::lapack_pending_bodies bodies = silent_bodies();
    qvr::test_seams::set_lapack_pending_bodies(&bodies);
    // A well-conditioned symmetric positive definite 3 x 3 matrix (also a
    // fine general one), as floats, complex floats and doubles.
    const float spd[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
    std::vector<float> a(spd, spd + 9), b(9, 1.0f), work(256, 0.0f), w(64, 0.0f), rw(64, 0.0f);
    std::vector<float> ca(18, 0.0f), cb(18, 0.0f), cwork(512, 0.0f);
    std::vector<double> da(9), dwork(256, 0.0), ds(64, 0.0);
    for (int i = 0; i < 9; ++i) {
        ca[2 * i] = spd[i];
        da[i] = spd[i];
        cb[2 * i] = 1.0f;
    }
    std::vector<int32_t> ipiv(8, 0);
    int32_t n = 3, nrhs = 1, ld = 3, lw = 64, info = 0;
    auto reset = [&] {
        a.assign(spd, spd + 9);
        for (int i = 0; i < 9; ++i) {
            ca[2 * i] = spd[i];
            ca[2 * i + 1] = 0.0f;
            da[i] = spd[i];
        }
    };

    announce("sgesv", a.data(), ipiv.data(), b.data());
    sgesv_(&n, &nrhs, a.data(), &ld, ipiv.data(), b.data(), &ld, &info);
    reset();
    announce("cgesv", ca.data(), ipiv.data(), cb.data());
    cgesv_(&n, &nrhs, ca.data(), &ld, ipiv.data(), cb.data(), &ld, &info);
    reset();
    announce("sposv", a.data(), b.data());
    sposv_("u", &n, &nrhs, a.data(), &ld, b.data(), &ld, &info);
    reset();
    announce("cposv", ca.data(), cb.data());
    cposv_("L", &n, &nrhs, ca.data(), &ld, cb.data(), &ld, &info);
    reset();
    announce("spotrf", a.data());
    spotrf_("L", &n, a.data(), &ld, &info);
    reset();
    announce("cpotrf", ca.data());
    cpotrf_("u", &n, ca.data(), &ld, &info);
    reset();
    int32_t m = 3, n2 = 2;
    announce("sgetrf", a.data(), ipiv.data());
    sgetrf_(&m, &n2, a.data(), &ld, ipiv.data(), &info);
    announce("dgetrf", da.data(), ipiv.data());
    dgetrf_(&n, &n, da.data(), &ld, ipiv.data(), &info);
    announce("dgetri", da.data(), ipiv.data(), dwork.data());
    dgetri_(&n, da.data(), &ld, ipiv.data(), dwork.data(), &lw, &info);
    announce("cgetrf", ca.data(), ipiv.data());
    cgetrf_(&n, &n, ca.data(), &ld, ipiv.data(), &info);
    announce("cgetri", ca.data(), ipiv.data(), cwork.data());
    cgetri_(&n, ca.data(), &ld, ipiv.data(), cwork.data(), &lw, &info);
    reset();
    announce("sgetrf_square", a.data(), ipiv.data());
    sgetrf_(&n, &n, a.data(), &ld, ipiv.data(), &info);
    announce("sgetri", a.data(), ipiv.data(), work.data());
    sgetri_(&n, a.data(), &ld, ipiv.data(), work.data(), &lw, &info);
    int32_t query = -1;
    announce("sgetri_query", a.data(), work.data());
    sgetri_(&n, a.data(), &ld, nullptr, work.data(), &query, &info);
    announce("cgeev", ca.data(), w.data(), cb.data(), cwork.data(), rw.data());
    qvr::cgeev_wrapper("N", "v", &n, ca.data(), &ld, w.data(), cb.data(), &ld, cb.data(), &ld, cwork.data(), &lw,
                       rw.data(), &info);
    announce("cheev", ca.data(), w.data(), cwork.data(), rw.data());
    qvr::cheev_wrapper("V", "l", &n, ca.data(), &ld, w.data(), cwork.data(), &lw, rw.data(), &info);
    announce("ssyev", a.data(), w.data(), work.data());
    qvr::ssyev_wrapper("n", "U", &n, a.data(), &ld, w.data(), work.data(), &lw, &info);
    announce("cgesvd", ca.data(), w.data(), cb.data(), cwork.data(), rw.data());
    qvr::cgesvd_wrapper("a", "S", &n, &n, ca.data(), &ld, w.data(), cb.data(), &ld, cb.data(), &ld, cwork.data(), &lw,
                        rw.data(), &info);
    announce("dgesvd", da.data(), ds.data(), dwork.data());
    qvr::dgesvd_wrapper("O", "N", &n, &n, da.data(), &ld, ds.data(), dwork.data(), &ld, dwork.data(), &ld, dwork.data(),
                        &lw, &info);
    announce("sgesvd", a.data(), w.data(), work.data());
    qvr::sgesvd_wrapper("N", "o", &n, &n, a.data(), &ld, w.data(), work.data(), &ld, work.data(), &ld, work.data(), &lw,
                        &info);

    // Rejected by the checks: the report, then the line with info as stored.
    int32_t bad = -1;
    announce("dgetrf_rejected", da.data(), ipiv.data());
    dgetrf_(&bad, &n, da.data(), &ld, ipiv.data(), &info);
    announce("spotrf_rejected", a.data());
    spotrf_("x", &n, a.data(), &ld, &info);
    announce("cgesvd_rejected", ca.data(), w.data(), cb.data(), cwork.data(), rw.data());
    qvr::cgesvd_wrapper("O", "O", &n, &n, ca.data(), &ld, w.data(), cb.data(), &ld, cb.data(), &ld, cwork.data(), &lw,
                        rw.data(), &info);
    // Rejected by the driver: the wrapper prints its line as for any call.
    announce("sgesv_rejected", a.data(), ipiv.data(), b.data());
    sgesv_(&n, &bad, a.data(), &ld, ipiv.data(), b.data(), &ld, &info);
    // A singular system: info is the zero pivot's index.
    std::vector<float> singular(9, 0.0f);
    singular[0] = 1.0f;
    announce("sgesv_singular", singular.data(), ipiv.data(), b.data());
    sgesv_(&n, &nrhs, singular.data(), &ld, ipiv.data(), b.data(), &ld, &info);
    // No pivot buffer: the report and no line.
    std::vector<double> big(17 * 17, 1.0);
    std::vector<int32_t> big_ipiv(17, 0);
    int32_t n17 = 17;
    qvr::test_seams::fail_work_buffer_request(1);
    announce("dgetrf_nomem", big.data(), big_ipiv.data());
    dgetrf_(&n17, &n17, big.data(), &n17, big_ipiv.data(), &info);
    qvr::test_seams::fail_work_buffer_request(0);
    announce("end");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "errors") {
        run_errors();
        return 0;
    }
    if (mode == "nomem") {
        run_nomem();
        return 0;
    }
    if (mode == "verbose") {
        verbose_calls();
        return 0;
    }
    return 2;
}
