// Vectors placed where the faults of a kernel show: at a chosen byte offset
// from a 64-byte boundary (off the type's alignment too) between margins that
// the kernel must leave alone, or tight against an inaccessible page (or a few
// bytes of slack away from it), so that a read or write one element too far
// faults at once.
//
//   vector_place        where the bytes lie: at_offset(b), guarded(side, slack)
//   placed_bytes        `size` bytes so placed, with raw()/snapshot() over
//                       the data and everything around it that a test may
//                       fill and compare (the margins, or the slack), and
//                       matches<T>(snapshot) to compare it all with what the
//                       test expects
//   placed_vector<T>    a strided vector of n elements of `width` values of T
//                       with increment inc in such bytes; every value of the
//                       store off the walk (between the elements and in the
//                       margins or slack) starts as a filler -- NaN in an
//                       input shows a stray read in the result, a sentinel in
//                       an output a stray write (margins_untouched)
//   place_values(v, p)  the values of v as a contiguous vector so placed
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/bits.h"
#include "common/guard_page.h"
#include "common/strided.h"

namespace qvr_test {

struct vector_place {
    enum kind_t {
        offset,        // `bytes` past a 64-byte boundary, 64 bytes of margin on both sides
        guard_after,   // `bytes` of slack, then an inaccessible page
        guard_before,  // an inaccessible page, then `bytes` of slack
    };
    kind_t kind = offset;
    std::size_t bytes = 0;

    static vector_place at_offset(std::size_t b) { return {offset, b}; }
    static vector_place guarded(guarded_buffer::side s, std::size_t slack = 0) {
        return {s == guarded_buffer::guard_after ? guard_after : guard_before, slack};
    }
};

// "+4", "guard after", "guard before+8": for failure messages.
std::string describe(const vector_place& p);

// The two guard sides, for loops over both.
inline constexpr guarded_buffer::side both_guard_sides[] = {guarded_buffer::guard_after,
                                                            guarded_buffer::guard_before};

class placed_bytes {
public:
    static constexpr std::size_t margin = 64;

    placed_bytes(std::size_t bytes, vector_place p);
    placed_bytes(placed_bytes&&) = default;  // the bytes stay where they are
    placed_bytes& operator=(placed_bytes&&) = delete;

    unsigned char* data() const { return data_; }
    template <class T> T* as() const { return reinterpret_cast<T*>(data_); }
    std::size_t size() const { return bytes_; }
    const vector_place& place() const { return place_; }

    // The data with everything around it that belongs to the test: the
    // margins (offset placement) or the slack (guarded placement).
    unsigned char* raw() const { return raw_; }
    std::size_t raw_size() const { return raw_size_; }
    // Where the data starts within raw().
    std::size_t data_offset() const { return static_cast<std::size_t>(data_ - raw_); }
    std::vector<unsigned char> snapshot() const { return std::vector<unsigned char>(raw_, raw_ + raw_size_); }

