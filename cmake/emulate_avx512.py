#!/usr/bin/env python3
# Writes the intrinsic aliases of the emulated AVX-512 build (QVR_EMULATE_AVX512):
#   emulate_avx512.py <compiler include directory> <output header>
# The output is forced into the avx512 and avx512m sources after
# emulate_avx512.h, whose helpers (namespace qvr_emu) it names. An alias marked
# "fill" supplies an intrinsic only where SIMDe does not; "over" replaces
# SIMDe's. Only intrinsics that the compiler's own AVX-512 headers declare are
# given, so that nothing native (SSE to AVX2) is ever redefined.
import glob
import os
import re
import sys

if len(sys.argv) != 3:
    sys.exit('usage: emulate_avx512.py <compiler include directory> <output header>')
gcc = set()
for h in glob.glob(os.path.join(sys.argv[1], 'avx512*intrin.h')):
    for line in open(h, encoding='utf-8', errors='replace'):
        m = re.match(r'(?:#define\s+)?(_[A-Za-z0-9_]+)\s*\(', line)
        if m:
            gcc.add(m.group(1))
if not gcc:
    sys.exit('emulate_avx512.py: no AVX-512 intrinsics found under ' + sys.argv[1])
out = []
made = set()
NS = '::qvr_emu::'


def known(name):
    return name in gcc


def emit(kind, name, args, body, force=False):
    """kind 'over' replaces any definition, 'fill' only supplies a missing one."""
    if not force and not known(name):
        return
    if name in made:
        return
    made.add(name)
    if kind == 'over':
        out.append(f'#undef {name}')
        out.append(f'#define {name}({args}) {body}')
    else:
        out.append(f'#ifndef {name}')
        out.append(f'#define {name}({args}) {body}')
        out.append('#endif')


def section(title):
    out.append('')
    out.append('// ' + '-' * 4 + ' ' + title + ' ' + '-' * max(4, 100 - len(title)))


W = {
    512: ('_mm512_', {'ps': ('__m512', 'u32', 'f32', 'u32', '__mmask16'), 'pd': ('__m512d', 'u64', 'f64', 'u64', '__mmask8'),
                      'epi32': ('__m512i', 'u32', 'i32', 'u32', '__mmask16'), 'epi64': ('__m512i', 'u64', 'i64', 'u64', '__mmask8')}),
    256: ('_mm256_', {'ps': ('__m256', 'u32', 'f32', 'u32', '__mmask8'), 'pd': ('__m256d', 'u64', 'f64', 'u64', '__mmask8'),
                      'epi32': ('__m256i', 'u32', 'i32', 'u32', '__mmask8'), 'epi64': ('__m256i', 'u64', 'i64', 'u64', '__mmask8')}),
    128: ('_mm_', {'ps': ('__m128', 'u32', 'f32', 'u32', '__mmask8'), 'pd': ('__m128d', 'u64', 'f64', 'u64', '__mmask8'),
                   'epi32': ('__m128i', 'u32', 'i32', 'u32', '__mmask8'), 'epi64': ('__m128i', 'u64', 'i64', 'u64', '__mmask8')}),
}
SI = {512: 'si512', 256: 'si256', 128: 'si128'}


def t(x):
    return NS + x


# ------------------------------------------------------------------ memory
section('masked loads and stores: only the enabled lanes are touched')
for w, (p, kinds) in W.items():
    for k, (V, B, S, U, M) in kinds.items():
        b = t(B)
        emit('over', f'{p}mask_loadu_{k}', 's, k, a', f'{NS}load_lanes<{b}, {V}>((s), (k), (a))')
        emit('over', f'{p}maskz_loadu_{k}', 'k, a', f'{NS}load_lanes<{b}, {V}>({NS}zero<{V}>(), (k), (a))')
        emit('over', f'{p}mask_load_{k}', 's, k, a', f'{NS}load_lanes<{b}, {V}>((s), (k), {NS}aligned<{V}>(a))')
        emit('over', f'{p}maskz_load_{k}', 'k, a', f'{NS}load_lanes<{b}, {V}>({NS}zero<{V}>(), (k), {NS}aligned<{V}>(a))')
        emit('over', f'{p}mask_storeu_{k}', 'a, k, x', f'{NS}store_lanes<{b}, {V}>((a), (k), (x))')
        emit('over', f'{p}mask_store_{k}', 'a, k, x', f'{NS}store_lanes<{b}, {V}>({NS}aligned<{V}>(a), (k), (x))')
        emit('over', f'{p}mask_expandloadu_{k}', 's, k, a', f'{NS}expand_load<{b}, {V}>((s), (k), (a))')
        emit('over', f'{p}maskz_expandloadu_{k}', 'k, a', f'{NS}expand_load<{b}, {V}>({NS}zero<{V}>(), (k), (a))')
        emit('over', f'{p}mask_compressstoreu_{k}', 'a, k, x', f'{NS}compress_store<{b}, {V}>((a), (k), (x))')
        emit('over', f'{p}mask_expand_{k}', 's, k, a', f'{NS}expand<{b}, {V}>((s), (k), (a))')
        emit('over', f'{p}maskz_expand_{k}', 'k, a', f'{NS}expand<{b}, {V}>({NS}zero<{V}>(), (k), (a))')
        emit('over', f'{p}mask_compress_{k}', 's, k, a', f'{NS}compress<{b}, {V}>((s), (k), (a))')
        emit('over', f'{p}maskz_compress_{k}', 'k, a', f'{NS}compress<{b}, {V}>({NS}zero<{V}>(), (k), (a))')
section('512-bit aligned loads and stores stop on a misaligned address, as the hardware does')
for name, V in [('ps', '__m512'), ('pd', '__m512d'), ('si512', '__m512i'), ('epi32', '__m512i'), ('epi64', '__m512i')]:
    emit('over', f'_mm512_load_{name}', 'a', f'{NS}load<{V}>({NS}aligned<{V}>(a))')
    emit('over', f'_mm512_store_{name}', 'a, x', f'{NS}store<{V}>({NS}aligned<{V}>(a), (x))')
