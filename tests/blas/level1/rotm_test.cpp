// Modified-rotation kernels of the paths with fused multiply-add: the flag
// picks the form of H in the order -2, negative, zero, anything else (NaN
// included); each form rounds as its model below, the full form differently
// at unit stride and otherwise; fields that a form does not use are not used;
// nothing outside the vectors is touched.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "blas/level1/rot.h"
#include "common/bits.h"
#include "common/members.h"
#include "common/placed_vector.h"
#include "rot_test_util.h"

namespace {

using namespace rot_test;
using qvr_test::at;
using qvr_test::load;
using qvr_test::nan_rule;
using qvr_test::placed_bytes;
using qvr_test::span;
using qvr_test::store;
using qvr_test::vector_place;
using qvr_test::walk_text;

template <class T, class P>
using rotm_fn = void (*)(const qvr_int*, T*, const qvr_int*, T*, const qvr_int*, const P*);
template <class T, class P>
struct rotm_member {
    const char* name;
    const char* tag;
    rotm_fn<T, P> fn;
};

// One precision: its types, the offsets of x and y from a 64-byte boundary
// (one off the element grid each) and its members.
struct srotm_t {
    using real = float;
    using param = qvr::srotm_param;
    static constexpr const char* name = "srotm";
    static inline const std::vector<std::size_t> offx = {0, 4, 2}, offy = {0, 4, 8, 12, 28, 36, 60, 2};
    static inline const rotm_member<float, param> members[] = {
        {"srotm_kernel_avx512", "avx512", qvr::srotm_kernel_avx512},
        {"srotm_kernel_avx512m", "avx512m", qvr::srotm_kernel_avx512m},
        {"srotm_kernel_avx2", "avx2", qvr::srotm_kernel_avx2}};
};
struct drotm_t {
    using real = double;
    using param = qvr::drotm_param;
    static constexpr const char* name = "drotm";
    static inline const std::vector<std::size_t> offx = {0, 8, 4}, offy = {0, 8, 16, 24, 40, 56, 4};
    static inline const rotm_member<double, param> members[] = {
        {"drotm_kernel_avx512", "avx512", qvr::drotm_kernel_avx512},
        {"drotm_kernel_avx512m", "avx512m", qvr::drotm_kernel_avx512m},
        {"drotm_kernel_avx2", "avx2", qvr::drotm_kernel_avx2}};
};

template <class F> class RotmKernels : public ::testing::Test {};
using rotm_precisions = ::testing::Types<srotm_t, drotm_t>;
TYPED_TEST_SUITE(RotmKernels, rotm_precisions, qvr_test::by_name);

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
        unsigned char* px = x + at(n, incx, i) * sizeof(T);
        unsigned char* py = y + at(n, incy, i) * sizeof(T);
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

TYPED_TEST(RotmKernels, FollowTheFlag) {
    using T = typename TypeParam::real;
    using P = typename TypeParam::param;
    const qvr_int incs[][2] = {{1, 1}, {-1, -1}, {1, -1}, {0, 1}, {1, 0}, {2, -3}, {1, 2}};
    const auto& offx = TypeParam::offx;
    const auto& offy = TypeParam::offy;
    qvr_test::for_each_runnable(TypeParam::members, [&](const rotm_member<T, P>& m) {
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
                            placed_bytes xr(span(n, ix) * sizeof(T), vector_place::at_offset(ox));
                            placed_bytes yr(span(n, iy) * sizeof(T), vector_place::at_offset(oy));
                            std::memset(xr.raw(), 0x5A, xr.raw_size());
                            std::memset(yr.raw(), 0x5A, yr.raw_size());
                            fill_values<T>(xr.data(), xr.size() / sizeof(T), ++seed);
                            fill_values<T>(yr.data(), yr.size() / sizeof(T), seed + 1000);
                            auto ex = xr.snapshot(), ey = yr.snapshot();
                            rotm_model<T>(n, ex.data() + xr.data_offset(), ix, ey.data() + yr.data_offset(), iy, p);
                            m.fn(&nn, xr.as<T>(), &ix, yr.as<T>(), &iy, &p);
                            const std::string where = std::string(m.name) + " " + walk_text(n, ix, iy, ox, oy);
                            ASSERT_TRUE(xr.matches<T>(ex, nan_rule::any))
                                << "x " << where << " flag=" << flag;
                            ASSERT_TRUE(yr.matches<T>(ey, nan_rule::any))
                                << "y " << where << " flag=" << flag;
                        }
                }
        }
    });
}

// n <= 0 reads nothing, whatever the flag; flag -2 reads no vector element.
TYPED_TEST(RotmKernels, NothingReadOnEarlyExits) {
    using T = typename TypeParam::real;
    using P = typename TypeParam::param;
    const qvr_int n100 = 100, one = 1;
    const P identity{T(-2), 1, 1, 1, 1};
    qvr_test::for_each_runnable(TypeParam::members, [&](const rotm_member<T, P>& m) {
        for (qvr_int n : {0, -1}) m.fn(&n, nullptr, nullptr, nullptr, nullptr, nullptr);
        m.fn(&n100, nullptr, &one, nullptr, &one, &identity);
    });
}

// Each form against inaccessible pages after or before both vectors.
TYPED_TEST(RotmKernels, StayInsideTheirVectors) {
    using T = typename TypeParam::real;
    using P = typename TypeParam::param;
    const qvr_int incs[][2] = {{1, 1}, {-1, 1}, {1, 2}};
    const std::size_t slack[] = {0, sizeof(T), 3 * sizeof(T), 8 * sizeof(T), sizeof(T) / 2};
    qvr_test::for_each_runnable(TypeParam::members, [&](const rotm_member<T, P>& m) {
        for (T flag : {T(-1), T(0), T(1)}) {
            const P p = block_for<T, P>(flag);
            for (qvr_int n = 1; n <= 150; ++n)
                for (const auto& inc : incs)
                    for (auto side : qvr_test::both_guard_sides)
                        for (std::size_t sy : slack) {
                            qvr_int nn = n, ix = inc[0], iy = inc[1];
                            placed_bytes x(span(n, ix) * sizeof(T), vector_place::guarded(side));
                            placed_bytes y(span(n, iy) * sizeof(T), vector_place::guarded(side, sy));
                            fill_values<T>(x.data(), x.size() / sizeof(T), static_cast<uint32_t>(n));
                            fill_values<T>(y.data(), y.size() / sizeof(T), static_cast<uint32_t>(n + 11));
                            std::vector<unsigned char> ex(x.data(), x.data() + x.size()),
                                ey(y.data(), y.data() + y.size());
                            rotm_model<T>(n, ex.data(), ix, ey.data(), iy, p);
                            m.fn(&nn, x.as<T>(), &ix, y.as<T>(), &iy, &p);
                            const std::string where = std::string(m.name) + " " + walk_text(n, ix, iy, 0, sy) + " " +
                                                      qvr_test::describe(y.place());
                            ASSERT_TRUE(
                                qvr_test::same_values<T>(x.data(), ex.data(), ex.size() / sizeof(T), nan_rule::any))
                                << "x " << where << " flag=" << flag;
                            ASSERT_TRUE(
                                qvr_test::same_values<T>(y.data(), ey.data(), ey.size() / sizeof(T), nan_rule::any))
                                << "y " << where << " flag=" << flag;
                        }
        }
    });
}

}  // namespace
