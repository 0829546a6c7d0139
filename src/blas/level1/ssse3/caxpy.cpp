// Complex single axpy of the SSSE3 path. caxpy_ssse3 forwards to the body,
// which gives every element form D: the terms in xr first, then those in xi,
//   yr' = (yr + ar*xr) + (-ai)*xi, yi' = (yi + ai*xr) + ar*xi, each rounded,
// with -ai formed as 0 - ai. Unit stride (incx * incy = 1, x and y 8-byte
// aligned): one element to align y, then passes of 32 (x at the same offset)
// or 16 (x at the other offset, read unaligned), the rest in halving passes.
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace qvr {

void caxpy_body_ssse3(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                      const qvr_int* incy) {
    using namespace QVR_PATH_NS::l1ax;
    const qvr_int nn = *n, ix = *incx, iy = *incy;
    const float ar = alpha[0], ai = alpha[1];
    if (nn < 1 || (ar == 0.0f && ai == 0.0f)) return;
    const float nai = 0.0f - ai;
    const __m128 c_re = _mm_setr_ps(ar, ai, ar, ai), c_im = _mm_setr_ps(nai, ar, nai, ar);
    auto d_form = [&](__m128 xv, __m128 yv) {
        return _mm_add_ps(_mm_add_ps(yv, _mm_mul_ps(_mm_moveldup_ps(xv), c_re)), _mm_mul_ps(_mm_movehdup_ps(xv), c_im));
    };
    if (((ix == 1 && iy == 1) || (ix == -1 && iy == -1)) && addr(x) % 8 == 0 && addr(y) % 8 == 0) {
        qvr_int i = 0;
        auto one = [&] {
            f4::store_elem(y + 2 * i, d_form(f4::load_elem(x + 2 * i), f4::load_elem(y + 2 * i)));
            ++i;
        };
        auto run = [&](auto count_c) {
            constexpr int count = decltype(count_c)::value;
            repeat<count, 2>([&](int k) {
                float* yp = y + 2 * (i + k);
                f4::storea(yp, d_form(f4::load(x + 2 * (i + k)), f4::loada(yp)));
            });
            i += count;
        };
        if (addr(y) % 16) one();
        if (addr(x) % 16 == addr(y) % 16) {
            while (nn - i >= 32) run(ic<32>{});
            if (nn - i >= 16) run(ic<16>{});
        } else {
            while (nn - i >= 16) run(ic<16>{});
        }
        if (nn - i >= 8) run(ic<8>{});
        if (nn - i >= 4) run(ic<4>{});
        if (nn - i >= 2) run(ic<2>{});
        if (i < nn) one();
        return;
    }
    if (iy == 0) cx_strided<f4, 1>(nn, x, ix, y, iy, d_form);
    else cx_strided<f4, 4>(nn, x, ix, y, iy, d_form);
}

void caxpy_ssse3(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                 const qvr_int* incy) {
    caxpy_body_ssse3(n, alpha, x, incx, y, incy);
}

}  // namespace qvr
