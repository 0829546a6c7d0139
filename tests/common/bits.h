// Values compared by their bits: the one equality the bit-for-bit tests use.
//
//   same_bits(x, y)                  every bit equal (signed zeros, NaN
//                                    payloads and signalling NaNs told apart)
//   same_bits(x, y, nan_rule::any)   the same, except that any NaN matches
//                                    any NaN (where which operand's NaN an
//                                    operation passes on is not part of the
//                                    result)
//   same_values(got, want, count)    arrays of such values, element by
//                                    element, naming the first difference
//   load<T>(p), store(p, x)          values at any byte address (vectors
//                                    placed off their type's alignment)
//
// Complex values compare part by part (a NaN part matches a NaN part under
// nan_rule::any); other types compare their bytes.
#pragma once
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace qvr_test {

enum class nan_rule {
    exact,  // a NaN equals only the same bits
    any,    // any NaN equals any NaN
};

template <class T> struct is_std_complex : std::false_type {};
template <class R> struct is_std_complex<std::complex<R>> : std::true_type {};

template <class T> T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> void store(void* p, T v) { std::memcpy(p, &v, sizeof v); }

template <class T> bool same_bits(const T& x, const T& y, nan_rule rule = nan_rule::exact) {
    if constexpr (is_std_complex<T>::value) {
        return same_bits(x.real(), y.real(), rule) && same_bits(x.imag(), y.imag(), rule);
    } else {
        if constexpr (std::is_floating_point_v<T>)
            if (rule == nan_rule::any && std::isnan(x) && std::isnan(y)) return true;
        return std::memcmp(&x, &y, sizeof(T)) == 0;
    }
}

// "1.5 (0x3fc00000)": the value and its bits, for failure messages.
template <class T> std::string bits_text(const T& x) {
    char buf[128];
    if constexpr (is_std_complex<T>::value) {
        return "(" + bits_text(x.real()) + ", " + bits_text(x.imag()) + ")";
    } else if constexpr (std::is_same_v<T, float>) {
        std::snprintf(buf, sizeof buf, "%.9g (0x%08" PRIx32 ")", static_cast<double>(x), load<uint32_t>(&x));
    } else if constexpr (std::is_same_v<T, double>) {
        std::snprintf(buf, sizeof buf, "%.17g (0x%016" PRIx64 ")", x, load<uint64_t>(&x));
    } else {
        std::string s = "0x";
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&x);
        for (std::size_t i = sizeof(T); i-- > 0;) {
            std::snprintf(buf, sizeof buf, "%02x", b[i]);
            s += buf;
        }
        return s;
    }
    return buf;
}

// `count` values at `got` and `want` (any byte alignment), element by element.
template <class T>
::testing::AssertionResult same_values(const void* got, const void* want, std::size_t count,
                                       nan_rule rule = nan_rule::exact) {
    const unsigned char* g = static_cast<const unsigned char*>(got);
    const unsigned char* w = static_cast<const unsigned char*>(want);
    for (std::size_t i = 0; i < count; ++i) {
        const T a = load<T>(g + i * sizeof(T)), b = load<T>(w + i * sizeof(T));
        if (!same_bits(a, b, rule))
            return ::testing::AssertionFailure()
                   << "value " << i << " of " << count << ": got " << bits_text(a) << ", want " << bits_text(b);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace qvr_test
