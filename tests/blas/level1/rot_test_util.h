// Helpers of the rotation tests: buffers at chosen byte offsets from a
// 64-byte boundary, value fills that make fused and separately rounded
// products differ, level-1 addressing, and a whole-buffer comparison.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "service/qvr_types.h"

namespace rot_test {

// Elements a vector of n logical elements with increment inc occupies.
inline qvr_int span(qvr_int n, qvr_int inc) { return n <= 0 ? 0 : 1 + (n - 1) * (inc < 0 ? -inc : inc); }

// Storage index of logical element i.
inline qvr_int at(qvr_int i, qvr_int n, qvr_int inc) { return (inc < 0 ? (1 - n) * inc : 0) + i * inc; }

// Counts that cross the heads, the unrolled blocks, the bit blocks and the
// tails of every member.
inline const std::vector<qvr_int>& sizes() {
    static const std::vector<qvr_int> v = {0,  1,  2,  3,  7,  8,   15,  16,  17,   31,
                                           32, 33, 63, 64, 65, 100, 127, 129, 3751, 5000};
    return v;
}

// `bytes` usable bytes starting `off` bytes past a 64-byte boundary, with 64
// bytes of margin on both sides that a member must leave alone.
class region {
public:
    region(std::size_t bytes, std::size_t off) : store_(bytes + off + 256) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(store_.data());
        data_ = store_.data() + ((64 - a % 64) % 64) + 64 + off;
    }
    unsigned char* data() const { return data_; }
    template <class T>
    T* as() const {
        return reinterpret_cast<T*>(data_);
    }
    unsigned char* raw() { return store_.data(); }
    std::size_t raw_size() const { return store_.size(); }
    std::vector<unsigned char> snapshot() const { return store_; }
    std::size_t offset() const { return static_cast<std::size_t>(data_ - store_.data()); }

private:
    std::vector<unsigned char> store_;
    unsigned char* data_ = nullptr;
};

template <class T>
struct bits_of;
template <>
struct bits_of<float> {
    using U = uint32_t;
};
template <>
struct bits_of<double> {
    using U = uint64_t;
};

// Values of varied sign and magnitude with full mantissas, and in every 37th
// slot a special: infinities, NaNs, signed zeros, a denormal.
template <class T>
void fill_values(unsigned char* p, std::size_t count, uint32_t seed, bool specials = true) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> mant(-2.0, 2.0);
    std::uniform_int_distribution<int> ex(-6, 6);
    const T sp[] = {INFINITY, -INFINITY, NAN, T(0), -T(0), std::numeric_limits<T>::denorm_min()};
    for (std::size_t i = 0; i < count; ++i) {
        T v = static_cast<T>(std::ldexp(mant(g), ex(g)));
        if (specials && i % 37 == 19) v = sp[(i / 37) % 6];
        std::memcpy(p + i * sizeof(T), &v, sizeof v);
    }
}

template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Byte-for-byte equality of two buffers of T, where any NaN matches any NaN
// (which operand's payload an operation passes on is not part of the result).
template <class T>
::testing::AssertionResult same_buffers(const std::vector<unsigned char>& want, const std::vector<unsigned char>& got,
                                        std::size_t base) {
    if (want.size() != got.size()) return ::testing::AssertionFailure() << "size";
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == got[i]) continue;
        if (i < base) return ::testing::AssertionFailure() << "byte " << i << " before the data changed";
        // The element that holds byte i, on the element grid of the data.
        const std::size_t e = base + (i - base) / sizeof(T) * sizeof(T);
        if (e + sizeof(T) > want.size()) return ::testing::AssertionFailure() << "byte " << i << " at the end changed";
        const T a = load<T>(want.data() + e), b = load<T>(got.data() + e);
        if (std::isnan(a) && std::isnan(b)) {
            i = e + sizeof(T) - 1;
            continue;
        }
        return ::testing::AssertionFailure()
               << "element at byte " << (e - base) << " (from the data): want " << a << " got " << b;
    }
    return ::testing::AssertionSuccess();
}

inline std::string case_name(const char* tag, qvr_int n, qvr_int incx, qvr_int incy, std::size_t offx,
                             std::size_t offy) {
    return std::string(tag) + " n=" + std::to_string(n) + " incx=" + std::to_string(incx) +
           " incy=" + std::to_string(incy) + " offx=" + std::to_string(offx) + " offy=" + std::to_string(offy);
}

}  // namespace rot_test
