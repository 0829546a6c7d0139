// Double-precision GEMV members of the baseline path and of reproducible mode
// against a scalar model of their summation order, bit for bit (the
// behaviours both precisions share are in gemv_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "blas/level2/level2_dispatch.h"
#include "common/bits.h"
#include "common/strided.h"

namespace {

const double nan_d = std::numeric_limits<double>::quiet_NaN();

using dgemv_fn = void (*)(const char *, const qvr_int *, const qvr_int *, const double *,
                          const double *, const qvr_int *, const double *, const qvr_int *,
                          const double *, double *, const qvr_int *, qvr_len);

struct member {
    const char *name;
    dgemv_fn f;
    bool peels;
};
const member members[] = {{"sse2", qvr::dgemv_sse2, true}, {"cnr", qvr::dgemv_cnr, false}};

bool same(double x, double y) { return qvr_test::same_bits(x, y, qvr_test::nan_rule::any); }

// Offset of logical element k of a vector of length len with stride inc.
int64_t at(int64_t k, int64_t len, int64_t inc) { return qvr_test::at(len, inc, k); }

// Dot product of a column with x: s = a0*x0, rows from `head` on in `lanes`
// lanes (lane q takes row head + q mod lanes), lanes folded in halves, then
// the rows left over one at a time.
double column_dot(const double *col, int64_t m, const double *x, int64_t incx, int lanes, int64_t head) {
    auto xv = [&](int64_t i) { return x[at(i, m, incx)]; };
    double s = col[0] * xv(0);
    for (int64_t i = 1; i < head && i < m; ++i) s = s + col[i] * xv(i);
    std::vector<double> lane(lanes, 0.0);
    lane[0] = s;
    const int64_t body = m > head ? (m - head) / lanes * lanes : 0;
    for (int64_t q = 0; q < body; ++q) lane[q % lanes] = lane[q % lanes] + col[head + q] * xv(head + q);
    for (int width = lanes; width > 1; width /= 2)
        for (int q = 0; q < width / 2; ++q) lane[q] = lane[q] + lane[q + width / 2];
    s = lane[0];
    for (int64_t i = head + body; i < m; ++i) s = s + col[i] * xv(i);
    return s;
}

// The model (incy != 0).
void model(char trans, int64_t m, int64_t n, double alpha, const double *a, int64_t lda, const double *x,
           int64_t incx, double beta, double *y, int64_t incy, bool peels) {
    const bool tn = trans == 'N' || trans == 'n';
    if (m == 0 || n == 0 || (alpha == 0.0 && beta == 1.0)) return;
    const int64_t lenx = tn ? n : m, leny = tn ? m : n;
    for (int64_t k = 0; k < leny; ++k) {
        double &v = y[at(k, leny, incy)];
        if (beta == 0.0) v = 0.0;
        else if (!(beta == 1.0)) v = v * beta;
    }
    if (alpha == 0.0) return;
    if (tn) {
        for (int64_t i = 0; i < m; ++i) {
            double &v = y[at(i, leny, incy)];
            for (int64_t c = 0; c < n; ++c) v = v + a[i + c * lda] * (x[at(c, lenx, incx)] * alpha);
        }
        return;
    }
    const int64_t q = n & ~int64_t(3);
    for (int64_t j = 0; j < n; ++j) {
        const double *col = a + j * lda;
        const int64_t head = (peels && m > 1 && (reinterpret_cast<std::uintptr_t>(col + 1) & 15)) ? 2 : 1;
        const double s = column_dot(col, m, x, incx, j < q ? 2 : 8, head);
        double &v = y[at(j, leny, incy)];
        v = s * alpha + v;
    }
}

struct arrays {
    std::vector<double> astore, xstore, ystore;
    double *a, *x, *y;
    int64_t lda;
};

// A, x and y `shift` elements after a 64-byte boundary.
arrays make(int64_t m, int64_t n, int64_t lda, int64_t lenx, int64_t incx, int64_t leny, int64_t incy,
            int64_t shift, uint32_t seed) {
    arrays r;
    auto place = [&](std::vector<double> &store, int64_t count) {
        store.assign(static_cast<size_t>(count + 16), 0.0);
        auto base = (reinterpret_cast<std::uintptr_t>(store.data()) + 63) & ~std::uintptr_t(63);
        return reinterpret_cast<double *>(base) + shift;
    };
    r.lda = lda;
    r.a = place(r.astore, lda * n);
    const int64_t xs = 1 + (lenx - 1) * std::llabs(incx), ys = 1 + (leny - 1) * std::llabs(incy);
    r.x = place(r.xstore, xs);
    r.y = place(r.ystore, ys);
    uint32_t st = seed;
    auto rnd = [&] {
        st = st * 1664525u + 1013904223u;
        return double(int32_t(st >> 8) % 1000003) / 1000003.0;
    };
    for (int64_t q = 0; q < lda * n; ++q) r.a[q] = (q % lda < m) ? rnd() : nan_d;
    for (int64_t q = 0; q < xs; ++q) r.x[q] = rnd();
    for (int64_t q = 0; q < ys; ++q) r.y[q] = rnd();
    return r;
}

TEST(Dgemv, MatchesModelOverShapesStridesAndScalars) {
    const int64_t sizes[] = {1, 2, 3, 5, 8, 9, 13, 17, 33};
    const int64_t incxs[] = {1, 2, -3, 0}, incys[] = {1, -2, 3};
    const double scal[][2] = {{1.5, 0.0}, {1.5, 1.0}, {-0.5, 2.0}, {nan_d, 1.0}};
    for (const member &mb : members)
        for (const char *trans : {"N", "T", "c"})
            for (int64_t m : sizes)
                for (int64_t n : sizes)
                    for (int64_t incx : incxs)
                        for (int64_t incy : incys)
                            for (int64_t pad : {0, 1})
                                for (int64_t shift : {0, 1}) {
                                    const bool tn = *trans == 'N';
                                    const int64_t lenx = tn ? n : m, leny = tn ? m : n;
                                    arrays r = make(m, n, m + pad, lenx, incx, leny, incy, shift,
                                                    static_cast<uint32_t>(m * 31 + n));
                                    std::vector<double> want(r.ystore);
                                    double *wy = want.data() + (r.y - r.ystore.data());
                                    for (const auto &ab : scal) {
                                        const qvr_int mm = m, nn = n, ld = r.lda, ix = incx, iy = incy;
                                        std::copy(r.ystore.begin(), r.ystore.end(), want.begin());
                                        mb.f(trans, &mm, &nn, &ab[0], r.a, &ld, r.x, &ix, &ab[1], r.y, &iy, 1);
                                        model(*trans, m, n, ab[0], r.a, r.lda, r.x, incx, ab[1], wy, incy, mb.peels);
                                        for (size_t q = 0; q < want.size(); ++q)
                                            ASSERT_TRUE(same(r.ystore[q], want[q]))
                                                << mb.name << " " << trans << " m " << m << " n " << n << " incx "
                                                << incx << " incy " << incy << " pad " << pad << " shift " << shift
                                                << " alpha " << ab[0] << " beta " << ab[1] << " at " << q;
                                        // Next scalar pair starts from this result.
                                    }
                                }
}

}  // namespace
