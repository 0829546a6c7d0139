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

# Per-path manifests: cmake/paths/<tag>.cmake is the one place that says which
# members a path has. Each line is one of
#
#   qvr_member(<shared source> [AS <unit>] [DEFINE NAME=value ...])
#       a family body written once for many paths (a .inc under src/); the build
#       generates <build>/paths/<tag>/<dir>/<unit>.cpp, which defines
#       QVR_MEMBER(name) as name_<tag> and the given macros, then includes it;
#   qvr_source(<path source>)
#       a source whose code is this path's own; it lives in a directory named
#       by the tag.
#
# Every unit of a path, generated or written, is compiled with the path's flags,
# QVR_PATH_NS (qvr::path_<tag>), QVR_PATH_TAG and QVR_PATH_TAG_<tag>, and
# QVR_PATH_REPRODUCIBLE (1 for cnr only).
function(qvr_member inc)
  cmake_parse_arguments(M "" "AS" "DEFINE" ${ARGN})
  get_filename_component(dir ${inc} DIRECTORY)
  if(M_AS)
    set(unit ${M_AS})
  else()
    get_filename_component(unit ${inc} NAME_WE)
  endif()
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${inc})
    message(FATAL_ERROR "cmake/paths/${QVR_MANIFEST_TAG}.cmake: no src/${inc}")
  endif()
  set(out ${CMAKE_BINARY_DIR}/paths/${QVR_MANIFEST_TAG}/${dir}/${unit}.cpp)
  if(out IN_LIST QVR_MANIFEST_UNITS)
    message(FATAL_ERROR "cmake/paths/${QVR_MANIFEST_TAG}.cmake: unit ${dir}/${unit} twice (use AS)")
  endif()
  set(text "// Generated from cmake/paths/${QVR_MANIFEST_TAG}.cmake: edit the manifest, not this file.\n")
  string(APPEND text "#define QVR_MEMBER_CAT_(name, suffix) name##suffix\n")
  string(APPEND text "#define QVR_MEMBER_CAT(name, suffix) QVR_MEMBER_CAT_(name, suffix)\n")
  string(APPEND text "#define QVR_MEMBER(name) QVR_MEMBER_CAT(name, _${QVR_MANIFEST_TAG})\n")
  foreach(d ${M_DEFINE})
    string(REPLACE "=" " " d "${d}")
    string(APPEND text "#define ${d}\n")
  endforeach()
  string(APPEND text "#include \"${inc}\"\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
  list(APPEND QVR_MANIFEST_UNITS ${out})
  set(QVR_MANIFEST_UNITS ${QVR_MANIFEST_UNITS} PARENT_SCOPE)
  set_property(SOURCE ${out} PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/src/${inc})
endfunction()

function(qvr_source src)
  qvr_path_tag(${src} tag)
  if(NOT tag STREQUAL QVR_MANIFEST_TAG)
    message(FATAL_ERROR "cmake/paths/${QVR_MANIFEST_TAG}.cmake: ${src} is not in a ${QVR_MANIFEST_TAG} directory")
  endif()
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${src})
    message(FATAL_ERROR "cmake/paths/${QVR_MANIFEST_TAG}.cmake: no src/${src}")
  endif()
  list(APPEND QVR_MANIFEST_UNITS ${CMAKE_SOURCE_DIR}/src/${src})
  set(QVR_MANIFEST_UNITS ${QVR_MANIFEST_UNITS} PARENT_SCOPE)
endfunction()

# Returns the path tag of a file under src/ (empty for code compiled once for
# the baseline): the last directory of its path that is named by a tag.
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

function(qvr_path_flags target src tag)
  if(tag)
    set(repro 0)
    if(tag STREQUAL "cnr")
      set(repro 1)
    endif()
    set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${QVR_FLAGS_${tag}})
    set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                 QVR_PATH_NS=qvr::path_${tag} QVR_PATH_TAG=${tag} QVR_PATH_TAG_${tag}=1 QVR_PATH_REPRODUCIBLE=${repro})
  else()
    set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS QVR_PATH_NS=qvr::path_base)
  endif()
endfunction()

# The sources of the library: the code compiled once (every source under src/
# outside a path directory) and the units of every path's manifest. A source in
# a path directory that no manifest names is an error, so that the manifests stay
# the one list of what each path has.
function(qvr_library_sources out_common out_paths)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src
       ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.c)
  set(common "")
  set(in_paths "")
  foreach(f ${all})
    qvr_path_tag(${f} tag)
    if(tag)
      list(APPEND in_paths ${CMAKE_SOURCE_DIR}/src/${f})
    else()
      list(APPEND common ${CMAKE_SOURCE_DIR}/src/${f})
    endif()
  endforeach()
  set(units "")
  foreach(tag ${QVR_PATH_TAGS})
    set(QVR_MANIFEST_TAG ${tag})
    set(QVR_MANIFEST_UNITS "")
    include(${CMAKE_SOURCE_DIR}/cmake/paths/${tag}.cmake)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/paths/${tag}.cmake)
    foreach(u ${QVR_MANIFEST_UNITS})
      list(APPEND units "${tag}|${u}")
      list(REMOVE_ITEM in_paths ${u})
    endforeach()
  endforeach()
  if(in_paths)
    message(FATAL_ERROR "sources in path directories that no cmake/paths/<tag>.cmake names: ${in_paths}")
  endif()
  set(${out_common} ${common} PARENT_SCOPE)
  set(${out_paths} ${units} PARENT_SCOPE)
endfunction()
