#include "common/lapack_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>
#include <cstdlib>

#include "dispatch/test_seams.h"
#include "service/errors.h"

namespace qvr_test::lapack {

namespace {

// The wider type the checks compute in.
template <class T> struct wide_of;
template <> struct wide_of<float> { using type = double; };
template <> struct wide_of<double> { using type = long double; };
template <class R> struct wide_of<std::complex<R>> { using type = std::complex<typename wide_of<R>::type>; };
template <class T> using wide_t = typename wide_of<T>::type;

template <class W> W conj_of(const W& v) {
    if constexpr (is_complex_v<W>) return std::conj(v);
    else return v;
}
template <class W> long double mag(const W& v) {
    if constexpr (is_complex_v<W>) return std::abs(std::complex<long double>(v.real(), v.imag()));
    else return std::fabs(static_cast<long double>(v));
}
// |Re| + |Im|, the pivot measure of the library's panels.
template <class W> long double cabs1(const W& v) {
    if constexpr (is_complex_v<W>)
        return std::fabs(static_cast<long double>(v.real())) + std::fabs(static_cast<long double>(v.imag()));
    else return std::fabs(static_cast<long double>(v));
}

template <class T> T random_value(std::mt19937_64& g) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    if constexpr (is_complex_v<T>) {
        const double re = u(g), im = u(g);
        return T(static_cast<real_t<T>>(re), static_cast<real_t<T>>(im));
    } else {
        return static_cast<T>(u(g));
    }
}

// A dense wide copy of an m x n matrix.
template <class T> std::vector<wide_t<T>> widen_matrix(const T* p, qvr_int ld, qvr_int m, qvr_int n) {
    std::vector<wide_t<T>> w(static_cast<size_t>(m * n));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) w[i + j * m] = static_cast<wide_t<T>>(p[i + j * ld]);
    return w;
}

template <class W> long double norm1(const std::vector<W>& w, qvr_int m, qvr_int n) {
    long double best = 0;
    for (qvr_int j = 0; j < n; ++j) {
        long double s = 0;
        for (qvr_int i = 0; i < m; ++i) s += mag(w[i + j * m]);
        best = std::max(best, s);
    }
    return best;
}

// ratio = r / (scale), guarding a zero scale: an exact zero residual is 0,
// anything else against a zero scale is reported as huge.
inline double ratio(long double r, long double scale) {
    if (r == 0) return 0.0;
    if (!(scale > 0)) return 1e300;
    return static_cast<double>(r / scale);
}

}  // namespace

template <class T> matrix<T>::matrix(qvr_int m, qvr_int n, qvr_int ld_, T fill) : rows(m), cols(n), ld(ld_) {
    data.assign(static_cast<size_t>(std::max<qvr_int>(1, ld) * std::max<qvr_int>(1, n)), fill);
}

template <class T> T pad_value() {
    if constexpr (is_complex_v<T>) return T(real_t<T>(-777.0), real_t<T>(555.0));
    else return T(-777.0);
}

template <class T> matrix<T> random_matrix(qvr_int m, qvr_int n, qvr_int ld, uint64_t seed) {
    matrix<T> a(m, n, ld, pad_value<T>());
    std::mt19937_64 g(seed);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) a(i, j) = random_value<T>(g);
    return a;
}

template <class T> matrix<T> hpd_matrix(qvr_int n, qvr_int ld, uint64_t seed) {
    // Random entries off the diagonal (|a| <= sqrt 2), 2n on it: strictly
    // diagonally dominant with a positive real diagonal, hence positive
    // definite, with every leading minor positive definite too.
    matrix<T> a(n, n, ld, pad_value<T>());
    std::mt19937_64 g(seed);
    for (qvr_int j = 0; j < n; ++j) {
        for (qvr_int i = 0; i < j; ++i) {
            a(i, j) = random_value<T>(g);
            a(j, i) = conj_of(a(i, j));
        }
        a(j, j) = T(static_cast<real_t<T>>(2 * n));
    }
    return a;
}

template <class T> matrix<T> singular_at(qvr_int m, qvr_int n, qvr_int ld, qvr_int k, uint64_t seed) {
    matrix<T> a = random_matrix<T>(m, n, ld, seed);
    for (qvr_int i = 0; i < m; ++i) a(i, k - 1) = T(0);
    return a;
}

