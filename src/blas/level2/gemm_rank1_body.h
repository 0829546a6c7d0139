// GEMM with inner dimension one, C := beta * C + alpha * a * b^T, in double
// and single precision with SSE2 vectors, for the baseline path (Peel) and
// reproducible mode.
//
// Every element is computed by one formula per branch, products rounded
// before the add: beta 0 gives t * a_i, beta 1 gives c + t * a_i, any other
// beta (beta * c) + t * a_i, with t = alpha * b_j rounded once per column.
// The row steps (8 per vector step, single rows after; the baseline member
// first takes single rows up to the column's 16-byte boundary) therefore
// never change a value.
#pragma once
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "service/qvr_types.h"

namespace QVR_PATH_NS {
namespace rank1_detail {

template <class T> struct vec;

template <> struct vec<double> {
    using r = __m128d;
    static constexpr int lanes = 2;
    static r set1(double x) { return _mm_set1_pd(x); }
    static r zero() { return _mm_setzero_pd(); }
    static r load(const double *p) { return _mm_loadu_pd(p); }
    static r load_strided(const double *p, qvr_int inc) { return _mm_loadh_pd(_mm_load_sd(p), p + inc); }
    static void store(double *p, r v) { _mm_storeu_pd(p, v); }
    static r mul(r x, r y) { return _mm_mul_pd(x, y); }
    static r add(r x, r y) { return _mm_add_pd(x, y); }
};

template <> struct vec<float> {
    using r = __m128;
    static constexpr int lanes = 4;
    static r set1(float x) { return _mm_set1_ps(x); }
    static r zero() { return _mm_setzero_ps(); }
    static r load(const float *p) { return _mm_loadu_ps(p); }
    static r load_strided(const float *p, qvr_int inc) {
        return _mm_set_ps(p[3 * inc], p[2 * inc], p[inc], p[0]);
    }
    static void store(float *p, r v) { _mm_storeu_ps(p, v); }
    static r mul(r x, r y) { return _mm_mul_ps(x, y); }
    static r add(r x, r y) { return _mm_add_ps(x, y); }
};

enum branch { beta_zero, beta_one, beta_general, scale_only };

template <class T, branch B>
inline T elem(T c, T t, T beta, T a) {
    if (B == beta_zero) return t * a;
    if (B == beta_one) return c + t * a;
    if (B == beta_general) return beta * c + t * a;
    return beta * c;
}

template <class T, branch B>
inline typename vec<T>::r velem(typename vec<T>::r c, typename vec<T>::r t, typename vec<T>::r beta,
                                typename vec<T>::r a) {
    using V = vec<T>;
    if (B == beta_zero) return V::mul(t, a);
    if (B == beta_one) return V::add(c, V::mul(t, a));
    if (B == beta_general) return V::add(V::mul(beta, c), V::mul(t, a));
    return V::mul(beta, c);
}

// Rows [i0, i1) one at a time.
template <class T, branch B>
inline void rows_single(qvr_int i0, qvr_int i1, T t, T beta, const T *a, qvr_int inca, T *c) {
    for (qvr_int i = i0; i < i1; ++i)
        c[i] = elem<T, B>(B == beta_zero ? T(0) : c[i], t, beta, B == scale_only ? T(0) : a[i * inca]);
}

// Single precision with a strided a: scalar code, eight rows per step.
template <branch B>
inline void rows_scalar8(qvr_int m, float t, float beta, const float *a, qvr_int inca, float *c) {
    qvr_int i = 0;
    for (; i + 8 <= m; i += 8)
        for (int q = 0; q < 8; ++q)
            c[i + q] = elem<float, B>(B == beta_zero ? 0.0f : c[i + q], t, beta, a[(i + q) * inca]);
    rows_single<float, B>(i, m, t, beta, a, inca, c);
}

template <class T, bool Peel, branch B>
inline void column(qvr_int m, T t, T beta, const T *a, qvr_int inca, T *c) {
    using V = vec<T>;
    constexpr int L = V::lanes;
    if (B != scale_only && sizeof(T) == 4 && inca != 1) {
        rows_scalar8<B>(m, t, beta, reinterpret_cast<const float *>(a), inca,
                        reinterpret_cast<float *>(c));
        return;
    }
    qvr_int i = 0;
    if (Peel) {
        const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(c);
        if (addr % sizeof(T) != 0) {
            rows_single<T, B>(0, m, t, beta, a, inca, c);
            return;
        }
        const qvr_int peel = static_cast<qvr_int>(((16 - (addr & 15)) & 15) / sizeof(T));
        if (m < peel + 8) {
            rows_single<T, B>(0, m, t, beta, a, inca, c);
            return;
        }
        rows_single<T, B>(0, peel, t, beta, a, inca, c);
        i = peel;
    }
    const typename V::r tv = V::set1(t), bv = V::set1(beta);
    for (; i + 8 <= m; i += 8) {
#pragma GCC unroll 4
        for (int q = 0; q < 8; q += L) {
            typename V::r av = V::zero(), cv = V::zero();
            if (B != scale_only) av = inca == 1 ? V::load(a + i + q) : V::load_strided(a + (i + q) * inca, inca);
            if (B != beta_zero) cv = V::load(c + i + q);
            V::store(c + i + q, velem<T, B>(cv, tv, bv, av));
        }
    }
    rows_single<T, B>(i, m, t, beta, a, inca, c);
}

// Clearing of one column for alpha 0 and beta 0.
template <class T>
inline void clear_column(qvr_int m, T *c) {
    if (m * static_cast<qvr_int>(sizeof(T)) > 96) {
        std::memset(c, 0, static_cast<std::size_t>(m) * sizeof(T));
        return;
    }
    using V = vec<T>;
    constexpr int step = sizeof(T) == 8 ? 4 : 8;
    qvr_int i = 0;
    for (; i + step <= m; i += step)
        for (int q = 0; q < step; q += V::lanes) V::store(c + i + q, V::zero());
    for (; i < m; ++i) c[i] = T(0);
}

}  // namespace rank1_detail

template <class T, bool Peel>
inline void gemm_rank1(const qvr_int *m_, const qvr_int *n_, const T *alpha_, const T *a,
                       const qvr_int *inca_, const T *b, const qvr_int *incb_, const T *beta_, T *c,
                       const qvr_int *ldc_) {
    using namespace rank1_detail;
    const qvr_int m = *m_, n = *n_;
    if (m <= 0 || n <= 0) return;
    const T alpha = *alpha_, beta = *beta_;
    const qvr_int ldc = *ldc_;
    if (alpha == T(0)) {
        if (beta == T(0)) {
            for (qvr_int j = 0; j < n; ++j) clear_column<T>(m, c + j * ldc);
        } else if (!(beta == T(1))) {
            for (qvr_int j = 0; j < n; ++j) column<T, Peel, scale_only>(m, T(0), beta, a, 1, c + j * ldc);
        }
        return;
    }
    const qvr_int inca = *inca_, incb = *incb_;
    if (beta == T(0)) {
        for (qvr_int j = 0; j < n; ++j)
            column<T, Peel, beta_zero>(m, alpha * b[j * incb], beta, a, inca, c + j * ldc);
    } else if (beta == T(1)) {
        for (qvr_int j = 0; j < n; ++j)
            column<T, Peel, beta_one>(m, alpha * b[j * incb], beta, a, inca, c + j * ldc);
    } else {
        for (qvr_int j = 0; j < n; ++j)
            column<T, Peel, beta_general>(m, alpha * b[j * incb], beta, a, inca, c + j * ldc);
    }
}

}  // namespace QVR_PATH_NS
