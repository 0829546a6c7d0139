# Instruction-set check of one code path's objects: no instruction beyond the
# path's own set. Run as
#   cmake -DOBJDUMP=<objdump> -DOBJECTS=<dir> -DTAG=<ssse3|sse42|avx> -P check_isa.cmake
# where <dir> holds the library's object files (the per-path units under
# paths/<tag>/ and the hand-written ones in directories named by the tag).
# It prints every offending instruction (at most 20) and fails if there is one.
# -DFROM=<other tag> checks that tag's objects against TAG's set instead (the
# self-test: the avx2 objects must fail the avx check).
cmake_policy(SET CMP0054 NEW)
if(NOT OBJDUMP OR NOT OBJECTS OR NOT TAG)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DOBJECTS=<dir> -DTAG=<tag> -P check_isa.cmake")
endif()

# Mnemonics each path may not use.
set(isa_vex "v[a-z0-9]+")
set(isa_sse41 "blendv?p[sd]|pblendvb|pblendw|dpp[sd]|extractps|insertps|mpsadbw|packusdw|pcmpeqq|pextr[bdq]|pinsr[bdq]|phminposuw|pmaxs[bd]|pmaxu[wd]|pmins[bd]|pminu[wd]|pmov[sz]x[a-z]+|pmuldq|pmulld|ptest|round[ps][sd]|movntdqa")
set(isa_sse42 "pcmpgtq|pcmp[ei]str[im]|crc32[a-z]*")
set(isa_avx2 "vfn?m(add|sub)[a-z0-9]+|vpbroadcast[a-z]+|vperm2i128|vperm[qd]|vpermp[sd]|vinserti128|vextracti128|v?p?gather[a-z]+|vpmaskmov[dq]|vps[lr][la]v[dqw]")
if(TAG STREQUAL "ssse3")
  set(forbidden "^(${isa_vex}|${isa_sse41}|${isa_sse42}|popcnt)$")
elseif(TAG STREQUAL "sse42")
  set(forbidden "^(${isa_vex})$")
elseif(TAG STREQUAL "avx")
  set(forbidden "^(${isa_avx2})$")
else()
  message(FATAL_ERROR "no instruction list for path ${TAG}")
endif()

set(dir_tag ${TAG})
if(FROM)
  set(dir_tag ${FROM})
endif()
file(GLOB_RECURSE all_objects ${OBJECTS}/*.o)
set(objects "")
foreach(o ${all_objects})
  if(o MATCHES "/paths/${dir_tag}/" OR o MATCHES "/src/.*/${dir_tag}/[^/]*\\.o$")
    list(APPEND objects ${o})
  endif()
endforeach()
list(LENGTH objects count)
if(count EQUAL 0)
  message(FATAL_ERROR "no objects of path ${TAG} under ${OBJECTS}")
endif()

set(found 0)
foreach(o ${objects})
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${o} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${o}")
  endif()
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line ${lines})
    # "   1f:\tmnemonic operands"
    if(line MATCHES "^ *[0-9a-f]+:\t([a-z0-9]+)")
      set(mnemonic ${CMAKE_MATCH_1})
      set(bad FALSE)
      if(mnemonic MATCHES "${forbidden}")
        set(bad TRUE)
      endif()
      # AVX allows no 256-bit integer operations and no AVX-512 registers.
      if(TAG STREQUAL "avx" AND (line MATCHES "%zmm|%k[0-7]" OR (mnemonic MATCHES "^vp" AND line MATCHES "%ymm"
                                 AND NOT mnemonic MATCHES "^(vptest|vpermilp[sd]|vperm2f128)$")))
        set(bad TRUE)
      endif()
      if(bad)
        math(EXPR found "${found} + 1")
        if(found LESS_EQUAL 20)
          message("${o}: ${line}")
        endif()
      endif()
    endif()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} instructions beyond the ${TAG} path's set")
endif()
message(STATUS "${count} objects of path ${TAG}: nothing beyond its set")
