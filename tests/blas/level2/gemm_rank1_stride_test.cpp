// Strided a with byte strides at and past the limits of 32-bit lane offsets:
// the largest stride whose fifteenfold still fits (one 16-lane gather), the
// next one (two 8-lane gathers with 64-bit offsets), and byte strides of 2^31
// and beyond, which a 32-bit stride would wrap. a lies in a reserved mapping
// of many gigabytes of which only the used elements are touched; every
// member must read exactly those and store what the model gives.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "blas/level2/gemm_rank1_members.h"
#include "common/bits.h"
#include "common/members.h"

namespace {

using namespace gemm_rank1_test;

// `bytes` of address space reserved without backing store; the pages spring
// into being when touched.
class sparse_mapping {
public:
    explicit sparse_mapping(std::size_t bytes) : bytes_(bytes) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        p_ = p == MAP_FAILED ? nullptr : p;
    }
    ~sparse_mapping() {
        if (p_) munmap(p_, bytes_);
    }
    sparse_mapping(const sparse_mapping &) = delete;
    sparse_mapping &operator=(const sparse_mapping &) = delete;
    template <class T> T *as() const { return static_cast<T *>(p_); }

private:
    std::size_t bytes_;
    void *p_;
};

template <class T> class GemmRank1Stride : public ::testing::Test {};
using elements = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GemmRank1Stride, elements);

TYPED_TEST(GemmRank1Stride, HugeStridesReadTheRightElements) {
    using T = TypeParam;
    const std::int64_t e = sizeof(T);
    // Byte strides: the 32-bit gather limit and one element past it, 2^31,
    // 2^31 + one element, 2^32 + one element.
    const std::int64_t strides[] = {0x8888888 / e * e, 0x8888888 / e * e + e, std::int64_t(1) << 31,
                                    (std::int64_t(1) << 31) + e, (std::int64_t(1) << 32) + e};
    const qvr_int ms[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33};
    const qvr_int max_m = 33;
    const std::int64_t span = (max_m - 1) * strides[4] + e;
    sparse_mapping map(static_cast<std::size_t>(span));
    T *a = map.as<T>();
    if (!a) GTEST_SKIP() << "cannot reserve " << span << " bytes of address space";
    const qvr_int n = 3;
    const T b[n] = {T(1.5), T(0), T(-0.375)};
    const T alpha = T(-1.25);
    qvr_test::for_each_runnable(members_of<T>(), [&](const member<T> &mb) {
        for (std::int64_t s : strides) {
            const qvr_int inca = s / e;
            // The used elements get values; the neighbours of each (within
            // its page) get NaN, so a read off by a lane shows.
            for (qvr_int i = 0; i < max_m; ++i) {
                a[i * inca] = T(i % 11) - T(4.5) + T(i) / T(64);
                a[i * inca + 1] = std::numeric_limits<T>::quiet_NaN();
                if (i > 0) a[i * inca - 1] = std::numeric_limits<T>::quiet_NaN();
            }
            std::vector<T> dense(max_m);
            for (qvr_int i = 0; i < max_m; ++i) dense[i] = a[i * inca];
            for (qvr_int m : ms)
                for (T beta : {T(0), T(1), T(0.625)}) {
                    const qvr_int ldc = m + 1;
                    std::vector<T> c(ldc * n), want;
                    for (qvr_int q = 0; q < ldc * n; ++q) c[q] = T(q % 9) - T(2.75);
                    want = c;
                    qvr_test::update::real_k1(m, n, alpha, dense.data(), qvr_int(1), b, qvr_int(1), beta,
                                              want.data(), ldc, rule_for(mb, beta));
                    call(mb, m, n, alpha, a, inca, b, 1, beta, c.data(), ldc);
                    for (qvr_int q = 0; q < ldc * n; ++q)
                        ASSERT_TRUE(qvr_test::same_bits(c[q], want[q]))
                            << mb.name << " byte stride " << s << " m " << m << " beta " << beta << " row "
                            << q % ldc << " column " << q / ldc << ": " << c[q] << " want " << want[q];
                }
            for (qvr_int i = 0; i < max_m; ++i) {
                a[i * inca + 1] = T(0);
                if (i > 0) a[i * inca - 1] = T(0);
            }
        }
    });
}

}  // namespace
