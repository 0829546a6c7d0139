// Complex single axpy of the SSE4.2 path. Both increments 1: blocks of 32
// elements and then single vectors of two by form V (y + ar*x first, the
// swapped term second), an odd last element by form S. Other increments: one
// element at a time, the rounded products combined by one alternating
// subtract-and-add before y is added (the product in ai is subtracted, not
// added negated: the two differ in the directed rounding modes); with incy = 0
// the running y[0] stays in a register. -ai of forms V and S is an exact sign
// change.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void caxpy_sse42(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                 const qvr_int* incy) {
    using namespace QVR_PATH_NS::l1ax;
    const qvr_int nn = *n, ix = *incx, iy = *incy;
    const float ar = alpha[0], ai = alpha[1];
    if (nn < 1 || (ar == 0.0f && ai == 0.0f)) return;
    const __m128 var = _mm_set1_ps(ar), vpat = f4::pair(-ai, ai);
    auto s_form = [&](__m128 xv, __m128 yv) { return cx_s<f4>(var, vpat, xv, yv); };
    if (ix == 1 && iy == 1) {
        auto vec = [&](qvr_int at) {
            f4::store(y + 2 * at, cx_v<f4>(var, vpat, f4::load(x + 2 * at), f4::load(y + 2 * at)));
        };
        qvr_int i = 0;
        for (; nn - i >= 32; i += 32)
            #pragma GCC unroll 16
            for (int k = 0; k < 32; k += 2) vec(i + k);
        for (; nn - i >= 2; i += 2) vec(i);
        if (i < nn) f4::store_elem(y + 2 * i, s_form(f4::load_elem(x + 2 * i), f4::load_elem(y + 2 * i)));
        return;
    }
    const __m128 vai = _mm_set1_ps(ai);
    auto a_form = [&](__m128 xv, __m128 yv) {
        return f4::add(f4::addsub(f4::mul(var, xv), f4::mul(vai, f4::swap_pairs(xv))), yv);
    };
    if (iy == 0) {
        const float* px = x + 2 * start_of(nn, ix);
        __m128 acc = f4::load_elem(y);
        for (qvr_int i = 0; i < nn; ++i) acc = a_form(f4::load_elem(px + 2 * i * ix), acc);
        f4::store_elem(y, acc);
        return;
    }
    cx_strided<f4, 1>(nn, x, ix, y, iy, a_form);
}

}  // namespace qvr
