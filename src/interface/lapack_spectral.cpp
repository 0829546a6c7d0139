// Eigenvalue and singular value routines: wrappers and checks. Their bodies
// come through the pending-body slots until they are built; the routines are
// not exported before then.
#include "interface/lapack_wrapper_common.h"

namespace qvr {

namespace {

using namespace lapack_wrap;

qvr_verbose_state g_cgeev_state, g_cheev_state, g_ssyev_state, g_cgesvd_state, g_dgesvd_state, g_sgesvd_state;

std::atomic<const lapack_pending_bodies*> g_bodies{nullptr};

const lapack_pending_bodies* bodies() { return g_bodies.load(std::memory_order_acquire); }

inline int32_t gesvd_check(const char* name, const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n,
                           const int32_t* lda, const int32_t* ldu, const int32_t* ldvt, int32_t* info) {
    *info = 0;
    auto is_job = [](const char* j) { return lsame(j, "A") || lsame(j, "S") || lsame(j, "O") || lsame(j, "N"); };
    const int32_t least = *m < *n ? *m : *n;
    if (!is_job(jobu)) return report_fault(name, 6, 1, info);
    if (!is_job(jobvt) || (lsame(jobvt, "O") && lsame(jobu, "O"))) return report_fault(name, 6, 2, info);
    if (*m < 0) return report_fault(name, 6, 3, info);
    if (*n < 0) return report_fault(name, 6, 4, info);
    if (*lda < at_least_one(*m)) return report_fault(name, 6, 6, info);
    if (*ldu < 1 || ((lsame(jobu, "A") || lsame(jobu, "S")) && *ldu < *m)) return report_fault(name, 6, 9, info);
    if (*ldvt < 1 || (lsame(jobvt, "A") && *ldvt < *n) || (lsame(jobvt, "S") && *ldvt < least))
        return report_fault(name, 6, 11, info);
    return 0;
}

template <class T, class Body>
inline void gesvd_run(qvr_verbose_state& state, const char* name, const char* format, Body body, const char* jobu,
                      const char* jobvt, const int32_t* m, const int32_t* n, T* a, const int32_t* lda, T* s, T* u,
                      const int32_t* ldu, T* vt, const int32_t* ldvt, T* work, const int32_t* lwork, float* rwork,
                      int32_t* info) {
    install_default_handler();
    auto line = [&](char* text) {
        if (format[0] == 'C')
            qvr_format_call_line(text, format, qvr_line_char(jobu), qvr_line_char(jobvt), qvr_line_int(m),
                                 qvr_line_int(n), static_cast<const void*>(a), qvr_line_int(lda),
                                 static_cast<const void*>(s), static_cast<const void*>(u), qvr_line_int(ldu),
                                 static_cast<const void*>(vt), qvr_line_int(ldvt), static_cast<const void*>(work),
                                 qvr_line_int(lwork), static_cast<const void*>(rwork), qvr_line_int(info));
        else
            qvr_format_call_line(text, format, qvr_line_char(jobu), qvr_line_char(jobvt), qvr_line_int(m),
                                 qvr_line_int(n), static_cast<const void*>(a), qvr_line_int(lda),
                                 static_cast<const void*>(s), static_cast<const void*>(u), qvr_line_int(ldu),
                                 static_cast<const void*>(vt), qvr_line_int(ldvt), static_cast<const void*>(work),
                                 qvr_line_int(lwork), qvr_line_int(info));
    };
    if (gesvd_check(name, jobu, jobvt, m, n, lda, ldu, ldvt, info) != 0) return rejected_line(state, line);
    const qvr_int m64 = *m, n64 = *n, lda64 = *lda, ldu64 = *ldu, ldvt64 = *ldvt, lwork64 = *lwork;
    qvr_int info64 = *info;
    call_log log(state);
    body(jobu, jobvt, &m64, &n64, a, &lda64, s, u, &ldu64, vt, &ldvt64, work, &lwork64, rwork, &info64);
    *info = static_cast<int32_t>(info64);
    log.finish(line);
}

}  // namespace

int32_t cgeev_check(const char* jobvl, const char* jobvr, const int32_t* n, const float*, const int32_t* lda,
                    const float*, const float*, const int32_t* ldvl, const float*, const int32_t* ldvr, const float*,
                    const int32_t*, const float*, int32_t* info, qvr_len, qvr_len) {
    *info = 0;
    const bool left = lsame(jobvl, "V"), right = lsame(jobvr, "V");
    if (!left && !lsame(jobvl, "N")) return report_fault("CGEEV", 5, 1, info);
    if (!right && !lsame(jobvr, "N")) return report_fault("CGEEV", 5, 2, info);
    if (*n < 0) return report_fault("CGEEV", 5, 3, info);
    if (*lda < at_least_one(*n)) return report_fault("CGEEV", 5, 5, info);
    if (*ldvl < 1 || (left && *ldvl < *n)) return report_fault("CGEEV", 5, 8, info);
    if (*ldvr < 1 || (right && *ldvr < *n)) return report_fault("CGEEV", 5, 10, info);
    return 0;
}

int32_t cgesvd_check(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, const int32_t* lda,
                     const int32_t* ldu, const int32_t* ldvt, int32_t* info, qvr_len, qvr_len) {
    return gesvd_check("CGESVD", jobu, jobvt, m, n, lda, ldu, ldvt, info);
}
int32_t dgesvd_check(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, const int32_t* lda,
                     const int32_t* ldu, const int32_t* ldvt, int32_t* info, qvr_len, qvr_len) {
    return gesvd_check("DGESVD", jobu, jobvt, m, n, lda, ldu, ldvt, info);
}
int32_t sgesvd_check(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, const int32_t* lda,
                     const int32_t* ldu, const int32_t* ldvt, int32_t* info, qvr_len, qvr_len) {
    return gesvd_check("SGESVD", jobu, jobvt, m, n, lda, ldu, ldvt, info);
}

void cgeev_wrapper(const char* jobvl, const char* jobvr, const int32_t* n, float* a, const int32_t* lda, float* w,
                   float* vl, const int32_t* ldvl, float* vr, const int32_t* ldvr, float* work, const int32_t* lwork,
                   float* rwork, int32_t* info) {
    install_default_handler();
    auto line = [&](char* text) {
        qvr_format_call_line(text, "CGEEV(%c,%c,%d,%p,%d,%p,%p,%d,%p,%d,%p,%d,%p,%d)", qvr_line_char(jobvl),
                             qvr_line_char(jobvr), qvr_line_int(n), static_cast<const void*>(a), qvr_line_int(lda),
                             static_cast<const void*>(w), static_cast<const void*>(vl), qvr_line_int(ldvl),
                             static_cast<const void*>(vr), qvr_line_int(ldvr), static_cast<const void*>(work),
                             qvr_line_int(lwork), static_cast<const void*>(rwork), qvr_line_int(info));
    };
    if (cgeev_check(jobvl, jobvr, n, a, lda, w, vl, ldvl, vr, ldvr, work, lwork, rwork, info, 1, 1) != 0)
        return rejected_line(g_cgeev_state, line);
    const qvr_int n64 = *n, lda64 = *lda, ldvl64 = *ldvl, ldvr64 = *ldvr, lwork64 = *lwork;
    qvr_int info64 = *info;
    call_log log(g_cgeev_state);
    if (const auto* b = bodies(); b && b->cgeev)
        b->cgeev(jobvl, jobvr, &n64, a, &lda64, w, vl, &ldvl64, vr, &ldvr64, work, &lwork64, rwork, &info64, 1, 1);
    *info = static_cast<int32_t>(info64);
    log.finish(line);
}

void cheev_wrapper(const char* jobz, const char* uplo, const int32_t* n, float* a, const int32_t* lda, float* w,
                   float* work, const int32_t* lwork, float* rwork, int32_t* info) {
    install_default_handler();
    const qvr_int n64 = *n, lda64 = *lda, lwork64 = *lwork;
    qvr_int info64 = 0;
    call_log log(g_cheev_state);
    if (const auto* b = bodies(); b && b->cheev)
        b->cheev(jobz, uplo, &n64, a, &lda64, w, work, &lwork64, rwork, &info64, 1, 1);
    *info = static_cast<int32_t>(info64);
    log.finish([&](char* text) {
        qvr_format_call_line(text, "CHEEV(%c,%c,%d,%p,%d,%p,%p,%d,%p,%d)", qvr_line_char(jobz), qvr_line_char(uplo),
                             qvr_line_int(n), static_cast<const void*>(a), qvr_line_int(lda),
                             static_cast<const void*>(w), static_cast<const void*>(work), qvr_line_int(lwork),
                             static_cast<const void*>(rwork), qvr_line_int(info));
    });
}

void ssyev_wrapper(const char* jobz, const char* uplo, const int32_t* n, float* a, const int32_t* lda, float* w,
                   float* work, const int32_t* lwork, int32_t* info) {
    install_default_handler();
    const qvr_int n64 = *n, lda64 = *lda, lwork64 = *lwork;
    qvr_int info64 = 0;
    call_log log(g_ssyev_state);
    if (const auto* b = bodies(); b && b->ssyev)
        b->ssyev(jobz, uplo, &n64, a, &lda64, w, work, &lwork64, &info64, 1, 1);
    *info = static_cast<int32_t>(info64);
    log.finish([&](char* text) {
        qvr_format_call_line(text, "SSYEV(%c,%c,%d,%p,%d,%p,%p,%d,%d)", qvr_line_char(jobz), qvr_line_char(uplo),
                             qvr_line_int(n), static_cast<const void*>(a), qvr_line_int(lda),
                             static_cast<const void*>(w), static_cast<const void*>(work), qvr_line_int(lwork),
                             qvr_line_int(info));
    });
}

void cgesvd_wrapper(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, float* a,
                    const int32_t* lda, float* s, float* u, const int32_t* ldu, float* vt, const int32_t* ldvt,
                    float* work, const int32_t* lwork, float* rwork, int32_t* info) {
    auto body = [](const char* ju, const char* jv, const qvr_int* m_, const qvr_int* n_, float* a_, const qvr_int* lda_,
                   float* s_, float* u_, const qvr_int* ldu_, float* vt_, const qvr_int* ldvt_, float* w_,
                   const qvr_int* lw_, float* rw_, qvr_int* info_) {
        if (const auto* b = bodies(); b && b->cgesvd)
            b->cgesvd(ju, jv, m_, n_, a_, lda_, s_, u_, ldu_, vt_, ldvt_, w_, lw_, rw_, info_, 1, 1);
    };
    gesvd_run<float>(g_cgesvd_state, "CGESVD", "CGESVD(%c,%c,%d,%d,%p,%d,%p,%p,%d,%p,%d,%p,%d,%p,%d)", body, jobu,
                     jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, rwork, info);
}

void dgesvd_wrapper(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, double* a,
                    const int32_t* lda, double* s, double* u, const int32_t* ldu, double* vt, const int32_t* ldvt,
                    double* work, const int32_t* lwork, int32_t* info) {
    auto body = [](const char* ju, const char* jv, const qvr_int* m_, const qvr_int* n_, double* a_,
                   const qvr_int* lda_, double* s_, double* u_, const qvr_int* ldu_, double* vt_, const qvr_int* ldvt_,
                   double* w_, const qvr_int* lw_, float*, qvr_int* info_) {
        if (const auto* b = bodies(); b && b->dgesvd)
            b->dgesvd(ju, jv, m_, n_, a_, lda_, s_, u_, ldu_, vt_, ldvt_, w_, lw_, info_, 1, 1);
    };
    gesvd_run<double>(g_dgesvd_state, "DGESVD", "DGESVD(%c,%c,%d,%d,%p,%d,%p,%p,%d,%p,%d,%p,%d,%d)", body, jobu, jobvt,
                      m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, nullptr, info);
}

void sgesvd_wrapper(const char* jobu, const char* jobvt, const int32_t* m, const int32_t* n, float* a,
                    const int32_t* lda, float* s, float* u, const int32_t* ldu, float* vt, const int32_t* ldvt,
                    float* work, const int32_t* lwork, int32_t* info) {
    auto body = [](const char* ju, const char* jv, const qvr_int* m_, const qvr_int* n_, float* a_, const qvr_int* lda_,
                   float* s_, float* u_, const qvr_int* ldu_, float* vt_, const qvr_int* ldvt_, float* w_,
                   const qvr_int* lw_, float*, qvr_int* info_) {
        if (const auto* b = bodies(); b && b->sgesvd)
            b->sgesvd(ju, jv, m_, n_, a_, lda_, s_, u_, ldu_, vt_, ldvt_, w_, lw_, info_, 1, 1);
    };
    gesvd_run<float>(g_sgesvd_state, "SGESVD", "SGESVD(%c,%c,%d,%d,%p,%d,%p,%p,%d,%p,%d,%p,%d,%d)", body, jobu, jobvt,
                     m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, nullptr, info);
}

namespace test_seams {
void set_lapack_pending_bodies(const lapack_pending_bodies* b) { g_bodies.store(b, std::memory_order_release); }
}  // namespace test_seams

}  // namespace qvr