template <class T> matrix<T> not_definite_at(qvr_int n, qvr_int ld, qvr_int k, uint64_t seed) {
    matrix<T> a = hpd_matrix<T>(n, ld, seed);
    a(k - 1, k - 1) = T(-1);
    return a;
}

template <class T> matrix<T> graded_matrix(qvr_int m, qvr_int n, qvr_int ld, double decades, uint64_t seed) {
    matrix<T> a = random_matrix<T>(m, n, ld, seed);
    for (qvr_int i = 0; i < m; ++i) {
        const double s = std::pow(10.0, -decades * static_cast<double>(i) / static_cast<double>(std::max<qvr_int>(1, m - 1)));
        for (qvr_int j = 0; j < n; ++j) a(i, j) = static_cast<T>(a(i, j) * static_cast<real_t<T>>(s));
    }
    return a;
}

template <class T> double lu_residual(const matrix<T>& a, const T* lu, qvr_int ldlu, const qvr_int* ipiv) {
    using W = wide_t<T>;
    const qvr_int m = a.rows, n = a.cols, mn = std::min(m, n);
    if (m == 0 || n == 0) return 0.0;
    std::vector<W> pa = widen_matrix(a.ptr(), a.ld, m, n);
    for (qvr_int i = 0; i < mn; ++i) {
        const qvr_int p = ipiv[i] - 1;
        if (p < 0 || p >= m) return 1e300;
        if (p != i)
            for (qvr_int j = 0; j < n; ++j) std::swap(pa[i + j * m], pa[p + j * m]);
    }
    const long double anorm = norm1(pa, m, n);
    const std::vector<W> f = widen_matrix(lu, ldlu, m, n);
    // pa := pa - L U, column by column: column j of L U is sum over k <=
    // min(j, mn - 1) of L(:, k) U(k, j), L(k, k) = 1.
    for (qvr_int j = 0; j < n; ++j) {
        W* col = &pa[j * m];
        for (qvr_int k = 0; k <= std::min(j, mn - 1); ++k) {
            const W u = f[k + j * m];
            col[k] -= u;
            for (qvr_int i = k + 1; i < m; ++i) col[i] -= f[i + k * m] * u;
        }
    }
    return ratio(norm1(pa, m, n), static_cast<long double>(std::max(m, n)) * unit_roundoff<T>() * anorm);
}

template <class T> double lu_residual_probe(const matrix<T>& a, const T* lu, qvr_int ldlu, const qvr_int* ipiv) {
    using W = wide_t<T>;
    const qvr_int m = a.rows, n = a.cols, mn = std::min(m, n);
    if (m == 0 || n == 0) return 0.0;
    for (qvr_int i = 0; i < mn; ++i)
        if (ipiv[i] < 1 || ipiv[i] > m) return 1e300;
    const std::vector<W> wa = widen_matrix(a.ptr(), a.ld, m, n);
    const long double anorm = norm1(wa, m, n);
    std::mt19937_64 g(12345);
    double worst = 0.0;
    for (int probe = 0; probe < 3; ++probe) {
        std::vector<W> x(static_cast<size_t>(n)), ax(static_cast<size_t>(m), W(0)), ux(static_cast<size_t>(mn), W(0));
        long double xnorm = 0;
        for (auto& v : x) {
            v = static_cast<W>(random_value<T>(g));
            xnorm += mag(v);
        }
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) ax[i] += wa[i + j * m] * x[j];
        for (qvr_int i = 0; i < mn; ++i) std::swap(ax[i], ax[ipiv[i] - 1]);
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i <= std::min(j, mn - 1); ++i) ux[i] += static_cast<W>(lu[i + j * ldlu]) * x[j];
        // ax := ax - L ux, L unit lower m x mn.
        for (qvr_int k = 0; k < mn; ++k) {
            ax[k] -= ux[k];
            for (qvr_int i = k + 1; i < m; ++i) ax[i] -= static_cast<W>(lu[i + k * ldlu]) * ux[k];
        }
        long double r = 0;
        for (const auto& v : ax) r += mag(v);
        worst = std::max(worst, ratio(r, static_cast<long double>(std::max(m, n)) * unit_roundoff<T>() * anorm * xnorm));
    }
    return worst;
}