for name, V in [('ps', '__m512'), ('pd', '__m512d'), ('si512', '__m512i')]:
    emit('over', f'_mm512_stream_{name}', 'a, x', f'{NS}store<{V}>({NS}aligned<{V}>(a), (x))')
emit('over', '_mm512_stream_load_si512', 'a', f'{NS}load<__m512i>({NS}aligned<__m512i>(a))')
for s_, E, V in [('ss', 'u32', '__m128'), ('sd', 'u64', '__m128d')]:
    emit('over', f'_mm_mask_load_{s_}', 's, k, a', f'{NS}sload<{t(E)}, {V}>((s), (k), (a))')
    emit('over', f'_mm_maskz_load_{s_}', 'k, a', f'{NS}sload<{t(E)}, {V}>({NS}zero<{V}>(), (k), (a))')
    emit('over', f'_mm_mask_store_{s_}', 'a, k, x', f'{NS}sstore<{t(E)}, {V}>((a), (k), (x))')

# ------------------------------------------------------------------ FMA
section('fused multiply-adds: native FMA on 256/128-bit parts, one rounding per lane')
FMA = ['fmadd', 'fmsub', 'fnmadd', 'fnmsub', 'fmaddsub', 'fmsubadd']
for op in FMA:
    for k in ['ps', 'pd']:
        emit('over', f'_mm512_{op}_{k}', 'a, b, c', f'{NS}{op}_{k}((a), (b), (c))')
for w, (p, kinds) in W.items():
    for k in ['ps', 'pd']:
        V, B, S, U, M = kinds[k]
        b = t(B)
        for op in FMA:
            base = f'{p}{op}_{k}'
            lam = f'[](V x, V y, V z) {{ return {base}(x, y, z); }}'.replace('V', V)
            emit('over', f'{p}mask_{op}_{k}', 'a, k, b, c', f'{NS}fma_mask<{b}>((a), (k), (b), (c), {lam})')
            emit('over', f'{p}maskz_{op}_{k}', 'k, a, b, c', f'{NS}fma_maskz<{b}>((k), (a), (b), (c), {lam})')
            emit('over', f'{p}mask3_{op}_{k}', 'a, b, c, k', f'{NS}fma_mask3<{b}>((a), (b), (c), (k), {lam})')
for s_, E, V in [('ss', 'u32', '__m128'), ('sd', 'u64', '__m128d')]:
    for op in ['fmadd', 'fmsub', 'fnmadd', 'fnmsub']:
        lam = f'[]({V} x, {V} y, {V} z) {{ return _mm_{op}_{s_}(x, y, z); }}'
        emit('over', f'_mm_mask_{op}_{s_}', 'a, k, b, c', f'{NS}sfma_mask<{t(E)}>((a), (k), (b), (c), {lam})')
        emit('over', f'_mm_maskz_{op}_{s_}', 'k, a, b, c', f'{NS}sfma_maskz<{t(E)}>((k), (a), (b), (c), {lam})')
        emit('over', f'_mm_mask3_{op}_{s_}', 'a, b, c, k', f'{NS}sfma_mask3<{t(E)}>((a), (b), (c), (k), {lam})')

# ------------------------------------------------------------------ compares
section('compares into masks, lane by lane from the predicate')
FP = {'eq': 0, 'lt': 1, 'le': 2, 'unord': 3, 'neq': 4, 'nlt': 5, 'nle': 6, 'ord': 7}
for w, (p, kinds) in W.items():
    for k in ['ps', 'pd']:
        V, B, S, U, M = kinds[k]
        emit('over', f'{p}cmp_{k}_mask', 'a, b, p', f'(({M}){NS}fcmp<{t(S)}, {V}>(~0ull, (a), (b), (p)))')
        emit('over', f'{p}mask_cmp_{k}_mask', 'k, a, b, p', f'(({M}){NS}fcmp<{t(S)}, {V}>((k), (a), (b), (p)))')
        for nm, pr in FP.items():
            emit('over', f'{p}cmp{nm}_{k}_mask', 'a, b', f'(({M}){NS}fcmp<{t(S)}, {V}>(~0ull, (a), (b), {pr}))')
            emit('over', f'{p}mask_cmp{nm}_{k}_mask', 'k, a, b', f'(({M}){NS}fcmp<{t(S)}, {V}>((k), (a), (b), {pr}))')
IP = {'eq': 0, 'lt': 1, 'le': 2, 'neq': 4, 'ge': 5, 'gt': 6}
for w, (p, kinds) in W.items():
    for k in ['epi32', 'epi64']:
        V, B, S, U, M = kinds[k]
        for tk, T in [(k, S), (k.replace('epi', 'epu'), U)]:
            emit('fill', f'{p}cmp_{tk}_mask', 'a, b, p', f'(({M}){NS}icmp<{t(T)}, {V}>(~0ull, (a), (b), (p)))')
            emit('fill', f'{p}mask_cmp_{tk}_mask', 'k, a, b, p', f'(({M}){NS}icmp<{t(T)}, {V}>((k), (a), (b), (p)))')
            for nm, pr in IP.items():
                emit('fill', f'{p}cmp{nm}_{tk}_mask', 'a, b', f'(({M}){NS}icmp<{t(T)}, {V}>(~0ull, (a), (b), {pr}))')
                emit('fill', f'{p}mask_cmp{nm}_{tk}_mask', 'k, a, b', f'(({M}){NS}icmp<{t(T)}, {V}>((k), (a), (b), {pr}))')
        lt = f'[]({t(U)} x, {t(U)} y) {{ return (x & y) != 0; }}'
        ln = f'[]({t(U)} x, {t(U)} y) {{ return (x & y) == 0; }}'
        emit('fill', f'{p}test_{k}_mask', 'a, b', f'(({M}){NS}test2<{t(U)}, {V}>(~0ull, (a), (b), {lt}))')
        emit('fill', f'{p}mask_test_{k}_mask', 'k, a, b', f'(({M}){NS}test2<{t(U)}, {V}>((k), (a), (b), {lt}))')
        emit('fill', f'{p}testn_{k}_mask', 'a, b', f'(({M}){NS}test2<{t(U)}, {V}>(~0ull, (a), (b), {ln}))')
        emit('fill', f'{p}mask_testn_{k}_mask', 'k, a, b', f'(({M}){NS}test2<{t(U)}, {V}>((k), (a), (b), {ln}))')
        sg = f'[]({t(S)} x, {t(S)} y) {{ return x < 0; }}'
        emit('fill', f'{p}movep{k[1:]}_mask', 'a', f'(({M}){NS}test2<{t(S)}, {V}>(~0ull, (a), (a), {sg}))')
        emit('fill', f'{p}movm_{k}', 'k', f'{NS}from_mask<{t(U)}, {V}>(k)')

