// Size routing of the LU and Cholesky factorisations, their blocked entries
// and the offload-aware entries around them.
#include "lapack/factor_routes.h"

#include "lapack/lapack_internal.h"
#include "lapack/lapack_test_seams.h"
#include "service/errors.h"
#include "service/offload.h"

namespace qvr {

namespace {

// Orders up to this run in the per-path small-matrix kernels.
constexpr qvr_int small_order = 16;

template <class T>
using getrf_fn = void (*)(const qvr_int*, const qvr_int*, T*, const qvr_int*, qvr_int*, qvr_int*);
template <class T>
using getrf_blocked_fn = qvr_int (*)(const qvr_int*, const qvr_int*, T*, const qvr_int*, qvr_int*, qvr_int*);
using potrf_fn = void (*)(const char*, const qvr_int*, float*, const qvr_int*, qvr_int*, qvr_len);
using potrf_blocked_fn = qvr_int (*)(const char*, const qvr_int*, float*, const qvr_int*, qvr_int*);

template <class T>
inline void getrf_route(const char* name, getrf_fn<T> small, getrf_blocked_fn<T> blocked, const qvr_int* m,
                        const qvr_int* n, T* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    const qvr_int larger = *m > *n ? *m : *n;
    if (larger <= small_order) {
        // The small kernels set info themselves, empty matrices included.
        note_lapack_route(lapack_route::small, name);
        small(m, n, a, lda, ipiv, info);
        return;
    }
    *info = 0;
    if (*m == 0 || *n == 0) return;
    note_lapack_route(lapack_route::blocked, name);
    blocked(m, n, a, lda, ipiv, info);
}

inline void potrf_route(const char* name, potrf_fn small, potrf_blocked_fn blocked, potrf_fn upper,
                        potrf_fn lower, const char* uplo, const qvr_int* n, float* a, const qvr_int* lda,
                        qvr_int* info) {
    *info = 0;
    const bool is_upper = lsame(uplo, "U") != 0;
    if (*n == 0) return;
    if (*n <= small_order) {
        note_lapack_route(lapack_route::small, name);
        small(uplo, n, a, lda, info, 1);
        return;
    }
    // The crossover below which the unblocked kernels beat the blocked
    // factorisation.
    const qvr_int ispec = 3, unset = -1;
    const qvr_int crossover = lapack_block_size_query(&ispec, name, uplo, n, &unset, &unset, &unset, 6, 1);
    if (*n >= crossover) {
        note_lapack_route(lapack_route::blocked, name);
        blocked(uplo, n, a, lda, info);
        return;
    }
    note_lapack_route(lapack_route::unblocked, name);
    (is_upper ? upper : lower)(uplo, n, a, lda, info, 1);
}

// What the offload entries share: the size test, the session around the
// blocked entry, and the decision from the thread's state when no session
// finished the work. `inside` runs the blocked entry and answers its INFO;
// `host` runs the route.
template <class Inside, class Host>
inline void offload_entry(const char* name, bool large, qvr_int* info, Inside inside, Host host) {
    note_lapack_route(lapack_route::offload, name);
    if (qvr_ao_disabled() != 0) {
        qvr_ao_tls_set(3);
        host();
        return;
    }
    if (!large) {
        qvr_ao_tls_set(1);
        host();
        return;
    }
    *info = 0;
    qvr_ao_session session{};
    if (qvr_ao_session_begin(&session, name, 0) == 0) {
        const qvr_int r = inside();
        qvr_ao_session_end(&session);
        if (r >= 0) {
            qvr_ao_tls_set(0);
            return;
        }
        if (r < -1000) {
            // Stopped through the progress hook: not redone on the host.
            qvr_ao_tls_set(-1);
            return;
        }
    }
    switch (qvr_ao_tls_get()) {
        case -2:
            // Offload is required and could not be had: nothing is computed,
            // and the caller must not take A for factorised.
            *info = qvr_info_stopped;
            return;
        case -1:
            // Left by an earlier call's stopped session; this call's
            // factorisation has not run yet.
        case 2:
        case 3:
            break;
        default:
            if (qvr_ao_active_flag() & 1) {
                qvr_ao_tls_set(-2);
                *info = qvr_info_stopped;
                return;
            }
            qvr_ao_tls_set(2);
            break;
    }
    host();
}

template <class T>
inline qvr_int getrf_blocked_entry(getrf_blocked_fn<T> blocked, const qvr_int* m, const qvr_int* n, T* a,
                                   const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    *info = 0;
    blocked(m, n, a, lda, ipiv, info);
    return *info;
}

inline qvr_int potrf_blocked_entry(potrf_blocked_fn blocked, const char* uplo, const qvr_int* n, float* a,
                                   const qvr_int* lda, qvr_int* info) {
    *info = 0;
    (void)lsame(uplo, "U");
    if (*n == 0) return 0;
    blocked(uplo, n, a, lda, info);
    return *info;
}

}  // namespace

void cgetrf_route(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_route<float>("CGETRF", cgetrf_small_dispatch, cgetrf_blocked_call, m, n, a, lda, ipiv, info);
}
void dgetrf_route(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_route<double>("DGETRF", dgetrf_small_dispatch, dgetrf_blocked_call, m, n, a, lda, ipiv, info);
}
void sgetrf_route(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info) {
    getrf_route<float>("SGETRF", sgetrf_small_dispatch, sgetrf_blocked_call, m, n, a, lda, ipiv, info);
}
void cpotrf_route(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len) {
    potrf_route("CPOTRF", cpotrf_small_dispatch, cpotrf_blocked_call, cpotf2_upper_dispatch, cpotf2_lower_dispatch,
                uplo, n, a, lda, info);
}
void spotrf_route(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len) {
    potrf_route("SPOTRF", spotrf_small_dispatch, spotrf_blocked_call, spotf2_upper_dispatch, spotf2_lower_dispatch,
                uplo, n, a, lda, info);
}

qvr_int cgetrf_blocked_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                             qvr_int* info) {
    return getrf_blocked_entry<float>(cgetrf_blocked_call, m, n, a, lda, ipiv, info);
}
qvr_int dgetrf_blocked_entry(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv,
                             qvr_int* info) {
    return getrf_blocked_entry<double>(dgetrf_blocked_call, m, n, a, lda, ipiv, info);
}
qvr_int sgetrf_blocked_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                             qvr_int* info) {
    return getrf_blocked_entry<float>(sgetrf_blocked_call, m, n, a, lda, ipiv, info);
}
qvr_int cpotrf_blocked_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
    return potrf_blocked_entry(cpotrf_blocked_call, uplo, n, a, lda, info);
}
qvr_int spotrf_blocked_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
    return potrf_blocked_entry(spotrf_blocked_call, uplo, n, a, lda, info);
}

