// Modified-rotation kernels of the paths with fused multiply-add: the flag
// picks the form of H in the order -2, negative, zero, anything else (NaN
// included); each form rounds as its model below, the full form differently
// at unit stride and otherwise; fields that a form does not use are not used;
// nothing outside the vectors is touched.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "blas/level1/rot.h"
#include "common/cpu_paths.h"
#include "common/guard_page.h"
#include "rot_test_util.h"

namespace {

using namespace rot_test;

template <class T, class P>
using rotm_fn = void (*)(const qvr_int*, T*, const qvr_int*, T*, const qvr_int*, const P*);
template <class T, class P>
struct rotm_member {
    const char* tag;
    rotm_fn<T, P> fn;
};

const rotm_member<float, qvr::srotm_param> srotm_members[] = {
    {"avx512", qvr::srotm_kernel_avx512}, {"avx512m", qvr::srotm_kernel_avx512m}, {"avx2", qvr::srotm_kernel_avx2}};
const rotm_member<double, qvr::drotm_param> drotm_members[] = {
    {"avx512", qvr::drotm_kernel_avx512}, {"avx512m", qvr::drotm_kernel_avx512m}, {"avx2", qvr::drotm_kernel_avx2}};

enum class form { identity, full, unit_diag, unit_offdiag };

// The form a flag selects, tested in the kernels' order.
template <class T>
form form_of(T flag) {
    if (flag == T(-2)) return form::identity;
    if (flag < T(0)) return form::full;
    if (flag == T(0)) return form::unit_diag;
    return form::unit_offdiag;
}

// Logical element i = 0, 1, ..., n - 1 in turn.
template <class T, class P>
void rotm_model(qvr_int n, unsigned char* x, qvr_int incx, unsigned char* y, qvr_int incy, const P& p) {
    const form f = form_of(p.flag);
    const bool unit = incx == 1 && incy == 1;
    for (qvr_int i = 0; i < n && f != form::identity; ++i) {
        unsigned char* px = x + at(i, n, incx) * sizeof(T);
        unsigned char* py = y + at(i, n, incy) * sizeof(T);
        const T a = load<T>(px), b = load<T>(py);
        T nx, ny;
        switch (f) {
            case form::full:
                if (unit) {
                    nx = std::fma(p.h12, b, p.h11 * a);
                    ny = std::fma(p.h22, b, p.h21 * a);
                } else {
                    nx = std::fma(p.h11, a, p.h12 * b);
                    ny = std::fma(p.h21, a, p.h22 * b);
                }
                break;
            case form::unit_diag:
                nx = std::fma(p.h12, b, a);
                ny = std::fma(p.h21, a, b);
                break;
            default:
                nx = std::fma(p.h11, a, b);
                ny = std::fma(p.h22, b, -a);
                break;
        }
        store(px, nx);
        store(py, ny);
    }
}

// A block for `flag` whose unused fields are NaN, so that a kernel that used
// one would give NaNs the model does not.
template <class T, class P>
P block_for(T flag) {
    const T nan = std::numeric_limits<T>::quiet_NaN();
    P p{flag, T(0.8125) + T(1) / T(1024 * 3), T(-0.4375) - T(1) / T(1024 * 7), T(0.5625) + T(1) / T(1024 * 5),
        T(1.1875) - T(1) / T(1024 * 9)};
    switch (form_of(flag)) {
        case form::identity:
            p.h11 = p.h21 = p.h12 = p.h22 = nan;
            break;
        case form::unit_diag:
            p.h11 = p.h22 = nan;
            break;
        case form::unit_offdiag:
            p.h12 = p.h21 = nan;
            break;
        default:
            break;
    }
    return p;
}

template <class T>
std::vector<T> flags() {
    const T inf = std::numeric_limits<T>::infinity(), tiny = std::numeric_limits<T>::denorm_min();
    return {T(-2),
            T(-1),
            T(-0.5),
            -inf,
            -tiny,
            T(-2) * (T(1) + std::numeric_limits<T>::epsilon()),
            T(0),
            -T(0),
            T(1),
            T(3),
            inf,
            tiny,
            std::numeric_limits<T>::quiet_NaN()};
}

template <class T, class P, std::size_t N>
void rotm_table(const rotm_member<T, P> (&members)[N]) {
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {1, -1}, {0, 1}, {1, 0}, {2, -3}, {1, 2}};
    const std::vector<std::size_t> offx =
        sizeof(T) == 4 ? std::vector<std::size_t>{0, 4, 2} : std::vector<std::size_t>{0, 8, 4};
    const std::vector<std::size_t> offy = sizeof(T) == 4 ? std::vector<std::size_t>{0, 4, 8, 12, 28, 36, 60, 2}
                                                         : std::vector<std::size_t>{0, 8, 16, 24, 40, 56, 4};
    for (const auto& m : members) {
        if (!qvr_test::path_supported(m.tag)) continue;
        uint32_t seed = 1;
        for (T flag : flags<T>()) {
            const P p = block_for<T, P>(flag);
            for (qvr_int n : sizes())
                for (const auto& inc : incs) {
                    const bool unit = inc[0] == 1 && inc[1] == 1;
                    for (std::size_t ox : offx)
                        for (std::size_t oy : offy) {
                            if (!unit && !(ox == 0 && oy == 0) && !(ox == offx[1] && oy == offy[3])) continue;
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            const std::size_t bx = span(n, ix) * sizeof(T), by = span(n, iy) * sizeof(T);
                            region xr(bx, ox), yr(by, oy);
                            std::memset(xr.raw(), 0x5A, xr.raw_size());
                            std::memset(yr.raw(), 0x5A, yr.raw_size());
                            fill_values<T>(xr.data(), bx / sizeof(T), ++seed);
                            fill_values<T>(yr.data(), by / sizeof(T), seed + 1000);
                            auto ex = xr.snapshot(), ey = yr.snapshot();
                            rotm_model<T>(n, ex.data() + xr.offset(), ix, ey.data() + yr.offset(), iy, p);
                            m.fn(&nn, xr.as<T>(), &ix, yr.as<T>(), &iy, &p);
                            ASSERT_TRUE(same_buffers<T>(ex, xr.snapshot(), xr.offset()))
                                << "x " << case_name(m.tag, n, ix, iy, ox, oy) << " flag=" << flag;
                            ASSERT_TRUE(same_buffers<T>(ey, yr.snapshot(), yr.offset()))
                                << "y " << case_name(m.tag, n, ix, iy, ox, oy) << " flag=" << flag;
                        }
                }
        }
    }
}

