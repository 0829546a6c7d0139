# Per-path compile flags. A source file gets wider instructions only from the
# code-path tag of a directory it lives in; every file of a path directory also
# gets QVR_PATH_NS, the namespace that keeps its inline helpers and template
# instances apart from those of the other paths.
set(QVR_PATH_TAGS sse2 ssse3 sse42 avx avx2 avx512m avx512 cnr)
set(QVR_FLAGS_sse2 "")
set(QVR_FLAGS_cnr "")
set(QVR_FLAGS_ssse3 "-mssse3")
set(QVR_FLAGS_sse42 "-msse4.2;-mpopcnt")
set(QVR_FLAGS_avx "-mavx")
set(QVR_FLAGS_avx2 "-mavx2;-mfma;-mbmi;-mbmi2;-mlzcnt;-mf16c")
set(QVR_FLAGS_avx512m "-mavx512f;-mavx512cd;-mfma")
set(QVR_FLAGS_avx512 "-mavx512f;-mavx512cd;-mavx512bw;-mavx512dq;-mavx512vl;-mfma")

# Emulated AVX-512 (QVR_EMULATE_AVX512, for tests on processors without it): the
# avx512 and avx512m sources are compiled with the AVX2 flags, so that their
# 128- and 256-bit intrinsics stay native, and get their AVX-512 intrinsics and
# types from SIMDe through emulate_avx512.h and the aliases generated from the
# compiler's own AVX-512 headers; both are forced into every such source.
if(QVR_EMULATE_AVX512)
  find_path(QVR_SIMDE_INCLUDE_DIR simde/x86/avx512.h)
  if(NOT QVR_SIMDE_INCLUDE_DIR)
    message(FATAL_ERROR "QVR_EMULATE_AVX512 needs SIMDe (Debian package libsimde-dev)")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE qvr_compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(qvr_emu_aliases ${CMAKE_BINARY_DIR}/emulate_avx512_aliases.h)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/emulate_avx512.py
                          ${qvr_compiler_include} ${qvr_emu_aliases}
                  RESULT_VARIABLE qvr_emu_rc)
  if(NOT qvr_emu_rc EQUAL 0)
    message(FATAL_ERROR "emulate_avx512.py failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/emulate_avx512.py)
  set(qvr_emu_flags -Wno-psabi "-include${CMAKE_CURRENT_LIST_DIR}/emulate_avx512.h" "-include${qvr_emu_aliases}")
  if(NOT QVR_SIMDE_INCLUDE_DIR IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    list(PREPEND qvr_emu_flags "-isystem${QVR_SIMDE_INCLUDE_DIR}")
  endif()
  set(QVR_FLAGS_avx512m ${QVR_FLAGS_avx2} ${qvr_emu_flags})
  set(QVR_FLAGS_avx512 ${QVR_FLAGS_avx2} ${qvr_emu_flags} -DQVR_EMULATE_AVX512_VL_BW_DQ)
  message(STATUS "avx512 and avx512m members: AVX-512 emulated with SIMDe")
endif()

# Returns the path tag of a file (empty for code compiled once for the baseline).
function(qvr_path_tag file out)
  get_filename_component(dir ${file} DIRECTORY)
  string(REPLACE "/" ";" parts "${dir}")
  set(tag "")
  foreach(p ${parts})
    list(FIND QVR_PATH_TAGS "${p}" idx)
    if(NOT idx EQUAL -1)
      set(tag "${p}")
    endif()
  endforeach()
  set(${out} "${tag}" PARENT_SCOPE)
endfunction()

function(qvr_apply_path_flags target sources)
  foreach(src ${sources})
    qvr_path_tag(${src} tag)
    if(tag)
      set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${QVR_FLAGS_${tag}})
      set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS QVR_PATH_NS=qvr::path_${tag} QVR_PATH_TAG=${tag})
    else()
      set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS QVR_PATH_NS=qvr::path_base)
    endif()
  endforeach()
endfunction()
