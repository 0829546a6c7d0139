// Raw processor primitives: CPUID questions, the time-stamp counter, MXCSR and
// the x87 control and status words. The DFT engine's cache-size query and the
// floating-point mode handling use them. CPUID leaves are read with subleaf 0
// unless stated.
#pragma once
#include <cstdint>

namespace qvr {

int64_t qvr_cpuid_present();          // always 1
int64_t qvr_cpuid_max_leaf();         // EAX of leaf 0
int64_t qvr_cpuid_vendor_is_maker();  // vendor string "GenuineVorpa"; asked every time

// CPUID(leaf, subleaf); out receives EAX, EBX, ECX, EDX.
void qvr_cpuid(uint32_t out[4], int32_t leaf, int32_t subleaf);

// One {key, value} pair of a leaf-2 descriptor table; a key of 0 ends the
// table.
struct qvr_leaf2_pair {
    uint32_t key;
    int32_t value;
};

// Decodes leaf 2: the value of the first pair (in table order) whose key's low
// byte is one of the descriptor bytes; -1 when leaf 2 asks for more than one
// round or no key matches.
int64_t qvr_cpuid_leaf2_decode(const qvr_leaf2_pair* table);

int64_t qvr_cpuid_has_tsc();
int64_t qvr_cpuid_has_mmx();
int64_t qvr_cpuid_has_sse();
int64_t qvr_cpuid_has_sse2();
int64_t qvr_cpuid_has_htt();  // HTT flag and more than one logical processor per package
int64_t qvr_cpuid_has_sse3();
int64_t qvr_cpuid_has_long_mode();
int64_t qvr_cpuid_has_ssse3();
int64_t qvr_cpuid_has_sse41();
int64_t qvr_cpuid_has_sse42();
int64_t qvr_cpuid_has_movbe();
int64_t qvr_cpuid_has_avx_os();  // AVX and OSXSAVE, and XCR0 saves SSE and AVX state
int64_t qvr_cpuid_cores_per_package();

// Processor description record; every flag is 0 or 1.
struct qvr_cpu_description {
    int32_t family;          // leaf 1 EAX bits 11..8
    int32_t stepping;        // bits 3..0
    int32_t model;           // bits 7..4
    int32_t processor_type;  // bits 13..12
    int32_t leaf1_edx;
    int32_t leaf2_eax;
    int32_t leaf2_edx;
    int32_t mmx;
    int32_t sse;
    int32_t sse2;
    int32_t htt;
    int32_t sse3;
    int32_t long_mode;
    int32_t ssse3;
    int32_t cores_per_package;
    int32_t sse41;
    int32_t sse42;
    int32_t extended_family;  // bits 27..20
    int32_t extended_model;   // bits 19..16
    int32_t movbe;
    int32_t avx;      // leaf 1 ECX bit 28 alone
    int32_t osxsave;  // leaf 1 ECX bit 27
};
void qvr_cpuid_describe(qvr_cpu_description* record);

int64_t qvr_read_tsc();

// MXCSR.
int64_t qvr_mxcsr_reset();  // loads 0x1F80, returns the old value
int64_t qvr_mxcsr_get();
void qvr_mxcsr_load(uint32_t value);
int64_t qvr_mxcsr_set(uint32_t value, uint32_t mask);  // returns the old value
void qvr_mxcsr_set_rounding(uint32_t value);           // value within 0x6000

// x87 control and status words.
int64_t qvr_x87_get_control();
void qvr_x87_load_control(uint32_t value);
int64_t qvr_x87_set_control(uint32_t value, uint32_t mask);  // returns the old word
void qvr_x87_update_control(uint32_t value, uint32_t mask);
int64_t qvr_x87_get_status();
int64_t qvr_x87_clear_status();  // returns the word read before clearing

// The x87 control and status words in the portable encoding: exception flags
// invalid 0x10, denormal 0x80000, zero divide 0x8, overflow 0x4, underflow
// 0x2, inexact 0x1; rounding 0x300 (nearest 0, down 0x100, up 0x200, toward
// zero 0x300); precision 0x30000 (64-bit mantissa 0, 53-bit 0x10000, 24-bit
// 0x20000); infinity control 0x40000.
constexpr uint32_t qvr_fp_invalid = 0x10, qvr_fp_denormal = 0x80000, qvr_fp_zerodivide = 0x8,
                   qvr_fp_overflow = 0x4, qvr_fp_underflow = 0x2, qvr_fp_inexact = 0x1;
constexpr uint32_t qvr_fp_round_mask = 0x300, qvr_fp_precision_mask = 0x30000, qvr_fp_infinity = 0x40000;
constexpr uint32_t qvr_fp_precision_64 = 0, qvr_fp_precision_53 = 0x10000, qvr_fp_precision_24 = 0x20000;

// Merges (value and mask) with (current and not mask) in the portable
// encoding, loads the result and returns it.
int64_t qvr_fp_control(uint32_t value, uint32_t mask);
int64_t qvr_fp_status();
int64_t qvr_fp_clear_status();  // returns the flags read before clearing

// Conversions between the x87 words and the portable encoding.
uint32_t qvr_fp_control_from_x87(uint32_t x87);
uint32_t qvr_fp_control_to_x87(uint32_t portable);
uint32_t qvr_fp_status_from_x87(uint32_t x87);

int64_t qvr_has_daz();  // FXSAVE reports denormals-are-zero support
int64_t qvr_is_nan(double x);
int64_t qvr_is_finite(double x);

}  // namespace qvr