TEST(RotmTable, SrotmKernelsFollowTheFlag) { rotm_table(srotm_members); }
TEST(RotmTable, DrotmKernelsFollowTheFlag) { rotm_table(drotm_members); }

// n <= 0 reads nothing, whatever the flag; flag -2 reads no vector element.
TEST(RotmQuickReturn, NothingReadOnEarlyExits) {
    for (qvr_int n : {0, -1}) {
        for (const auto& m : srotm_members)
            if (qvr_test::path_supported(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (const auto& m : drotm_members)
            if (qvr_test::path_supported(m.tag)) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    const qvr_int n = 100, one = 1;
    const qvr::srotm_param sp{-2.0f, 1, 1, 1, 1};
    const qvr::drotm_param dp{-2.0, 1, 1, 1, 1};
    for (const auto& m : srotm_members)
        if (qvr_test::path_supported(m.tag)) m.fn(&n, nullptr, &one, nullptr, &one, &sp);
    for (const auto& m : drotm_members)
        if (qvr_test::path_supported(m.tag)) m.fn(&n, nullptr, &one, nullptr, &one, &dp);
}

// Each form against inaccessible pages after or before both vectors.
template <class T, class P, std::size_t N>
void rotm_guarded(const rotm_member<T, P> (&members)[N]) {
    using qvr_test::guarded_buffer;
    const qvr_int incs[][2] = {{1, 1}, {-1, 1}, {1, 2}};
    const std::size_t slack[] = {0, sizeof(T), 3 * sizeof(T), 8 * sizeof(T), sizeof(T) / 2};
    for (const auto& m : members) {
        if (!qvr_test::path_supported(m.tag)) continue;
        for (T flag : {T(-1), T(0), T(1)}) {
            const P p = block_for<T, P>(flag);
            for (qvr_int n = 1; n <= 150; ++n)
                for (const auto& inc : incs)
                    for (auto side : {guarded_buffer::guard_after, guarded_buffer::guard_before})
                        for (std::size_t sy : slack) {
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            const std::size_t bx = span(n, ix) * sizeof(T), by = span(n, iy) * sizeof(T);
                            guarded_buffer gx(bx, side), gy(by + sy, side);
                            const bool before = side == guarded_buffer::guard_before;
                            unsigned char* x = static_cast<unsigned char*>(gx.data());
                            unsigned char* y = static_cast<unsigned char*>(gy.data()) + (before ? sy : 0);
                            fill_values<T>(x, bx / sizeof(T), static_cast<uint32_t>(n));
                            fill_values<T>(y, by / sizeof(T), static_cast<uint32_t>(n + 11));
                            std::vector<unsigned char> ex(x, x + bx), ey(y, y + by);
                            rotm_model<T>(n, ex.data(), ix, ey.data(), iy, p);
                            m.fn(&nn, reinterpret_cast<T*>(x), &ix, reinterpret_cast<T*>(y), &iy, &p);
                            ASSERT_TRUE(same_buffers<T>(ex, std::vector<unsigned char>(x, x + bx), 0))
                                << "x " << case_name(m.tag, n, ix, iy, 0, sy) << " flag=" << flag;
                            ASSERT_TRUE(same_buffers<T>(ey, std::vector<unsigned char>(y, y + by), 0))
                                << "y " << case_name(m.tag, n, ix, iy, 0, sy) << " flag=" << flag;
                        }
        }
    }
}

TEST(RotmGuarded, SrotmKernelsStayInsideTheirVectors) { rotm_guarded(srotm_members); }
TEST(RotmGuarded, DrotmKernelsStayInsideTheirVectors) { rotm_guarded(drotm_members); }

}  // namespace
