// Test kit of the LAPACK routines: matrices, generators, residual ratios, a
// long-double LU with partial pivoting, 32-bit call shims, and seams that
// record the road a route takes and the calls of the progress hook.
//
// Element types: float, double, std::complex<float> (std::complex<double>
// works too). Matrices are column-major with a leading dimension; indices in
// this kit are 0-based unless a name says otherwise; pivots are 1-based, as
// the routines leave them.
//
// Residual ratios divide by n * eps * (norms), eps the unit roundoff of the
// element type (half an ulp of 1), all norms the 1-norm (largest column sum of
// magnitudes); a sound factorisation or solve gives a ratio of order one, and
// the tests accept up to 30. The products behind them are formed in a wider
// type (double for single data, long double for double data), so the ratio
// measures the routine and not the check.
#pragma once
#include <complex>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/guard_page.h"
#include "lapack/lapack_test_seams.h"
#include "service/qvr_types.h"

namespace qvr_test::lapack {

template <class T> struct is_complex : std::false_type {};
template <class R> struct is_complex<std::complex<R>> : std::true_type {};
template <class T> inline constexpr bool is_complex_v = is_complex<T>::value;

template <class T> struct real_of { using type = T; };
template <class R> struct real_of<std::complex<R>> { using type = R; };
template <class T> using real_t = typename real_of<T>::type;

// Unit roundoff of T's precision: 2^-24 for single, 2^-53 for double.
template <class T> constexpr double unit_roundoff() { return sizeof(real_t<T>) == 4 ? 0x1p-24 : 0x1p-53; }

// A column-major matrix that owns its elements; ld >= rows. The unused rows
// of each column (rows .. ld-1) hold a fill value that tests check untouched.
template <class T> struct matrix {
    qvr_int rows = 0, cols = 0, ld = 1;
    std::vector<T> data;

    matrix() = default;
    matrix(qvr_int m, qvr_int n, qvr_int ld_, T fill = T(0));
    T& operator()(qvr_int i, qvr_int j) { return data[static_cast<size_t>(i + j * ld)]; }
    const T& operator()(qvr_int i, qvr_int j) const { return data[static_cast<size_t>(i + j * ld)]; }
    T* ptr() { return data.data(); }
    const T* ptr() const { return data.data(); }
};

// The library's view of an element array: float* for float and complex<float>,
// double* for double and complex<double>.
template <class T> real_t<T>* raw(T* p) { return reinterpret_cast<real_t<T>*>(p); }
template <class T> const real_t<T>* raw(const T* p) { return reinterpret_cast<const real_t<T>*>(p); }

// The value written into the padding rows (row >= rows) by the generators.
template <class T> T pad_value();

// ---------------------------------------------------------------------------
// Generators (deterministic for a seed).

// Entries uniform in [-1, 1) (both parts for complex).
template <class T> matrix<T> random_matrix(qvr_int m, qvr_int n, qvr_int ld, uint64_t seed);
// Hermitian (symmetric) positive definite: random entries off the diagonal
// and 2n on it (diagonally dominant), diagonal exactly real; both triangles
// are filled.
template <class T> matrix<T> hpd_matrix(qvr_int n, qvr_int ld, uint64_t seed);
// Random, with column k (1-based) zero: LU with partial pivoting then meets
// an exactly zero pivot at step k (the updates of a zero column stay zero).
template <class T> matrix<T> singular_at(qvr_int m, qvr_int n, qvr_int ld, qvr_int k, uint64_t seed);
// hpd_matrix with A(k, k) (1-based) replaced by -1: the leading minors of
// orders below k are positive definite, the minor of order k is not.
template <class T> matrix<T> not_definite_at(qvr_int n, qvr_int ld, qvr_int k, uint64_t seed);
// Random with row i scaled by 10^(-decades * i / max(1, m - 1)): a graded
// matrix whose pivots span `decades` orders of magnitude.
template <class T> matrix<T> graded_matrix(qvr_int m, qvr_int n, qvr_int ld, double decades, uint64_t seed);

// ---------------------------------------------------------------------------
// Residual ratios.

// ||P A - L U|| / (max(m, n) eps ||A||): lu holds the factors as GETRF
// leaves them (L unit lower, m x min(m, n); U upper, min(m, n) x n) and
// ipiv min(m, n) 1-based interchanges applied in order.
template <class T> double lu_residual(const matrix<T>& a, const T* lu, qvr_int ldlu, const qvr_int* ipiv);
// The same measure on a few random vectors instead of the whole product:
// max over x of ||P A x - L (U x)|| / (max(m, n) eps ||A|| ||x||), in
// O(m n) per vector, for large orders checked many times.
template <class T> double lu_residual_probe(const matrix<T>& a, const T* lu, qvr_int ldlu, const qvr_int* ipiv);
// ||A - U^H U|| (uplo 'U') or ||A - L L^H|| ('L') over n eps ||A||, with the
// factor read from triangle uplo of f and A taken from the same triangle of a.
template <class T> double cholesky_residual(char uplo, const matrix<T>& a, const T* f, qvr_int ldf);
// ||op(A) X - B|| / (n eps ||A|| ||X||), op by trans 'N', 'T' or 'C'; B is
// the right-hand side before the solve, X the solution.
template <class T>
double solve_residual(char trans, const matrix<T>& a, const T* x, qvr_int ldx, const T* b, qvr_int ldb, qvr_int nrhs);
// ||A inv(A) - I|| / (n eps ||A|| ||inv(A)||).
template <class T> double inverse_residual(const matrix<T>& a, const T* inv, qvr_int ldinv);

// ---------------------------------------------------------------------------
// Long-double LU with partial pivoting, the pivot chosen as the first of the
// largest magnitude (|Re| + |Im| for complex data), as the library's panels
// choose it.
struct reference_pivots {
    std::vector<qvr_int> ipiv;     // 1-based, min(m, n) of them
    std::vector<bool> well_apart;  // per step: the largest candidate exceeds every other by the margin
    qvr_int first_zero_pivot = 0;  // 1-based step of the first exactly zero pivot, 0 when none
};
// `margin` is relative: a step is well apart when every other candidate is
// below (1 - margin) times the largest.
template <class T> reference_pivots reference_lu(const matrix<T>& a, double margin);
// A margin that covers the rounding differences of a factorisation in T of
// order max(m, n).
template <class T> double pivot_margin(qvr_int m, qvr_int n);
// Empty when ipiv agrees with the reference at every step up to the first
// step whose candidates are not well apart and where the two differ (after
// such a step later pivots may legitimately differ); otherwise a message
// naming the first disagreement.
std::string compare_pivots(const reference_pivots& ref, const qvr_int* ipiv);

// ---------------------------------------------------------------------------
// 32-bit call shims: the exported routines take 32-bit integers by address.
// A box hands out stable addresses of 32-bit copies of 64-bit values:
//     int32_box b; dgetrf_(b(m), b(n), a, b(lda), ipiv32, &info32);
class int32_box {
public:
    int32_t* operator()(qvr_int v);

private:
    std::vector<std::vector<int32_t>> cells_;
};
std::vector<qvr_int> widen(const int32_t* v, qvr_int n);
std::vector<int32_t> narrow(const qvr_int* v, qvr_int n);

// ---------------------------------------------------------------------------
// Seams.

// Records the roads that the LU and Cholesky routes take while it lives
// (one recorder at a time).
class route_recorder {
public:
    struct entry {
        qvr::lapack_route road;
        std::string routine;
    };
    route_recorder();
    ~route_recorder();
    route_recorder(const route_recorder&) = delete;
    route_recorder& operator=(const route_recorder&) = delete;
    std::vector<entry> entries() const;
    // The roads alone, in order.
    std::vector<qvr::lapack_route> roads() const;
};

// Installs a progress callback that records every call while it lives and
// answers nonzero at call number `stop_at` (1-based; 0 never stops), then
// puts back what was installed before. One recorder at a time.
class progress_recorder {
public:
    struct call {
        int32_t thread;
        int32_t step;
        std::string stage;
        qvr_len stage_len;
    };
    explicit progress_recorder(int stop_at = 0);
    ~progress_recorder();
    progress_recorder(const progress_recorder&) = delete;
    progress_recorder& operator=(const progress_recorder&) = delete;
    std::vector<call> calls() const;
    std::vector<int32_t> steps() const;

private:
    qvr::lapack_progress_fn previous_;
};

// Records the parameter-error reports while it lives (one recorder at a
// time). The kit installs its handler into the library's once-only slot at
// the first recorder; while no recorder lives that handler prints as the
// default one does, so the reports of other tests look as usual.
class xerbla_recorder {
public:
    struct report {
        std::string name;  // the name as passed, `length` characters
        int32_t code;
        qvr_len length;
    };
    xerbla_recorder();
    ~xerbla_recorder();
    xerbla_recorder(const xerbla_recorder&) = delete;
    xerbla_recorder& operator=(const xerbla_recorder&) = delete;
    std::vector<report> reports() const;
};

// Forces the code-path index (QVR_DEBUG_CPU_TYPE) for its lifetime: every
// dispatcher and the tuning answers decide afresh, and again at the end.
class forced_path {
public:
    explicit forced_path(int index);
    ~forced_path();
    forced_path(const forced_path&) = delete;
    forced_path& operator=(const forced_path&) = delete;
};
// The path tag of an index (0 sse2, 2 ssse3, 3 sse42, 4 avx, 5 avx2,
// 6 avx512m, 7 avx512).
const char* path_tag(int index);

// ---------------------------------------------------------------------------
// A column-major matrix whose last element (of column n-1, row ld... the
// whole ld x n block) ends against a guard page: a write or read past the
// caller's array faults at once.
template <class T> class guarded_matrix {
public:
    guarded_matrix(const matrix<T>& from);
    T* ptr() { return buffer_.as<T>(); }
    // The contents as a matrix (same shape and ld).
    matrix<T> copy() const;

private:
    qvr_int rows_, cols_, ld_;
    guarded_buffer buffer_;
};

}  // namespace qvr_test::lapack