# ------------------------------------------------------------------ arithmetic
section('lane-wise operations SIMDe lacks, and the masked forms of all')
INT_OPS = {
    'min_epi': lambda S, U: f'[]({S} x, {S} y) {{ return x < y ? x : y; }}',
    'max_epi': lambda S, U: f'[]({S} x, {S} y) {{ return x > y ? x : y; }}',
    'min_epu': lambda S, U: f'[]({U} x, {U} y) {{ return x < y ? x : y; }}',
    'max_epu': lambda S, U: f'[]({U} x, {U} y) {{ return x > y ? x : y; }}',
    'mullo_epi': lambda S, U: f'[]({U} x, {U} y) {{ return {U}(x * y); }}',
    'sllv_epi': lambda S, U: f'[]({U} x, {U} y) {{ return {NS}shl(x, y); }}',
    'srlv_epi': lambda S, U: f'[]({U} x, {U} y) {{ return {NS}shr(x, y); }}',
    'srav_epi': lambda S, U: f'[]({S} x, {S} y) {{ return {NS}sar(x, {t("u64")}({U}(y))); }}',
}
for w, (p, kinds) in W.items():
    for k in ['epi32', 'epi64']:
        V, B, S, U, M = kinds[k]
        bits = k[3:]
        for op, f in INT_OPS.items():
            ty = S if op.endswith('epi') and op not in ('mullo_epi', 'sllv_epi', 'srlv_epi') else U
            emit('fill', f'{p}{op}{bits}', 'a, b', f'{NS}map2<{t(ty)}, {V}>((a), (b), {f(t(S), t(U))})')
        emit('fill', f'{p}mullox_epi64' if k == 'epi64' else '-', 'a, b', f'{NS}map2<{t(U)}, {V}>((a), (b), {INT_OPS["mullo_epi"](t(S), t(U))})')
        emit('fill', f'{p}abs_{k}', 'a', f'{NS}map1<{t(S)}, {V}>((a), []({t(S)} x) {{ return {NS}iabs<{t(S)}, {t(U)}>(x); }})')
        emit('fill', f'{p}slli_{k}', 'a, n', f'{NS}map1<{t(U)}, {V}>((a), [&]({t(U)} x) {{ return {NS}shl(x, {t("u64")}((n) & 255)); }})')
        emit('fill', f'{p}srli_{k}', 'a, n', f'{NS}map1<{t(U)}, {V}>((a), [&]({t(U)} x) {{ return {NS}shr(x, {t("u64")}((n) & 255)); }})')
        emit('fill', f'{p}srai_{k}', 'a, n', f'{NS}map1<{t(S)}, {V}>((a), [&]({t(S)} x) {{ return {NS}sar(x, {t("u64")}((n) & 255)); }})')
        emit('fill', f'{p}sll_{k}', 'a, c', f'{NS}map1<{t(U)}, {V}>((a), [&]({t(U)} x) {{ return {NS}shl(x, {NS}count(c)); }})')
        emit('fill', f'{p}srl_{k}', 'a, c', f'{NS}map1<{t(U)}, {V}>((a), [&]({t(U)} x) {{ return {NS}shr(x, {NS}count(c)); }})')
        emit('fill', f'{p}sra_{k}', 'a, c', f'{NS}map1<{t(S)}, {V}>((a), [&]({t(S)} x) {{ return {NS}sar(x, {NS}count(c)); }})')
# float lane-wise bases SIMDe lacks
for w, (p, kinds) in W.items():
    for k in ['ps', 'pd']:
        V, B, S, U, M = kinds[k]
        emit('fill', f'{p}rcp14_{k}', 'a', f'{NS}map1<{t(S)}, {V}>((a), []({t(S)} x) {{ return {NS}rcp(x); }})')
        emit('fill', f'{p}rsqrt14_{k}', 'a', f'{NS}map1<{t(S)}, {V}>((a), []({t(S)} x) {{ return {NS}rsqrt(x); }})')
        emit('fill', f'{p}getexp_{k}', 'a', f'{NS}map1<{t(S)}, {V}>((a), []({t(S)} x) {{ return {NS}getexp(x); }})')
emit('fill', '_mm512_movehdup_ps', 'a', f'{NS}dup<{t("u32")}, __m512>((a), 1)')
emit('fill', '_mm512_moveldup_ps', 'a', f'{NS}dup<{t("u32")}, __m512>((a), 0)')
emit('fill', '_mm512_movedup_pd', 'a', f'{NS}dup<{t("u64")}, __m512d>((a), 0)')


def masked(p, name, V, B, params, call_args, lam_params, body):
    """mask/maskz forms of op name: mask(s, k, params...), maskz(k, params...)."""
    lam = f'[&]({lam_params}) {{ return {body}; }}'
    emit('fill', f'{p}mask_{name}', ', '.join(['s', 'k'] + params), f'{NS}op_mask<{t(B)}>((s), (k), {lam}, {call_args})')
    emit('fill', f'{p}maskz_{name}', ', '.join(['k'] + params), f'{NS}op_maskz<{t(B)}, {V}>((k), {lam}, {call_args})')


