// A scripted processor for tests: CPUID and XGETBV answers chosen by the test,
// installed through the host layer in place of the real instructions, so that
// vendor and feature ladders, cache queries and tuning answers can be tested
// for processors this machine is not. Header-only and free of GoogleTest, so
// probe programs can use it too (#include "../common/scripted_cpu.h").
//
//     qvr_test::scripted_cpu cpu;
//     cpu.vendor = "GenuineVorpa";
//     cpu.family = 6; cpu.model = 0x55;
//     cpu.leaf1_ecx = ...; cpu.leaf7_ebx = ...; cpu.xcr0 = 0xE7;
//     qvr_test::scoped_cpu use(cpu);   // real processor back at scope end
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "platform/platform.h"

namespace qvr_test {

using cpuid_regs = std::array<uint32_t, 4>;  // EAX, EBX, ECX, EDX

struct scripted_cpu {
    std::string vendor = "GenuineVorpa";  // 12 characters of leaf 0 (EBX, EDX, ECX)
    uint32_t max_leaf = 7;                // EAX of leaf 0
    uint32_t family = 6, model = 0, stepping = 0;  // encoded into leaf 1 EAX
    uint32_t leaf1_ebx = 0, leaf1_ecx = 0, leaf1_edx = 0;
    uint32_t leaf7_ebx = 0, leaf7_ecx = 0, leaf7_edx = 0;  // subleaf 0
    cpuid_regs leaf2 = {0x00000001u, 0, 0, 0};             // descriptors; AL = 1
    std::vector<cpuid_regs> leaf4;        // deterministic cache parameters, subleaf by subleaf
    uint32_t max_ext_leaf = 0x80000004u;  // EAX of 0x80000000
    uint32_t ext1_ecx = 0, ext1_edx = 0;  // leaf 0x80000001
    std::string brand;                    // up to 48 characters over 0x80000002 .. 0x80000004
    uint64_t xcr0 = 0;                    // XGETBV(0)
    uint64_t tsc = 0;                     // RDTSC answers tsc, tsc + tsc_step, ...
    uint64_t tsc_step = 1000;
    // Any other (leaf, subleaf) answer, or one that overrides those above.
    std::map<std::pair<uint32_t, uint32_t>, cpuid_regs> extra;

    // Leaf 1 EAX for family/model/stepping with the extended fields.
    uint32_t signature() const {
        uint32_t base_family = family >= 0xF ? 0xF : family;
        uint32_t ext_family = family >= 0xF ? family - 0xF : 0;
        uint32_t ext_model = (family == 6 || family >= 0xF) ? (model >> 4) & 0xF : 0;
        return (stepping & 0xF) | ((model & 0xF) << 4) | (base_family << 8) | (ext_model << 16) |
               ((ext_family & 0xFF) << 20);
    }

    void query(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) const {
        regs[0] = regs[1] = regs[2] = regs[3] = 0;
        auto it = extra.find({leaf, subleaf});
        if (it != extra.end()) {
            std::memcpy(regs, it->second.data(), 16);
            return;
        }
        bool ext = leaf >= 0x80000000u;
        if ((!ext && leaf > max_leaf) || (ext && leaf > max_ext_leaf)) return;
        switch (leaf) {
            case 0: {
                char v[12] = {};
                std::memcpy(v, vendor.data(), vendor.size() < 12 ? vendor.size() : 12);
                regs[0] = max_leaf;
                std::memcpy(&regs[1], v, 4);
                std::memcpy(&regs[3], v + 4, 4);
                std::memcpy(&regs[2], v + 8, 4);
                return;
            }
            case 1:
                regs[0] = signature();
                regs[1] = leaf1_ebx;
                regs[2] = leaf1_ecx;
                regs[3] = leaf1_edx;
                return;
            case 2:
                std::memcpy(regs, leaf2.data(), 16);
                return;
            case 4:
                if (subleaf < leaf4.size()) std::memcpy(regs, leaf4[subleaf].data(), 16);
                return;
            case 7:
                if (subleaf == 0) {
                    regs[1] = leaf7_ebx;
                    regs[2] = leaf7_ecx;
                    regs[3] = leaf7_edx;
                }
                return;
            case 0x80000000u:
                regs[0] = max_ext_leaf;
                return;
            case 0x80000001u:
                regs[2] = ext1_ecx;
                regs[3] = ext1_edx;
                return;
            case 0x80000002u:
            case 0x80000003u:
            case 0x80000004u: {
                char b[48] = {};
                std::memcpy(b, brand.data(), brand.size() < 48 ? brand.size() : 48);
                std::memcpy(regs, b + 16 * (leaf - 0x80000002u), 16);
                return;
            }
            default:
                return;
        }
    }
};

// Installs a scripted processor for its lifetime and restores the processor
// that was installed before (normally the real one). Keep `cpu` alive and do
// not change it from another thread while it is installed.
class scoped_cpu {
public:
    explicit scoped_cpu(const scripted_cpu& cpu) : cpu_(&cpu), tsc_(cpu.tsc) {
        src_.cpuid = [](void* c, uint32_t leaf, uint32_t sub, uint32_t r[4]) {
            static_cast<scoped_cpu*>(c)->cpu_->query(leaf, sub, r);
        };
        src_.xgetbv = [](void* c, uint32_t idx) -> uint64_t {
            return idx == 0 ? static_cast<scoped_cpu*>(c)->cpu_->xcr0 : 0;
        };
        src_.rdtsc = [](void* c) -> uint64_t {
            auto* self = static_cast<scoped_cpu*>(c);
            uint64_t t = self->tsc_;
            self->tsc_ += self->cpu_->tsc_step;
            return t;
        };
        src_.ctx = this;
        prev_ = qvr::platform::set_cpuid_source(&src_);
    }
    ~scoped_cpu() { qvr::platform::set_cpuid_source(prev_); }
    scoped_cpu(const scoped_cpu&) = delete;
    scoped_cpu& operator=(const scoped_cpu&) = delete;

private:
    const scripted_cpu* cpu_;
    uint64_t tsc_;
    qvr::platform::cpuid_source src_{};
    const qvr::platform::cpuid_source* prev_ = nullptr;
};

}  // namespace qvr_test
