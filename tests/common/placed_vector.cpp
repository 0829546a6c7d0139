#include "common/placed_vector.h"

namespace qvr_test {

std::string describe(const vector_place& p) {
    switch (p.kind) {
    case vector_place::offset:
        return "+" + std::to_string(p.bytes);
    case vector_place::guard_after:
        return std::string("guard after") + (p.bytes ? "+" + std::to_string(p.bytes) : "");
    case vector_place::guard_before:
        return std::string("guard before") + (p.bytes ? "+" + std::to_string(p.bytes) : "");
    }
    return "?";
}

placed_bytes::placed_bytes(std::size_t bytes, vector_place p) : place_(p), bytes_(bytes) {
    if (p.kind == vector_place::offset) {
        plain_.assign(bytes + p.bytes + 2 * margin + 64, 0);
        const uintptr_t base = (addr(plain_.data()) + 63) & ~uintptr_t(63);
        data_ = reinterpret_cast<unsigned char*>(base) + margin + p.bytes;
        raw_ = data_ - margin;
        raw_size_ = bytes + 2 * margin;
    } else {
        const bool after = p.kind == vector_place::guard_after;
        guard_ = std::make_unique<guarded_buffer>(bytes + p.bytes,
                                                  after ? guarded_buffer::guard_after : guarded_buffer::guard_before);
        raw_ = guard_->as<unsigned char>();
        raw_size_ = bytes + p.bytes;
        data_ = raw_ + (after ? 0 : p.bytes);
    }
}

}  // namespace qvr_test