template <class T> double cholesky_residual(char uplo, const matrix<T>& a, const T* f, qvr_int ldf) {
    using W = wide_t<T>;
    const qvr_int n = a.rows;
    if (n == 0) return 0.0;
    const bool upper = uplo == 'U' || uplo == 'u';
    // Full Hermitian A from its triangle uplo, and the factor R with A = R^H R
    // (R = U, or R = L^H).
    std::vector<W> full(static_cast<size_t>(n * n)), r(static_cast<size_t>(n * n), W(0));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            const bool in = upper ? i <= j : i >= j;
            if (in) {
                full[i + j * n] = static_cast<W>(a(i, j));
                full[j + i * n] = conj_of(static_cast<W>(a(i, j)));
            }
        }
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i <= j; ++i)
            r[i + j * n] = upper ? static_cast<W>(f[i + j * ldf]) : conj_of(static_cast<W>(f[j + i * ldf]));
    const long double anorm = norm1(full, n, n);
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < n; ++i) {
            W s = W(0);
            for (qvr_int k = 0; k <= std::min(i, j); ++k) s += conj_of(r[k + i * n]) * r[k + j * n];
            full[i + j * n] -= s;
        }
    return ratio(norm1(full, n, n), static_cast<long double>(n) * unit_roundoff<T>() * anorm);
}

template <class T>
double solve_residual(char trans, const matrix<T>& a, const T* x, qvr_int ldx, const T* b, qvr_int ldb, qvr_int nrhs) {
    using W = wide_t<T>;
    const qvr_int n = a.rows;
    if (n == 0 || nrhs == 0) return 0.0;
    const std::vector<W> wa = widen_matrix(a.ptr(), a.ld, n, n);
    const std::vector<W> wx = widen_matrix(x, ldx, n, nrhs);
    std::vector<W> r = widen_matrix(b, ldb, n, nrhs);
    const bool t = trans == 'T' || trans == 't', c = trans == 'C' || trans == 'c';
    for (qvr_int j = 0; j < nrhs; ++j)
        for (qvr_int k = 0; k < n; ++k) {
            const W xv = wx[k + j * n];
            for (qvr_int i = 0; i < n; ++i) {
                W av;
                if (t) av = wa[k + i * n];
                else if (c) av = conj_of(wa[k + i * n]);
                else av = wa[i + k * n];
                r[i + j * n] -= av * xv;
            }
        }
    return ratio(norm1(r, n, nrhs),
                 static_cast<long double>(n) * unit_roundoff<T>() * norm1(wa, n, n) * norm1(wx, n, nrhs));
}

template <class T> double inverse_residual(const matrix<T>& a, const T* inv, qvr_int ldinv) {
    using W = wide_t<T>;
    const qvr_int n = a.rows;
    if (n == 0) return 0.0;
    const std::vector<W> wa = widen_matrix(a.ptr(), a.ld, n, n);
    const std::vector<W> wi = widen_matrix(inv, ldinv, n, n);
    std::vector<W> r(static_cast<size_t>(n * n), W(0));
    for (qvr_int j = 0; j < n; ++j) {
        r[j + j * n] = W(-1);
        for (qvr_int k = 0; k < n; ++k) {
            const W v = wi[k + j * n];
            for (qvr_int i = 0; i < n; ++i) r[i + j * n] += wa[i + k * n] * v;
        }
    }
    return ratio(norm1(r, n, n),
                 static_cast<long double>(n) * unit_roundoff<T>() * norm1(wa, n, n) * norm1(wi, n, n));
}

