# Configures the project (cmake -P, with SOURCE and SCRATCH) in a scratch
# tree with GoogleTest hidden from find_package: the configure must fail,
# and say why.
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${SCRATCH}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${SCRATCH}")
if(status EQUAL 0)
  message(FATAL_ERROR "the configure step passed without GoogleTest:\n${output}")
endif()
if(NOT errors MATCHES "GoogleTest not found")
  message(FATAL_ERROR "the configure step failed without naming GoogleTest:\n${errors}")
endif()
