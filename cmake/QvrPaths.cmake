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
