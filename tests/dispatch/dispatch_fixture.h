// Scripted processors of the kinds the code-path ladder knows, and a fixture
// that runs each case on a fresh decision: the once-per-process state is
// forgotten, the processor scripted and the QVR_* variables set in this
// process before the library is asked.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <string>
#include "common/scripted_cpu_fixture.h"
#include "dispatch/test_seams.h"

namespace qvr_test {

// CPUID bits.
namespace cpu_bits {
constexpr uint32_t edx_base = (1u << 0) | (1u << 4) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25) | (1u << 26);
constexpr uint32_t ecx_sse3 = 1u << 0, ecx_pclmul = 1u << 1, ecx_ssse3 = 1u << 9, ecx_fma = 1u << 12,
                   ecx_sse41 = 1u << 19, ecx_sse42 = 1u << 20, ecx_movbe = 1u << 22, ecx_popcnt = 1u << 23,
                   ecx_aes = 1u << 25, ecx_osxsave = 1u << 27, ecx_avx = 1u << 28, ecx_f16c = 1u << 29,
                   ecx_rdrand = 1u << 30;
constexpr uint32_t ebx7_bmi1 = 1u << 3, ebx7_hle = 1u << 4, ebx7_avx2 = 1u << 5, ebx7_bmi2 = 1u << 8,
                   ebx7_rtm = 1u << 11, ebx7_mpx = 1u << 14, ebx7_f = 1u << 16, ebx7_dq = 1u << 17,
                   ebx7_rdseed = 1u << 18, ebx7_adx = 1u << 19, ebx7_ifma = 1u << 21, ebx7_pf = 1u << 26,
                   ebx7_er = 1u << 27, ebx7_cd = 1u << 28, ebx7_sha = 1u << 29, ebx7_bw = 1u << 30,
                   ebx7_vl = 1u << 31;
constexpr uint32_t edx7_4vnniw = 1u << 2, edx7_4fmaps = 1u << 3;
constexpr uint32_t ext_lzcnt = 1u << 5, ext_fma4 = 1u << 16;
}  // namespace cpu_bits

enum class cpu_kind { sse2, ssse3, ssse3_sse41, sse42, avx, avx2, server, manycore, manycore_e1 };

inline scripted_cpu make_cpu(cpu_kind k, const char* vendor = "GenuineVorpa") {
    using namespace cpu_bits;
    scripted_cpu c;
    c.vendor = vendor;
    c.leaf1_edx = edx_base;
    const int level = static_cast<int>(k);
    if (level >= 1) c.leaf1_ecx |= ecx_sse3 | ecx_ssse3;
    if (k == cpu_kind::ssse3_sse41) c.leaf1_ecx |= ecx_sse41;
    if (level >= 3) c.leaf1_ecx |= ecx_sse41 | ecx_sse42 | ecx_popcnt | ecx_aes | ecx_pclmul;
    if (level >= 4) {
        c.leaf1_ecx |= ecx_osxsave | ecx_avx;
        c.xcr0 = 0x7;
    }
    if (level >= 5) {
        c.leaf1_ecx |= ecx_fma | ecx_f16c | ecx_movbe;
        c.leaf7_ebx |= ebx7_bmi1 | ebx7_bmi2 | ebx7_avx2;
        c.ext1_ecx |= ext_lzcnt;
    }
    if (k == cpu_kind::server) {
        c.leaf7_ebx |= ebx7_f | ebx7_dq | ebx7_cd | ebx7_bw | ebx7_vl;
        c.xcr0 = 0xE7;
    }
    if (k == cpu_kind::manycore || k == cpu_kind::manycore_e1) {
        c.leaf7_ebx |= ebx7_f | ebx7_cd | ebx7_er | ebx7_pf;
        c.xcr0 = 0xE7;
    }
    if (k == cpu_kind::manycore_e1) c.leaf7_edx |= edx7_4fmaps | edx7_4vnniw;
    return c;
}

// Sets or removes one variable for its lifetime.
class scoped_env {
public:
    scoped_env(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~scoped_env() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The three variables of the code-path decision; nullopt means unset.
struct dispatch_env {
    std::optional<std::string> cbwr, enable, debug;
};

class DispatchStateTest : public ScriptedCpuTest {
protected:
    void SetUp() override { qvr::test_seams::reset_dispatch_state(); }
    void TearDown() override {
        env_.reset();
        ScriptedCpuTest::TearDown();
        qvr::test_seams::reset_dispatch_state();
    }

    // Scripts processor `c` and the environment, and forgets every decision.
    void use(const scripted_cpu& c, const dispatch_env& e = {}) {
        uninstall();
        cpu = c;
        install();
        env_.reset();
        env_.emplace(e);
        qvr::test_seams::reset_dispatch_state();
    }

private:
    struct env_set {
        scoped_env cbwr, enable, debug;
        explicit env_set(const dispatch_env& e)
            : cbwr("QVR_CBWR", e.cbwr), enable("QVR_ENABLE_INSTRUCTIONS", e.enable), debug("QVR_DEBUG_CPU_TYPE", e.debug) {}
    };
    std::optional<env_set> env_;
};

}  // namespace qvr_test
