// Complex double axpy bodies of the SSSE3 path: the SSE4.1-class body (the
// SSE4.2 algorithm) and the SSSE3 body, between which zaxpy_select_ssse3
// (zaxpy_select.cpp) chooses on every call.
//
// The SSSE3 body forms -ai as 0 - ai and, at unit stride, rounds by the
// offsets of y and x within 16 bytes:
//   y at 0: every element by form V,   (y + ar*x) + (-ai, ai)*swap(x);
//   y at 8: y is worked as 16-byte pairs (imaginary part of element k, real
//     part of element k + 1), the first real part and the last imaginary part
//     alone; the forms of each part depend on the pass (see zaxpy_pairs).
// Forms: S  y + (ar*x + (-ai, ai)*swap(x));  X  (yr + (-ai)*xi) + ar*xr and
// (yi + ai*xr) + ar*xi.
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace QVR_PATH_NS {
namespace {

using namespace l1ax;

struct ssse3_forms {
    double ar, ai, nai;
    __m128d var, vpat;
    ssse3_forms(double r, double i)
        : ar(r), ai(i), nai(0.0 - i), var(_mm_set1_pd(r)), vpat(_mm_setr_pd(0.0 - i, i)) {}
    __m128d v(__m128d x, __m128d y) const { return cx_v<d2>(var, vpat, x, y); }
    __m128d s(__m128d x, __m128d y) const { return cx_s<d2>(var, vpat, x, y); }
};

enum pair_forms { vx, xv, xx, ss };  // forms of (imaginary, real) lane

// y at offset 8: pairs (y_k.im, y_{k+1}.re) for k = 0 .. n - 2, aligned.
// x_k = A, x_{k+1} = B.
inline __m128d pair_op(const ssse3_forms& f, pair_forms form, __m128d A, __m128d B, __m128d y) {
    const __m128d lo = _mm_unpacklo_pd(A, B);    // (A.re, B.re)
    const __m128d hi = _mm_unpackhi_pd(A, B);    // (A.im, B.im)
    const __m128d rb = _mm_shuffle_pd(A, B, 2);  // (A.re, B.im)
    const __m128d ib = _mm_shuffle_pd(A, B, 1);  // (A.im, B.re)
    switch (form) {
    case vx:  // im: (y + ar*A.im) + ai*A.re;  re: (y + nai*B.im) + ar*B.re
        return _mm_add_pd(_mm_add_pd(y, _mm_mul_pd(_mm_setr_pd(f.ar, f.nai), hi)), _mm_mul_pd(_mm_setr_pd(f.ai, f.ar), lo));
    case xv:  // im: (y + ai*A.re) + ar*A.im;  re: (y + ar*B.re) + nai*B.im
        return _mm_add_pd(_mm_add_pd(y, _mm_mul_pd(_mm_setr_pd(f.ai, f.ar), lo)), _mm_mul_pd(_mm_setr_pd(f.ar, f.nai), hi));
    case xx:  // im: (y + ai*A.re) + ar*A.im;  re: (y + nai*B.im) + ar*B.re
        return _mm_add_pd(_mm_add_pd(y, _mm_mul_pd(_mm_setr_pd(f.ai, f.nai), rb)), _mm_mul_pd(f.var, ib));
    default:  // ss: im: y + (ar*A.im + ai*A.re);  re: y + (ar*B.re + nai*B.im)
        return _mm_add_pd(y, _mm_add_pd(_mm_mul_pd(f.var, ib), _mm_mul_pd(_mm_setr_pd(f.ai, f.nai), rb)));
    }
}

// y at offset 8 within 16 bytes (x 8-byte aligned at offset xo).
void zaxpy_pairs(qvr_int n, const ssse3_forms& f, const double* x, double* y) {
    const bool x_at_0 = addr(x) % 16 == 0;
    // First real part alone, by form S.
    y[0] = y[0] + (f.ar * x[0] + f.nai * x[1]);
    const qvr_int pairs = n - 1;
    qvr_int k = 0;
    auto run = [&](auto count_c, pair_forms form) {
        repeat<decltype(count_c)::value>([&](int j) {
            double* yp = y + 2 * (k + j) + 1;
            _mm_store_pd(yp, pair_op(f, form, d2::load(x + 2 * (k + j)), d2::load(x + 2 * (k + j) + 2), _mm_load_pd(yp)));
        });
        k += decltype(count_c)::value;
    };
    while (pairs - k >= 8) run(ic<8>{}, x_at_0 ? vx : xx);
    const qvr_int r = pairs - k;
    if (r & 4) run(ic<4>{}, x_at_0 ? vx : ss);
    if (r & 2) run(ic<2>{}, x_at_0 ? vx : xx);
    if (r & 1) run(ic<1>{}, x_at_0 ? xv : xx);
    // Last imaginary part alone: form S (x at 0) or X (x at 8).
    const double xr = x[2 * n - 2], xi = x[2 * n - 1];
    double& yi = y[2 * n - 1];
    yi = x_at_0 ? yi + (f.ar * xi + f.ai * xr) : (yi + f.ai * xr) + f.ar * xi;
}

void zaxpy_body(qvr_int n, const double* alpha, const double* x, qvr_int incx, double* y, qvr_int incy) {
    const double ar = alpha[0], ai = alpha[1];
    if (n < 1 || (ar == 0.0 && ai == 0.0)) return;
    const ssse3_forms f(ar, ai);
    const bool unit = ((incx == 1 && incy == 1) || (incx == -1 && incy == -1)) && addr(x) % 8 == 0 && addr(y) % 8 == 0;
    if (!unit) {
        auto s_form = [&](__m128d xv, __m128d yv) { return f.s(xv, yv); };
        if (incy == 0) cx_strided<d2, 1>(n, x, incx, y, incy, s_form);
        else cx_strided<d2, 4>(n, x, incx, y, incy, s_form);
        return;
    }
    if (addr(y) % 16) {
        zaxpy_pairs(n, f, x, y);
        return;
    }
    // y aligned: form V; passes of 16 (x aligned too) or 8 (x read unaligned).
    qvr_int i = 0;
    auto run = [&](auto count_c) {
        repeat<decltype(count_c)::value>([&](int j) {
            double* yp = y + 2 * (i + j);
            _mm_store_pd(yp, f.v(d2::load(x + 2 * (i + j)), _mm_load_pd(yp)));
        });
        i += decltype(count_c)::value;
    };
    if (addr(x) % 16 == 0) {
        while (n - i >= 16) run(ic<16>{});
        if (n - i >= 8) run(ic<8>{});
    } else {
        while (n - i >= 8) run(ic<8>{});
    }
    if (n - i >= 4) run(ic<4>{});
    if (n - i >= 2) run(ic<2>{});
    if (n - i >= 1) run(ic<1>{});
}

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void zaxpy_sse41_body_ssse3(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                            const qvr_int* incy) {
    QVR_PATH_NS::l1ax::zaxpy_sse42_body(*n, alpha, x, *incx, y, *incy);
}

void zaxpy_body_ssse3(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                      const qvr_int* incy) {
    QVR_PATH_NS::zaxpy_body(*n, alpha, x, *incx, y, *incy);
}

}  // namespace qvr
