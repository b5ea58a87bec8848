# Stage 2 of the build, run with cmake -P (system/CMakeLists.txt gives the
# variables). Lays drive C: with DOS copies of the sources, runs the kernel
# under vorne in batch mode to load them and save the system, and maps the
# result. A load error fails the build with the system's own report and
# the file and line it happened in.

include("${CMAKE_CURRENT_LIST_DIR}/drive.cmake")

# A build that fails leaves no program.bin of an earlier one behind.
file(REMOVE "${PROGRAM}" "${PROGRAM_MAP}")
file(REMOVE_RECURSE "${DRIVE}")
file(MAKE_DIRECTORY "${DRIVE}")
foreach(relative ${SOURCES})
  dos_copy_source("${SOURCE_ROOT}" "${relative}" "${DRIVE}")
endforeach()

# Typed at the keyboard: the load, then the save as a user would type it.
set(keys "${DRIVE}/../stage2.keys")
file(WRITE "${keys}" "INCLUDE BUILD.FTH\nSAVE PROGRAM.BIN\nBYE\n")
execute_process(
  COMMAND "${VORNE}" --batch --image "${KERNEL}" --root "${DRIVE}"
  INPUT_FILE "${keys}"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(WRITE "${DRIVE}/../stage2.log" "${output}${errors}")

set(saved "${DRIVE}/PROGRAM.BIN")
# Each typed line must be answered with "ok": any error, even one the
# build's own report did not catch, fails the build. The warnings of the
# words that are meant to shadow older ones (the checks' : ; [ ] CODE
# END-CODE) may come before it.
if(NOT status EQUAL 0 OR NOT EXISTS "${saved}"
   OR NOT output MATCHES "\nINCLUDE BUILD.FTH( [^ \r\n]+ not unique)* ok\r?\n"
   OR NOT output MATCHES "\nSAVE PROGRAM.BIN ok\r?\n")
  set(where "")
  if(output MATCHES "load error in ([A-Za-z0-9_.\\\\-]+) line ([0-9]+)")
    string(REPLACE "\\" "/" key "${CMAKE_MATCH_1}")
    set(file "${source_of_${key}}")
    if(file STREQUAL "")
      string(TOLOWER "${CMAKE_MATCH_1}" file)
      string(REPLACE "\\" "/" file "${file}")
    endif()
    set(where "system/${file}:${CMAKE_MATCH_2}: the load error above")
  endif()
  fail_as_the_system_said("${output}" "${errors}" "${where}"
    "stage 2 failed (vorne ended with ${status}), as the system said above")
endif()

configure_file("${saved}" "${PROGRAM}" COPYONLY)
execute_process(
  COMMAND "${MAPPER}" --image "${PROGRAM}" --kernel-map "${KERNEL_MAP}" --output "${PROGRAM_MAP}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${PROGRAM}")
  message(FATAL_ERROR "vorne-map could not map ${PROGRAM}")
endif()