void cgetrf_offload_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                          qvr_int* info) {
    offload_entry(
        "CGETRF", *m >= getrf_offload_order && *n >= getrf_offload_order, info,
        [&] { return cgetrf_blocked_entry(m, n, a, lda, ipiv, info); },
        [&] { cgetrf_route(m, n, a, lda, ipiv, info); });
}
void dgetrf_offload_entry(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv,
                          qvr_int* info) {
    offload_entry(
        "DGETRF", *m >= getrf_offload_order && *n >= getrf_offload_order, info,
        [&] { return dgetrf_blocked_entry(m, n, a, lda, ipiv, info); },
        [&] { dgetrf_route(m, n, a, lda, ipiv, info); });
}
void sgetrf_offload_entry(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                          qvr_int* info) {
    offload_entry(
        "SGETRF", *m >= getrf_offload_order && *n >= getrf_offload_order, info,
        [&] { return sgetrf_blocked_entry(m, n, a, lda, ipiv, info); },
        [&] { sgetrf_route(m, n, a, lda, ipiv, info); });
}
void cpotrf_offload_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
                          qvr_len) {
    offload_entry(
        "CPOTRF", *n >= potrf_offload_order, info, [&] { return cpotrf_blocked_entry(uplo, n, a, lda, info); },
        [&] { cpotrf_route(uplo, n, a, lda, info, 1); });
}
void spotrf_offload_entry(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
                          qvr_len) {
    offload_entry(
        "SPOTRF", *n >= potrf_offload_order, info, [&] { return spotrf_blocked_entry(uplo, n, a, lda, info); },
        [&] { spotrf_route(uplo, n, a, lda, info, 1); });
}

}  // namespace qvr
