// Raw processor primitives.
#include "dispatch/cpu_primitives.h"
#include <immintrin.h>
#include <cstring>
#include "platform/platform.h"

namespace qvr {
namespace {

inline void leaf(uint32_t l, uint32_t r[4]) { platform::cpuid(l, 0, r); }
inline int64_t bit(uint32_t reg, int b) { return (reg >> b) & 1u; }

int64_t leaf1_ecx(int b) {
    uint32_t r[4];
    leaf(1, r);
    return bit(r[2], b);
}
int64_t leaf1_edx(int b) {
    uint32_t r[4];
    leaf(1, r);
    return bit(r[3], b);
}

// x87 exception bits (control masks and status flags share the positions) and
// their portable counterparts.
constexpr uint32_t x87_flags[6] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
constexpr uint32_t portable_flags[6] = {qvr_fp_invalid,  qvr_fp_denormal,  qvr_fp_zerodivide,
                                        qvr_fp_overflow, qvr_fp_underflow, qvr_fp_inexact};

uint16_t fnstcw() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void fldcw(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
uint16_t fnstsw() {
    uint16_t sw;
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw;
}
void fnclex() { __asm__ volatile("fnclex"); }

}  // namespace

int64_t qvr_cpuid_present() { return 1; }

int64_t qvr_cpuid_max_leaf() {
    uint32_t r[4];
    leaf(0, r);
    return r[0];
}

int64_t qvr_cpuid_vendor_is_maker() {
    uint32_t r[4];
    leaf(0, r);
    char v[12];
    std::memcpy(v, &r[1], 4);
    std::memcpy(v + 4, &r[3], 4);
    std::memcpy(v + 8, &r[2], 4);
    return std::memcmp(v, "GenuineVorpa", 12) == 0 ? 1 : 0;
}

void qvr_cpuid(uint32_t out[4], int32_t leaf_no, int32_t subleaf) {
    platform::cpuid(static_cast<uint32_t>(leaf_no), static_cast<uint32_t>(subleaf), out);
}

int64_t qvr_cpuid_leaf2_decode(const qvr_leaf2_pair* table) {
    uint32_t r[4];
    leaf(2, r);
    if ((r[0] & 0xFF) != 1) return -1;
    uint8_t bytes[15];
    int nb = 0;
    for (int reg = 0; reg < 4; ++reg) {
        if (r[reg] & 0x80000000u) continue;  // register holds no descriptors
        for (int b = (reg == 0 ? 1 : 0); b < 4; ++b) bytes[nb++] = static_cast<uint8_t>(r[reg] >> (8 * b));
    }
    for (const qvr_leaf2_pair* p = table; p && p->key != 0; ++p) {
        const uint8_t key = static_cast<uint8_t>(p->key);
        for (int i = 0; i < nb; ++i)
            if (bytes[i] == key) return p->value;
    }
    return -1;
}

int64_t qvr_cpuid_has_tsc() { return leaf1_edx(4); }
int64_t qvr_cpuid_has_mmx() { return leaf1_edx(23); }
int64_t qvr_cpuid_has_sse() { return leaf1_edx(25); }
int64_t qvr_cpuid_has_sse2() { return leaf1_edx(26); }

int64_t qvr_cpuid_has_htt() {
    uint32_t r[4];
    leaf(1, r);
    return (bit(r[3], 28) && ((r[1] >> 16) & 0xFF) > 1) ? 1 : 0;
}

int64_t qvr_cpuid_has_sse3() { return leaf1_ecx(0); }

int64_t qvr_cpuid_has_long_mode() {
    uint32_t r[4];
    leaf(0x80000000u, r);
    if (r[0] < 0x80000001u) return 0;
    leaf(0x80000001u, r);
    return bit(r[3], 29);
}

int64_t qvr_cpuid_has_ssse3() { return leaf1_ecx(9); }
int64_t qvr_cpuid_has_sse41() { return leaf1_ecx(19); }
int64_t qvr_cpuid_has_sse42() { return leaf1_ecx(20); }
int64_t qvr_cpuid_has_movbe() { return leaf1_ecx(22); }

int64_t qvr_cpuid_has_avx_os() {
    uint32_t r[4];
    leaf(1, r);
    if (!bit(r[2], 27) || !bit(r[2], 28)) return 0;
    return (platform::xgetbv(0) & 0x6) == 0x6 ? 1 : 0;
}

int64_t qvr_cpuid_cores_per_package() {
    if (qvr_cpuid_max_leaf() < 4) return 1;
    uint32_t r[4];
    leaf(4, r);
    return ((r[0] >> 26) & 0x3F) + 1;
}

void qvr_cpuid_describe(qvr_cpu_description* d) {
    if (!d) return;
    uint32_t r1[4], r2[4];
    leaf(1, r1);
    leaf(2, r2);
    const uint32_t eax = r1[0], ecx = r1[2], edx = r1[3];
    d->family = (eax >> 8) & 0xF;
    d->stepping = eax & 0xF;
    d->model = (eax >> 4) & 0xF;
    d->processor_type = (eax >> 12) & 0x3;
    d->leaf1_edx = static_cast<int32_t>(edx);
    d->leaf2_eax = static_cast<int32_t>(r2[0]);
    d->leaf2_edx = static_cast<int32_t>(r2[3]);
    d->mmx = bit(edx, 23);
    d->sse = bit(edx, 25);
    d->sse2 = bit(edx, 26);
    d->htt = static_cast<int32_t>(qvr_cpuid_has_htt());
    d->sse3 = bit(ecx, 0);
    d->long_mode = static_cast<int32_t>(qvr_cpuid_has_long_mode());
    d->ssse3 = bit(ecx, 9);
    d->cores_per_package = static_cast<int32_t>(qvr_cpuid_cores_per_package());
    d->sse41 = bit(ecx, 19);
    d->sse42 = bit(ecx, 20);
    d->extended_family = (eax >> 20) & 0xFF;
    d->extended_model = (eax >> 16) & 0xF;
    d->movbe = bit(ecx, 22);
    d->avx = bit(ecx, 28);
    d->osxsave = bit(ecx, 27);
}

int64_t qvr_read_tsc() { return static_cast<int64_t>(platform::rdtsc()); }

int64_t qvr_mxcsr_reset() {
    const uint32_t old = _mm_getcsr();
    _mm_setcsr(0x1F80);
    return old;
}

int64_t qvr_mxcsr_get() { return _mm_getcsr(); }

void qvr_mxcsr_load(uint32_t value) { _mm_setcsr(value); }

int64_t qvr_mxcsr_set(uint32_t value, uint32_t mask) {
    const uint32_t old = _mm_getcsr();
    _mm_setcsr((old & ~mask) | (value & mask));
    return old;
}

void qvr_mxcsr_set_rounding(uint32_t value) {
    const uint32_t old = _mm_getcsr();
    if ((old & 0x6000) != (value & 0x6000)) _mm_setcsr((old & ~0x6000u) | (value & 0x6000));
}

int64_t qvr_x87_get_control() { return fnstcw(); }

void qvr_x87_load_control(uint32_t value) { fldcw(static_cast<uint16_t>(value)); }

int64_t qvr_x87_set_control(uint32_t value, uint32_t mask) {
    const uint16_t old = fnstcw();
    fldcw(static_cast<uint16_t>((old & ~mask) | (value & mask)));
    return old;
}

void qvr_x87_update_control(uint32_t value, uint32_t mask) {
    const uint16_t old = fnstcw();
    if ((old & mask) != value) fldcw(static_cast<uint16_t>((old & ~mask) | value));
}

int64_t qvr_x87_get_status() { return fnstsw(); }

int64_t qvr_x87_clear_status() {
    const uint16_t sw = fnstsw();
    fnclex();
    return sw;
}

uint32_t qvr_fp_control_from_x87(uint32_t cw) {
    uint32_t p = 0;
    for (int i = 0; i < 6; ++i)
        if (cw & x87_flags[i]) p |= portable_flags[i];
    p |= (cw >> 2) & qvr_fp_round_mask;
    switch ((cw >> 8) & 3) {
    case 3: p |= qvr_fp_precision_64; break;
    case 2: p |= qvr_fp_precision_53; break;
    default: p |= qvr_fp_precision_24; break;
    }
    if (cw & 0x1000) p |= qvr_fp_infinity;
    return p;
}

uint32_t qvr_fp_control_to_x87(uint32_t p) {
    uint32_t cw = 0;
    for (int i = 0; i < 6; ++i)
        if (p & portable_flags[i]) cw |= x87_flags[i];
    cw |= (p & qvr_fp_round_mask) << 2;
    const uint32_t prec = p & qvr_fp_precision_mask;
    cw |= (prec == qvr_fp_precision_64 ? 3u : prec == qvr_fp_precision_53 ? 2u : 0u) << 8;
    if (p & qvr_fp_infinity) cw |= 0x1000;
    return cw;
}

uint32_t qvr_fp_status_from_x87(uint32_t sw) {
    uint32_t p = 0;
    for (int i = 0; i < 6; ++i)
        if (sw & x87_flags[i]) p |= portable_flags[i];
    return p;
}

int64_t qvr_fp_control(uint32_t value, uint32_t mask) {
    const uint16_t cw = fnstcw();
    const uint32_t merged = (value & mask) | (qvr_fp_control_from_x87(cw) & ~mask);
    // Bits the portable encoding does not carry (the reserved ones) stay as
    // they are.
    constexpr uint32_t carried = 0x1F3F;
    fldcw(static_cast<uint16_t>((cw & ~carried) | qvr_fp_control_to_x87(merged)));
    return merged;
}

int64_t qvr_fp_status() { return qvr_fp_status_from_x87(fnstsw()); }

int64_t qvr_fp_clear_status() {
    const uint32_t p = qvr_fp_status_from_x87(fnstsw());
    fnclex();
    return p;
}

int64_t qvr_has_daz() {
    alignas(16) unsigned char area[512];
    std::memset(area, 0, sizeof area);
    __asm__ volatile("fxsave %0" : "=m"(area));
    uint32_t mask;
    std::memcpy(&mask, area + 28, 4);  // MXCSR_MASK
    return (mask != 0 && (mask & 0x40)) ? 1 : 0;
}

int64_t qvr_is_nan(double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return ((b >> 52) & 0x7FF) == 0x7FF && (b & 0xFFFFFFFFFFFFFull) != 0;
}

int64_t qvr_is_finite(double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return ((b >> 52) & 0x7FF) != 0x7FF;
}

}  // namespace qvr