for w, (p, kinds) in W.items():
    si = SI[w]
    for k in ['ps', 'pd']:
        V, B, S, U, M = kinds[k]
        for op in ['add', 'sub', 'mul', 'div', 'min', 'max', 'and', 'andnot', 'or', 'xor', 'unpacklo', 'unpackhi']:
            masked(p, f'{op}_{k}', V, B, ['a', 'b'], '(a), (b)', f'{V} x, {V} y', f'{p}{op}_{k}(x, y)')
        for op in ['sqrt', 'rcp14', 'rsqrt14', 'getexp']:
            masked(p, f'{op}_{k}', V, B, ['a'], '(a)', f'{V} x', f'{p}{op}_{k}(x)')
        masked(p, f'permute_{k}', V, B, ['a', 'imm'], '(a)', f'{V} x', f'{NS}permute_{k}(x, (imm))')
        masked(p, f'permutevar_{k}', V, B, ['a', 'c'], '(a), (c)', f'{V} x, {kinds["epi32"][0]} c_', f'{NS}permutevar_{k}(x, c_)')
        masked(p, f'shuffle_{k}', V, B, ['a', 'b', 'imm'], '(a), (b)', f'{V} x, {V} y', f'{NS}shuffle_{k}(x, y, (imm))')
        if w == 512:
            emit('fill', f'{p}permute_{k}', 'a, imm', f'{NS}permute_{k}((a), (imm))')
            emit('fill', f'{p}permutevar_{k}', 'a, c', f'{NS}permutevar_{k}((a), (c))')
            emit('fill', f'{p}shuffle_{k}', 'a, b, imm', f'{NS}shuffle_{k}((a), (b), (imm))')
    masked(p, 'movehdup_ps', kinds['ps'][0], 'u32', ['a'], '(a)', f'{kinds["ps"][0]} x', f'{NS}dup<{t("u32")}>(x, 1)')
    masked(p, 'moveldup_ps', kinds['ps'][0], 'u32', ['a'], '(a)', f'{kinds["ps"][0]} x', f'{NS}dup<{t("u32")}>(x, 0)')
    masked(p, 'movedup_pd', kinds['pd'][0], 'u64', ['a'], '(a)', f'{kinds["pd"][0]} x', f'{NS}dup<{t("u64")}>(x, 0)')
    masked(p, 'broadcastss_ps', kinds['ps'][0], 'u32', ['a'], '(a)', '__m128 x', f'{p}broadcastss_ps(x)')
    masked(p, 'broadcastsd_pd', kinds['pd'][0], 'u64', ['a'], '(a)', '__m128d x', f'{p}broadcastsd_pd(x)')
    masked(p, 'broadcastd_epi32', kinds['epi32'][0], 'u32', ['a'], '(a)', '__m128i x', f'{p}broadcastd_epi32(x)')
    masked(p, 'broadcastq_epi64', kinds['epi64'][0], 'u64', ['a'], '(a)', '__m128i x', f'{p}broadcastq_epi64(x)')
    masked(p, 'set1_epi32', kinds['epi32'][0], 'u32', ['a'], '(a)', 'int x', f'{p}set1_epi32(x)')
    masked(p, 'set1_epi64', kinds['epi64'][0], 'u64', ['a'], '(a)', 'long long x', f'{p}set1_epi64{"" if w == 512 else "x"}(x)')
    for k in ['epi32', 'epi64']:
        V, B, S, U, M = kinds[k]
        bits = k[3:]
        for op in ['add', 'sub', 'mullo', 'min', 'max']:
            masked(p, f'{op}_{k}', V, B, ['a', 'b'], '(a), (b)', f'{V} x, {V} y', f'{p}{op}_{k}(x, y)')
        for op in ['min', 'max']:
            masked(p, f'{op}_epu{bits}', V, B, ['a', 'b'], '(a), (b)', f'{V} x, {V} y', f'{p}{op}_epu{bits}(x, y)')
        for op in ['and', 'andnot', 'or', 'xor']:
            base = f'{p}{op}_{k}' if w == 512 else f'{p}{op}_{si}'
            masked(p, f'{op}_{k}', V, B, ['a', 'b'], '(a), (b)', f'{V} x, {V} y', f'{base}(x, y)')
        for op in ['sllv', 'srlv', 'srav', 'sll', 'srl', 'sra', 'unpacklo', 'unpackhi']:
            masked(p, f'{op}_{k}', V, B, ['a', 'b'], '(a), (b)', f'{V} x, __m128i y' if op in ('sll', 'srl', 'sra') else f'{V} x, {V} y',
                   f'{p}{op}_{k}(x, y)')
        for op in ['slli', 'srli', 'srai']:
            masked(p, f'{op}_{k}', V, B, ['a', 'imm'], '(a)', f'{V} x', f'{p}{op}_{k}(x, (imm))')
        masked(p, f'abs_{k}', V, B, ['a'], '(a)', f'{V} x', f'{p}abs_{k}(x)')
        if k == 'epi64':
            masked(p, 'mullox_epi64', V, B, ['a', 'b'], '(a), (b)', f'{V} x, {V} y', f'{NS}map2<{t(U)}>(x, y, []({t(U)} u, {t(U)} v) {{ return {t(U)}(u * v); }})')

