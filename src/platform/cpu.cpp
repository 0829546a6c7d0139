// Processor identification through a replaceable source.
#include <atomic>
#include <cpuid.h>
#include <x86intrin.h>
#include "platform/platform.h"

namespace qvr::platform {
namespace {

std::atomic<const cpuid_source*> g_source{nullptr};

void hw_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    unsigned a, b, c, d;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

uint64_t hw_xgetbv(uint32_t idx) {
    uint32_t r[4];
    hw_cpuid(0, 0, r);
    if (r[0] < 1) return 0;
    hw_cpuid(1, 0, r);
    if (!(r[2] & (1u << 27))) return 0;  // OSXSAVE: the instruction would fault
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(idx));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

}  // namespace

void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    const cpuid_source* s = g_source.load(std::memory_order_acquire);
    if (s && s->cpuid) {
        s->cpuid(s->ctx, leaf, subleaf, regs);
        return;
    }
    hw_cpuid(leaf, subleaf, regs);
}

uint64_t xgetbv(uint32_t idx) {
    const cpuid_source* s = g_source.load(std::memory_order_acquire);
    if (s && s->xgetbv) return s->xgetbv(s->ctx, idx);
    return hw_xgetbv(idx);
}

uint64_t rdtsc() {
    const cpuid_source* s = g_source.load(std::memory_order_acquire);
    if (s && s->rdtsc) return s->rdtsc(s->ctx);
    return __rdtsc();
}

const cpuid_source* set_cpuid_source(const cpuid_source* src) {
    return g_source.exchange(src, std::memory_order_acq_rel);
}

}  // namespace qvr::platform
