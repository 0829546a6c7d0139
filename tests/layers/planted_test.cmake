# The layer check on a small tree with one upward and one downward include: it
# must fail, name the upward one and leave the downward one alone.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${PLANTED} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with an upward include:\n${all}")
endif()
if(NOT all MATCHES "service/upward.h: includes dispatch/cpu_type.h")
  message(FATAL_ERROR "the check did not name the upward include:\n${all}")
endif()
if(all MATCHES "downward.h")
  message(FATAL_ERROR "the check flagged a downward include:\n${all}")
endif()