section('permutes, alignr, extract, insert, broadcast')
for w, (p, kinds) in W.items():
    for k in ['ps', 'pd', 'epi32', 'epi64']:
        V, B, S, U, M = kinds[k]
        I = kinds['epi32' if B == 'u32' else 'epi64'][0]
        emit('fill', f'{p}permutexvar_{k}', 'i, a', f'{NS}permutexvar<{t(B)}, {V}>(({V})(i), (a))')
        masked(p, f'permutexvar_{k}', V, B, ['i', 'a'], '(i), (a)', f'{I} i_, {V} x', f'{p}permutexvar_{k}(i_, x)')
        emit('fill', f'{p}permutex2var_{k}', 'a, i, b', f'{NS}permutex2var<{t(B)}, {V}>((a), ({V})(i), (b))')
        lam = f'[&]({V} x, {I} i_, {V} y) {{ return {p}permutex2var_{k}(x, i_, y); }}'
        emit('fill', f'{p}mask_permutex2var_{k}', 'a, k, i, b', f'{NS}op_mask<{t(B)}>((a), (k), {lam}, (a), (i), (b))')
        emit('fill', f'{p}maskz_permutex2var_{k}', 'k, a, i, b', f'{NS}op_maskz<{t(B)}, {V}>((k), {lam}, (a), (i), (b))')
        emit('fill', f'{p}mask2_permutex2var_{k}', 'a, i, k, b',
             f'{NS}op_mask<{t(B)}>(({V})(i), (k), {lam}, (a), (i), (b))')
    for k in ['pd', 'epi64']:
        V, B, S, U, M = kinds[k]
        emit('fill', f'{p}permutex_{k}', 'a, imm', f'{NS}permutex<{t(B)}, {V}>((a), (imm))')
        masked(p, f'permutex_{k}', V, B, ['a', 'imm'], '(a)', f'{V} x', f'{NS}permutex<{t(B)}>(x, (imm))')
    for k in ['epi32', 'epi64']:
        V, B, S, U, M = kinds[k]
        emit('fill', f'{p}alignr_{k}', 'a, b, imm', f'{NS}alignr<{t(B)}, {V}>((a), (b), (imm))')
        masked(p, f'alignr_{k}', V, B, ['a', 'b', 'imm'], '(a), (b)', f'{V} x, {V} y', f'{NS}alignr<{t(B)}>(x, y, (imm))')
# extract / insert: (name, result, source, lane)
EXT = [('_mm512_extractf32x8_ps', '__m256', '__m512', 'u32'), ('_mm512_extractf64x2_pd', '__m128d', '__m512d', 'u64'),
       ('_mm512_extracti32x8_epi32', '__m256i', '__m512i', 'u32'), ('_mm512_extracti64x2_epi64', '__m128i', '__m512i', 'u64'),
       ('_mm512_extractf32x4_ps', '__m128', '__m512', 'u32'), ('_mm512_extractf64x4_pd', '__m256d', '__m512d', 'u64'),
       ('_mm512_extracti32x4_epi32', '__m128i', '__m512i', 'u32'), ('_mm512_extracti64x4_epi64', '__m256i', '__m512i', 'u64'),
       ('_mm256_extractf32x4_ps', '__m128', '__m256', 'u32'), ('_mm256_extractf64x2_pd', '__m128d', '__m256d', 'u64'),
       ('_mm256_extracti32x4_epi32', '__m128i', '__m256i', 'u32'), ('_mm256_extracti64x2_epi64', '__m128i', '__m256i', 'u64')]
for name, R, V, E in EXT:
    p = name[:name.index('_', 1) + 1]
    rest = name[len(p):]
    emit('fill', name, 'a, imm', f'{NS}extract<{R}, {V}>((a), (imm))')
    masked(p, rest, R, E, ['a', 'imm'], '(a)', f'{V} x', f'{NS}extract<{R}>(x, (imm))')
INS = [('_mm512_insertf32x8', '__m512', '__m256', 'u32'), ('_mm512_insertf64x2', '__m512d', '__m128d', 'u64'),
       ('_mm512_inserti32x8', '__m512i', '__m256i', 'u32'), ('_mm512_inserti64x2', '__m512i', '__m128i', 'u64'),
       ('_mm512_insertf32x4', '__m512', '__m128', 'u32'), ('_mm512_insertf64x4', '__m512d', '__m256d', 'u64'),
       ('_mm512_inserti32x4', '__m512i', '__m128i', 'u32'), ('_mm512_inserti64x4', '__m512i', '__m256i', 'u64'),
       ('_mm256_insertf32x4', '__m256', '__m128', 'u32'), ('_mm256_insertf64x2', '__m256d', '__m128d', 'u64'),
       ('_mm256_inserti32x4', '__m256i', '__m128i', 'u32'), ('_mm256_inserti64x2', '__m256i', '__m128i', 'u64')]
for name, V, H, E in INS:
    p = name[:name.index('_', 1) + 1]
    rest = name[len(p):]
    emit('fill', name, 'a, b, imm', f'{NS}insert<{V}, {H}>((a), (b), (imm))')
    masked(p, rest, V, E, ['a', 'b', 'imm'], '(a), (b)', f'{V} x, {H} y', f'{NS}insert<{V}, {H}>(x, y, (imm))')
BC = [('_mm512_broadcast_f32x8', '__m512', '__m256', 'u32', 8), ('_mm512_broadcast_i32x8', '__m512i', '__m256i', 'u32', 8),
      ('_mm512_broadcast_f64x2', '__m512d', '__m128d', 'u64', 2), ('_mm512_broadcast_i64x2', '__m512i', '__m128i', 'u64', 2),
      ('_mm512_broadcast_f32x2', '__m512', '__m128', 'u32', 2), ('_mm512_broadcast_i32x2', '__m512i', '__m128i', 'u32', 2),
      ('_mm512_broadcast_f32x4', '__m512', '__m128', 'u32', 4), ('_mm512_broadcast_i32x4', '__m512i', '__m128i', 'u32', 4),
      ('_mm512_broadcast_f64x4', '__m512d', '__m256d', 'u64', 4), ('_mm512_broadcast_i64x4', '__m512i', '__m256i', 'u64', 4),
      ('_mm256_broadcast_f32x4', '__m256', '__m128', 'u32', 4), ('_mm256_broadcast_i32x4', '__m256i', '__m128i', 'u32', 4),
      ('_mm256_broadcast_f64x2', '__m256d', '__m128d', 'u64', 2), ('_mm256_broadcast_i64x2', '__m256i', '__m128i', 'u64', 2),
      ('_mm256_broadcast_f32x2', '__m256', '__m128', 'u32', 2), ('_mm256_broadcast_i32x2', '__m256i', '__m128i', 'u32', 2),
      ('_mm_broadcast_i32x2', '__m128i', '__m128i', 'u32', 2)]
for name, R, V, E, n in BC:
    p = name[:name.index('_', 1) + 1]
    rest = name[len(p):]
    emit('fill', name, 'a', f'{NS}repeat_n<{R}, {t(E)}, {n}, {V}>((a))')
    masked(p, rest, R, E, ['a'], '(a)', f'{V} x', f'{NS}repeat_n<{R}, {t(E)}, {n}>(x)')