    // Everything raw() covers against `want`, a snapshot as the test expects
    // it: the data value by value on its own grid (values of T, NaNs as
    // `rule` says), the margins or slack byte by byte.
    template <class T>
    ::testing::AssertionResult matches(const std::vector<unsigned char>& want, nan_rule rule = nan_rule::exact) const {
        if (want.size() != raw_size_) return ::testing::AssertionFailure() << "snapshot of another size";
        const std::size_t start = data_offset(), end = start + bytes_;
        for (std::size_t b = 0; b < raw_size_; ++b)
            if ((b < start || b >= end) && raw_[b] != want[b])
                return ::testing::AssertionFailure()
                       << "byte " << (b < start ? "-" : "+") << (b < start ? start - b : b - end + 1)
                       << (b < start ? " before" : " after") << " the data was written";
        return same_values<T>(data_, want.data() + start, bytes_ / sizeof(T), rule);
    }

private:
    vector_place place_;
    std::size_t bytes_;
    std::unique_ptr<guarded_buffer> guard_;
    std::vector<unsigned char> plain_;
    unsigned char* raw_ = nullptr;
    std::size_t raw_size_ = 0;
    unsigned char* data_ = nullptr;
};

template <class T> class placed_vector : public placed_bytes {
public:
    placed_vector(qvr_int n, qvr_int inc, int width, vector_place p, T filler)
        : placed_bytes(static_cast<std::size_t>(span(n, inc)) * width * sizeof(T), p),
          n_(n), inc_(inc), width_(width), filler_(filler) {
        // The filler sits on the grid of the data's values, out into the
        // margins or slack as far as whole values reach.
        const std::size_t before = data_offset() / sizeof(T);
        const std::size_t after = (raw_size() - data_offset() - size()) / sizeof(T);
        for (std::size_t k = 1; k <= before; ++k) store(placed_bytes::data() - k * sizeof(T), filler);
        for (std::size_t v = 0; v < values() + after; ++v) set(v, filler);
    }

    T* data() const { return as<T>(); }
    qvr_int n() const { return n_; }
    qvr_int inc() const { return inc_; }
    int width() const { return width_; }
    // Values the vector spans: span(n, inc) * width.
    std::size_t values() const { return size() / sizeof(T); }

    // Value w of logical element i, as an index into data().
    std::size_t index(qvr_int i, int w = 0) const {
        return static_cast<std::size_t>(at(n_, inc_, i)) * width_ + w;
    }
    T get(std::size_t v) const { return load<T>(placed_bytes::data() + v * sizeof(T)); }
    void set(std::size_t v, T x) { store(placed_bytes::data() + v * sizeof(T), x); }

    // Every value of every element on the walk from `make()`, in storage
    // order (the values between the elements keep the filler).
    template <class Make> void fill_walk(Make make) {
        for (qvr_int k = 0; k < n_; ++k)
            for (int w = 0; w < width_; ++w)
                set(static_cast<std::size_t>(k * (inc_ < 0 ? -inc_ : inc_)) * width_ + w, make());
    }
    // Every value the vector spans, on the walk or not, from `make()`.
    template <class Make> void fill(Make make) {
        for (std::size_t v = 0; v < values(); ++v) set(v, make());
    }
    // The values the vector spans, from `v` (values() of them).
    void assign(const std::vector<T>& v) {
        if (v.size() != values()) {
            ADD_FAILURE() << "assigning " << v.size() << " values to a vector of " << values();
            return;
        }
        if (!v.empty()) std::memcpy(placed_bytes::data(), v.data(), size());
    }

    // The values, on their own grid, for the models.
    std::vector<T> copy() const {
        std::vector<T> c(values());
        if (!c.empty()) std::memcpy(c.data(), placed_bytes::data(), size());
        return c;
    }

    // Margins or slack: every whole value outside the vector's span still
    // holds the filler.
    ::testing::AssertionResult margins_untouched() const {
        const std::size_t before = data_offset() / sizeof(T);
        const std::size_t after = (raw_size() - data_offset() - size()) / sizeof(T);
        for (std::size_t k = 1; k <= before; ++k)
            if (!same_bits(load<T>(placed_bytes::data() - k * sizeof(T)), filler_))
                return ::testing::AssertionFailure() << "value " << k << " before the vector was written";
        for (std::size_t v = values(); v < values() + after; ++v)
            if (!same_bits(get(v), filler_))
                return ::testing::AssertionFailure() << "value " << v - values() << " after the vector was written";
        return ::testing::AssertionSuccess();
    }

private:
    qvr_int n_, inc_;
    int width_;
    T filler_;
};

// A contiguous vector (increment 1, one value per element) holding `v`.
template <class T> placed_vector<T> place_values(const std::vector<T>& v, vector_place p, T filler = T(0)) {
    placed_vector<T> r(static_cast<qvr_int>(v.size()), 1, 1, p, filler);
    r.assign(v);
    return r;
}

}  // namespace qvr_test
