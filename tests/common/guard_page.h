// Arrays that sit against an inaccessible page, so that a kernel reading or
// writing one element too far faults at once.
#pragma once
#include <cstddef>

namespace qvr_test {

class guarded_buffer {
public:
    enum side { guard_after, guard_before };
    // `bytes` usable bytes; with guard_after the last usable byte is the last
    // byte before the guard page, with guard_before the first usable byte is
    // the first byte after it.
    explicit guarded_buffer(std::size_t bytes, side s = guard_after);
    ~guarded_buffer();
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;

    void* data() const { return data_; }
    template <class T> T* as() const { return static_cast<T*>(data_); }
    std::size_t size() const { return bytes_; }

private:
    void* map_ = nullptr;
    std::size_t map_bytes_ = 0;
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace qvr_test