# ------------------------------------------------------------------ gathers / scatters
section('gathers and scatters')
# (width, data kind, index kind) -> (R, E, X, I)
G = []
for w in (512, 256, 128):
    p, kinds = W[w]
    for dk in ['ps', 'pd', 'epi32', 'epi64']:
        R, B, S, U, M = kinds[dk]
        E = t(B)
        for ik in ['32', '64']:
            # index vector: 32-bit indices for 64-bit data are half as wide
            if ik == '32':
                X = W[w // 2 if w > 128 else 128][1]['epi32'][0] if B == 'u64' else kinds['epi32'][0]
                I = t('i32')
            else:
                X = kinds['epi64'][0]
                I = t('i64')
            # the result of 64-bit indices with 32-bit data is half as wide
            Rr = R
            if ik == '64' and B == 'u32':
                Rr = W[w // 2 if w > 128 else 128][1][dk][0]
            Mr = M if not (ik == '64' and B == 'u32') else '__mmask8'
            if w == 512:
                emit('fill', f'_mm512_i{ik}gather_{dk}', 'i, b, s', f'{NS}gather<{E}, {I}, {Rr}, {X}>({NS}zero<{Rr}>(), ~0ull, (i), (b), (s))')
                emit('fill', f'_mm512_mask_i{ik}gather_{dk}', 'r, k, i, b, s', f'{NS}gather<{E}, {I}, {Rr}, {X}>((r), (k), (i), (b), (s))')
            else:
                emit('fill', f'{p}mmask_i{ik}gather_{dk}', 'r, k, i, b, s', f'{NS}gather<{E}, {I}, {Rr}, {X}>((r), (k), (i), (b), (s))')
            emit('fill', f'{p}i{ik}scatter_{dk}', 'b, i, x, s', f'{NS}scatter<{E}, {I}, {Rr}, {X}>((b), ~0ull, (i), (x), (s))')
            emit('fill', f'{p}mask_i{ik}scatter_{dk}', 'b, k, i, x, s', f'{NS}scatter<{E}, {I}, {Rr}, {X}>((b), (k), (i), (x), (s))')

# ------------------------------------------------------------------ conversions
section('conversions, lane by lane')
# (name, out vector, out lane, in vector, in lane, functor)
def rnd(T, tr):
    return f'{NS}to_int_f<{t(T)}, {"true" if tr else "false"}>()'


def cast(T):
    return f'{NS}cast_f<{t(T)}, {t(T)}>()'


CV = []
for w in (512, 256, 128):
    p, kinds = W[w]
    hw = W[w // 2 if w > 128 else 128][1]   # half-width kinds
    PS, PD, I32, I64 = kinds['ps'][0], kinds['pd'][0], kinds['epi32'][0], kinds['epi64'][0]
    hPS, hI32 = hw['ps'][0], hw['epi32'][0]
    CV += [
        (f'{p}cvtps_pd', PD, 'f64', hPS, 'f32', cast('f64')),
        (f'{p}cvtpd_ps', hPS, 'f32', PD, 'f64', cast('f32')),
        (f'{p}cvtepi32_ps', PS, 'f32', I32, 'i32', cast('f32')),
        (f'{p}cvtepu32_ps', PS, 'f32', I32, 'u32', cast('f32')),
        (f'{p}cvtepi32_pd', PD, 'f64', hI32, 'i32', cast('f64')),
        (f'{p}cvtepu32_pd', PD, 'f64', hI32, 'u32', cast('f64')),
        (f'{p}cvtepi64_pd', PD, 'f64', I64, 'i64', cast('f64')),
        (f'{p}cvtepu64_pd', PD, 'f64', I64, 'u64', cast('f64')),
        (f'{p}cvtepi64_ps', hPS, 'f32', I64, 'i64', cast('f32')),
        (f'{p}cvtepu64_ps', hPS, 'f32', I64, 'u64', cast('f32')),
        (f'{p}cvtps_epi32', I32, 'i32', PS, 'f32', rnd('i32', False)),
        (f'{p}cvttps_epi32', I32, 'i32', PS, 'f32', rnd('i32', True)),
        (f'{p}cvtps_epu32', I32, 'u32', PS, 'f32', rnd('u32', False)),
        (f'{p}cvttps_epu32', I32, 'u32', PS, 'f32', rnd('u32', True)),
        (f'{p}cvtpd_epi32', hI32, 'i32', PD, 'f64', rnd('i32', False)),
        (f'{p}cvttpd_epi32', hI32, 'i32', PD, 'f64', rnd('i32', True)),
        (f'{p}cvtpd_epu32', hI32, 'u32', PD, 'f64', rnd('u32', False)),
        (f'{p}cvttpd_epu32', hI32, 'u32', PD, 'f64', rnd('u32', True)),
        (f'{p}cvtpd_epi64', I64, 'i64', PD, 'f64', rnd('i64', False)),
        (f'{p}cvttpd_epi64', I64, 'i64', PD, 'f64', rnd('i64', True)),
        (f'{p}cvtpd_epu64', I64, 'u64', PD, 'f64', rnd('u64', False)),
        (f'{p}cvttpd_epu64', I64, 'u64', PD, 'f64', rnd('u64', True)),
        (f'{p}cvtps_epi64', I64, 'i64', hPS, 'f32', rnd('i64', False)),
        (f'{p}cvttps_epi64', I64, 'i64', hPS, 'f32', rnd('i64', True)),
        (f'{p}cvtps_epu64', I64, 'u64', hPS, 'f32', rnd('u64', False)),
        (f'{p}cvttps_epu64', I64, 'u64', hPS, 'f32', rnd('u64', True)),
        (f'{p}cvtepi32_epi64', I64, 'i64', hI32, 'i32', cast('i64')),
        (f'{p}cvtepu32_epi64', I64, 'u64', hI32, 'u32', cast('u64')),
        (f'{p}cvtepi64_epi32', hI32, 'u32', I64, 'u64', cast('u32')),
    ]
for name, VO, EO, VI, EI, f in CV:
    p = name[:name.index('_', 1) + 1]
    rest = name[len(p):]
    emit('fill', name, 'a', f'{NS}convert<{t(EO)}, {t(EI)}, {VO}, {VI}>({NS}zero<{VO}>(), ~0ull, (a), {f})')
    emit('fill', f'{p}mask_{rest}', 's, k, a', f'{NS}convert<{t(EO)}, {t(EI)}, {VO}, {VI}>((s), (k), (a), {f})')
    emit('fill', f'{p}maskz_{rest}', 'k, a', f'{NS}convert<{t(EO)}, {t(EI)}, {VO}, {VI}>({NS}zero<{VO}>(), (k), (a), {f})')

# ------------------------------------------------------------------ reductions
section('horizontal reductions')
for k, V, B, one, inf in [('ps', '__m512', 'u32', '1.0f', '__builtin_inff()'), ('pd', '__m512d', 'u64', '1.0', '__builtin_inf()')]:
    z = f'{NS}zero<{V}>()'
    for op, ident in [('add', z), ('mul', f'_mm512_set1_{k}({one})'), ('min', f'_mm512_set1_{k}({inf})'), ('max', f'_mm512_set1_{k}(-{inf})')]:
        emit('over', f'_mm512_reduce_{op}_{k}', 'a', f'{NS}reduce_{op}_{k}((a))')
        emit('over', f'_mm512_mask_reduce_{op}_{k}', 'k, a', f'{NS}reduce_{op}_{k}({NS}blend<{t(B)}>((k), (a), {ident}))')
for k, S, U, R, RU in [('epi32', 'i32', 'u32', 'int', 'unsigned int'), ('epi64', 'i64', 'u64', 'long long', 'unsigned long long')]:
    bits = k[3:]
    ops = [('add', U, R, 'x + y', '0'), ('mul', U, R, 'x * y', '1'), ('and', U, R, 'x & y', f'~{t(U)}(0)'),
           ('or', U, R, 'x | y', '0'), ('min', S, R, 'x < y ? x : y', f'{t(S)}(~({t(U)}(1) << ({bits} - 1)))'),
           ('max', S, R, 'x > y ? x : y', f'{t(S)}({t(U)}(1) << ({bits} - 1))')]
    for op, T, Rt, e, ident in ops:
        lam = f'[]({t(T)} x, {t(T)} y) {{ return {t(T)}({e}); }}'
        emit('fill', f'_mm512_reduce_{op}_{k}', 'a', f'(({Rt}){NS}reduce<{t(T)}>((a), {lam}))')
        emit('fill', f'_mm512_mask_reduce_{op}_{k}', 'k, a',
             f'(({Rt}){NS}reduce<{t(T)}>({NS}blend<{t(U)}>((k), (a), _mm512_set1_{k}({ident})), {lam}))')
    for op, e, ident in [('min', 'x < y ? x : y', f'~{t(U)}(0)'), ('max', 'x > y ? x : y', '0')]:
        lam = f'[]({t(U)} x, {t(U)} y) {{ return {t(U)}({e}); }}'
        emit('fill', f'_mm512_reduce_{op}_epu{bits}', 'a', f'(({RU}){NS}reduce<{t(U)}>((a), {lam}))')
        emit('fill', f'_mm512_mask_reduce_{op}_epu{bits}', 'k, a',
             f'(({RU}){NS}reduce<{t(U)}>({NS}blend<{t(U)}>((k), (a), _mm512_set1_{k}({ident})), {lam}))')

# ------------------------------------------------------------------ scalar masked
section('masked scalar operations: lane 0 by the mask, the upper lanes from the first operand')
for s_, E, V in [('ss', 'u32', '__m128'), ('sd', 'u64', '__m128d')]:
    for op in ['add', 'sub', 'mul', 'div', 'min', 'max', 'sqrt']:
        base = f'_mm_{op}_{s_}(x, y)' if op != 'sqrt' else f'_mm_sqrt_{s_}(y)' if s_ == 'ss' else f'_mm_sqrt_sd(x, y)'
        lam = f'[]({V} x, {V} y) {{ return {base}; }}'
        emit('over', f'_mm_mask_{op}_{s_}', 's, k, a, b', f'{NS}sop<{t(E)}>((s), (k), (a), (b), {lam})')
        emit('over', f'_mm_maskz_{op}_{s_}', 'k, a, b', f'{NS}sop<{t(E)}>({NS}zero<{V}>(), (k), (a), (b), {lam})')
    lam = f'[]({V} x, {V} y) {{ return y; }}'
    emit('over', f'_mm_mask_move_{s_}', 's, k, a, b', f'{NS}sop<{t(E)}>((s), (k), (a), (b), {lam})')
    emit('over', f'_mm_maskz_move_{s_}', 'k, a, b', f'{NS}sop<{t(E)}>({NS}zero<{V}>(), (k), (a), (b), {lam})')
    S = 'f32' if s_ == 'ss' else 'f64'
    for op, fn in [('getexp', 'getexp'), ('rcp14', 'rcp'), ('rsqrt14', 'rsqrt')]:
        lam = f'[]({V} x, {V} y) {{ return {NS}map1<{t(S)}>(y, []({t(S)} v) {{ return {NS}{fn}(v); }}); }}'
        emit('fill', f'_mm_{op}_{s_}', 'a, b', f'{NS}sop<{t(E)}>({NS}zero<{V}>(), 1, (a), (b), {lam})')
        emit('fill', f'_mm_mask_{op}_{s_}', 's, k, a, b', f'{NS}sop<{t(E)}>((s), (k), (a), (b), {lam})')
        emit('fill', f'_mm_maskz_{op}_{s_}', 'k, a, b', f'{NS}sop<{t(E)}>({NS}zero<{V}>(), (k), (a), (b), {lam})')

# ------------------------------------------------------------------ misc
section('casts, scalars, undefined values, mask registers')
for name, V, H in [('_mm512_zextps128_ps512', '__m512', '__m128'), ('_mm512_zextps256_ps512', '__m512', '__m256'),
                   ('_mm512_zextpd128_pd512', '__m512d', '__m128d'), ('_mm512_zextpd256_pd512', '__m512d', '__m256d'),
                   ('_mm512_zextsi128_si512', '__m512i', '__m128i'), ('_mm512_zextsi256_si512', '__m512i', '__m256i')]:
    emit('fill', name, 'a', f'{NS}insert<{V}, {H}>({NS}zero<{V}>(), (a), 0)')
for name, V in [('_mm512_undefined_ps', '__m512'), ('_mm512_undefined_pd', '__m512d'), ('_mm512_undefined_epi32', '__m512i'),
                ('_mm512_undefined_si512', '__m512i'), ('_mm512_setzero', '__m512')]:
    emit('fill', name, '', f'{NS}zero<{V}>()')
emit('fill', '_mm512_cvtss_f32', 'a', f'{NS}get<{t("f32")}>(__m512(a)).v[0]')
emit('fill', '_mm512_cvtsd_f64', 'a', f'{NS}get<{t("f64")}>(__m512d(a)).v[0]')
emit('fill', '_mm512_cvtsi512_si32', 'a', f'int({NS}get<{t("u32")}>(__m512i(a)).v[0])')
# 512-bit mask helpers of the first AVX-512 compilers
emit('fill', '_mm512_kand', 'a, b', '((__mmask16)((a) & (b)))')
emit('fill', '_mm512_kandn', 'a, b', '((__mmask16)(~(a) & (b)))')
emit('fill', '_mm512_kor', 'a, b', '((__mmask16)((a) | (b)))')
emit('fill', '_mm512_kxor', 'a, b', '((__mmask16)((a) ^ (b)))')
emit('fill', '_mm512_kxnor', 'a, b', '((__mmask16)~((a) ^ (b)))')
emit('fill', '_mm512_knot', 'a', '((__mmask16)~(a))')
emit('fill', '_mm512_kmov', 'a', '((__mmask16)(a))')
emit('fill', '_mm512_kortestz', 'a, b', '((int)((__mmask16)((a) | (b)) == 0))')
emit('fill', '_mm512_kortestc', 'a, b', '((int)((__mmask16)((a) | (b)) == 0xFFFF))')
emit('fill', '_mm512_kunpackb', 'a, b', '((__mmask16)((((a) & 0xFF) << 8) | ((b) & 0xFF)))')
emit('fill', '_mm512_mask2int', 'a', '((int)(__mmask16)(a))')
emit('fill', '_mm512_int2mask', 'a', '((__mmask16)(a))')
for n, M, C in [(8, '__mmask8', 'unsigned int'), (16, '__mmask16', 'unsigned int'), (32, '__mmask32', 'unsigned int'),
                (64, '__mmask64', 'unsigned long long')]:
    emit('fill', f'_kand_mask{n}', 'a, b', f'(({M})((a) & (b)))')
    emit('fill', f'_kandn_mask{n}', 'a, b', f'(({M})(~(a) & (b)))')
    emit('fill', f'_kor_mask{n}', 'a, b', f'(({M})((a) | (b)))')
    emit('fill', f'_kxor_mask{n}', 'a, b', f'(({M})((a) ^ (b)))')
    emit('fill', f'_kxnor_mask{n}', 'a, b', f'(({M})~((a) ^ (b)))')
    emit('fill', f'_knot_mask{n}', 'a', f'(({M})~(a))')
    emit('fill', f'_kadd_mask{n}', 'a, b', f'(({M})((a) + (b)))')
    emit('fill', f'_kortestz_mask{n}_u8', 'a, b', f'((unsigned char)(({M})((a) | (b)) == 0))')
    emit('fill', f'_kortestc_mask{n}_u8', 'a, b', f'((unsigned char)(({M})((a) | (b)) == ({M})~({M})0))')
    emit('fill', f'_kortest_mask{n}_u8', 'a, b, c', f'{NS}kortest<{M}>((a), (b), (c))')
    emit('fill', f'_ktestz_mask{n}_u8', 'a, b', f'((unsigned char)(({M})((a) & (b)) == 0))')
    emit('fill', f'_ktestc_mask{n}_u8', 'a, b', f'((unsigned char)(({M})(~(a) & (b)) == 0))')
    emit('fill', f'_ktest_mask{n}_u8', 'a, b, c', f'{NS}ktest<{M}>((a), (b), (c))')
    emit('fill', f'_kshiftli_mask{n}', 'a, c', f'{NS}kshl<{M}>((a), (c))')
    emit('fill', f'_kshiftri_mask{n}', 'a, c', f'{NS}kshr<{M}>((a), (c))')
    emit('fill', f'_cvtmask{n}_u32' if n < 64 else '_cvtmask64_u64', 'a', f'(({C})({M})(a))')
    emit('fill', f'_cvtu32_mask{n}' if n < 64 else '_cvtu64_mask64', 'a', f'(({M})(a))')
    emit('fill', f'_load_mask{n}', 'p', f'(*(const {M}*)(p))')
    emit('fill', f'_store_mask{n}', 'p, a', f'((void)(*({M}*)(p) = ({M})(a)))')
emit('fill', '_kunpackb_mask16', 'a, b', '((__mmask16)((((a) & 0xFF) << 8) | ((b) & 0xFF)))')
emit('fill', '_kunpackw_mask32', 'a, b', '((__mmask32)((((a) & 0xFFFFu) << 16) | ((b) & 0xFFFFu)))')
emit('fill', '_kunpackd_mask64', 'a, b', '((__mmask64)((((a) & 0xFFFFFFFFull) << 32) | ((b) & 0xFFFFFFFFull)))')

text = ('// Generated by cmake/emulate_avx512.py for the emulated AVX-512 build; do not edit.\n'
        '#pragma once\n#ifdef __cplusplus\n' + '\n'.join(out) + '\n#endif  // __cplusplus\n')
old = open(sys.argv[2]).read() if os.path.exists(sys.argv[2]) else None
if old != text:  # an unchanged header keeps the objects up to date
    with open(sys.argv[2], 'w') as f:
        f.write(text)