template <class T> reference_pivots reference_lu(const matrix<T>& a, double margin) {
    using L = std::conditional_t<is_complex_v<T>, std::complex<long double>, long double>;
    const qvr_int m = a.rows, n = a.cols, mn = std::min(m, n);
    std::vector<L> w(static_cast<size_t>(m * n));
    for (qvr_int j = 0; j < n; ++j)
        for (qvr_int i = 0; i < m; ++i) {
            if constexpr (is_complex_v<T>) w[i + j * m] = L(a(i, j).real(), a(i, j).imag());
            else w[i + j * m] = static_cast<long double>(a(i, j));
        }
    reference_pivots out;
    out.ipiv.resize(static_cast<size_t>(mn));
    out.well_apart.resize(static_cast<size_t>(mn));
    for (qvr_int k = 0; k < mn; ++k) {
        qvr_int p = k;
        long double best = cabs1(w[k + k * m]);
        for (qvr_int i = k + 1; i < m; ++i)
            if (cabs1(w[i + k * m]) > best) best = cabs1(w[i + k * m]), p = i;
        bool apart = true;
        for (qvr_int i = k; i < m; ++i)
            if (i != p && cabs1(w[i + k * m]) >= (1.0L - margin) * best) apart = false;
        out.ipiv[k] = p + 1;
        out.well_apart[k] = apart;
        if (p != k)
            for (qvr_int j = 0; j < n; ++j) std::swap(w[k + j * m], w[p + j * m]);
        const L piv = w[k + k * m];
        if (piv == L(0)) {
            if (out.first_zero_pivot == 0) out.first_zero_pivot = k + 1;
            continue;
        }
        for (qvr_int i = k + 1; i < m; ++i) w[i + k * m] /= piv;
        for (qvr_int j = k + 1; j < n; ++j) {
            const L u = w[k + j * m];
            if (u == L(0)) continue;
            for (qvr_int i = k + 1; i < m; ++i) w[i + j * m] -= w[i + k * m] * u;
        }
    }
    return out;
}

template <class T> double pivot_margin(qvr_int m, qvr_int n) {
    return 64.0 * static_cast<double>(std::max<qvr_int>(1, std::max(m, n))) * unit_roundoff<T>();
}

std::string compare_pivots(const reference_pivots& ref, const qvr_int* ipiv) {
    for (size_t k = 0; k < ref.ipiv.size(); ++k) {
        if (ipiv[k] == ref.ipiv[k]) continue;
        if (!ref.well_apart[k]) return "";
        std::ostringstream s;
        s << "pivot " << (k + 1) << " is " << ipiv[k] << ", the reference chose " << ref.ipiv[k]
          << " with the candidates well apart";
        return s.str();
    }
    return "";
}

int32_t* int32_box::operator()(qvr_int v) {
    cells_.emplace_back(1, static_cast<int32_t>(v));
    return cells_.back().data();
}

std::vector<qvr_int> widen(const int32_t* v, qvr_int n) { return std::vector<qvr_int>(v, v + n); }
std::vector<int32_t> narrow(const qvr_int* v, qvr_int n) {
    std::vector<int32_t> out(static_cast<size_t>(n));
    for (qvr_int i = 0; i < n; ++i) out[i] = static_cast<int32_t>(v[i]);
    return out;
}

// ---------------------------------------------------------------------------
namespace {
std::mutex g_seam_mutex;
std::vector<route_recorder::entry> g_routes;
std::vector<progress_recorder::call> g_progress;
int g_stop_at = 0;

void record_route(qvr::lapack_route road, const char* routine) {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    g_routes.push_back({road, routine ? routine : ""});
}

int32_t record_progress(const int32_t* thread, const int32_t* step, const char* stage, qvr_len stage_len) {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    g_progress.push_back({*thread, *step, std::string(stage, static_cast<size_t>(stage_len)), stage_len});
    return (g_stop_at > 0 && static_cast<int>(g_progress.size()) == g_stop_at) ? 1 : 0;
}
}  // namespace

route_recorder::route_recorder() {
    {
        std::lock_guard<std::mutex> lock(g_seam_mutex);
        g_routes.clear();
    }
    qvr::test_seams::set_lapack_route_observer(record_route);
}
route_recorder::~route_recorder() { qvr::test_seams::set_lapack_route_observer(nullptr); }
std::vector<route_recorder::entry> route_recorder::entries() const {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    return g_routes;
}
std::vector<qvr::lapack_route> route_recorder::roads() const {
    std::vector<qvr::lapack_route> out;
    for (const auto& e : entries()) out.push_back(e.road);
    return out;
}

progress_recorder::progress_recorder(int stop_at) {
    {
        std::lock_guard<std::mutex> lock(g_seam_mutex);
        g_progress.clear();
        g_stop_at = stop_at;
    }
    previous_ = qvr::test_seams::replace_lapack_progress(record_progress);
}
progress_recorder::~progress_recorder() { qvr::test_seams::replace_lapack_progress(previous_); }
std::vector<progress_recorder::call> progress_recorder::calls() const {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    return g_progress;
}
std::vector<int32_t> progress_recorder::steps() const {
    std::vector<int32_t> out;
    for (const auto& c : calls()) out.push_back(c.step);
    return out;
}

namespace {
std::vector<xerbla_recorder::report> g_reports;
bool g_recording_xerbla = false;

void kit_xerbla(const char* name, const int32_t* code, qvr_len length) {
    {
        std::lock_guard<std::mutex> lock(g_seam_mutex);
        if (g_recording_xerbla) {
            g_reports.push_back({std::string(name, static_cast<size_t>(length)), *code, length});
            return;
        }
    }
    qvr::qvr_xerbla_print(name, code, length);
}
}  // namespace

xerbla_recorder::xerbla_recorder() {
    qvr::qvr_set_xerbla_once(kit_xerbla);
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    g_reports.clear();
    g_recording_xerbla = true;
}
xerbla_recorder::~xerbla_recorder() {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    g_recording_xerbla = false;
}
std::vector<xerbla_recorder::report> xerbla_recorder::reports() const {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    return g_reports;
}

forced_path::forced_path(int index) {
    setenv("QVR_DEBUG_CPU_TYPE", std::to_string(index).c_str(), 1);
    qvr::test_seams::reset_dispatch_state();
}
forced_path::~forced_path() {
    unsetenv("QVR_DEBUG_CPU_TYPE");
    qvr::test_seams::reset_dispatch_state();
}

const char* path_tag(int index) {
    switch (index) {
    case 0: return "sse2";
    case 2: return "ssse3";
    case 3: return "sse42";
    case 4: return "avx";
    case 5: return "avx2";
    case 6: return "avx512m";
    case 7: return "avx512";
    default: return "?";
    }
}

// ---------------------------------------------------------------------------
template <class T>
guarded_matrix<T>::guarded_matrix(const matrix<T>& from)
    : rows_(from.rows), cols_(from.cols), ld_(from.ld),
      buffer_(sizeof(T) * static_cast<size_t>(std::max<qvr_int>(1, from.ld) * std::max<qvr_int>(1, from.cols))) {
    std::memcpy(buffer_.data(), from.ptr(), buffer_.size());
}
template <class T> matrix<T> guarded_matrix<T>::copy() const {
    matrix<T> out(rows_, cols_, ld_);
    std::memcpy(out.ptr(), buffer_.data(), buffer_.size());
    return out;
}

#define QVR_LAPACK_KIT_INSTANTIATE(T)                                                                         \
    template struct matrix<T>;                                                                              \
    template T pad_value<T>();                                                                              \
    template matrix<T> random_matrix<T>(qvr_int, qvr_int, qvr_int, uint64_t);                               \
    template matrix<T> hpd_matrix<T>(qvr_int, qvr_int, uint64_t);                                           \
    template matrix<T> singular_at<T>(qvr_int, qvr_int, qvr_int, qvr_int, uint64_t);                        \
    template matrix<T> not_definite_at<T>(qvr_int, qvr_int, qvr_int, uint64_t);                             \
    template matrix<T> graded_matrix<T>(qvr_int, qvr_int, qvr_int, double, uint64_t);                       \
    template double lu_residual<T>(const matrix<T>&, const T*, qvr_int, const qvr_int*);                    \
    template double lu_residual_probe<T>(const matrix<T>&, const T*, qvr_int, const qvr_int*);                \
    template double cholesky_residual<T>(char, const matrix<T>&, const T*, qvr_int);                        \
    template double solve_residual<T>(char, const matrix<T>&, const T*, qvr_int, const T*, qvr_int, qvr_int); \
    template double inverse_residual<T>(const matrix<T>&, const T*, qvr_int);                               \
    template reference_pivots reference_lu<T>(const matrix<T>&, double);                                    \
    template double pivot_margin<T>(qvr_int, qvr_int);                                                      \
    template class guarded_matrix<T>;

QVR_LAPACK_KIT_INSTANTIATE(float)
QVR_LAPACK_KIT_INSTANTIATE(double)
QVR_LAPACK_KIT_INSTANTIATE(std::complex<float>)
QVR_LAPACK_KIT_INSTANTIATE(std::complex<double>)

}  // namespace qvr_test::lapack
