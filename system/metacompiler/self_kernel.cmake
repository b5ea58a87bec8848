# The kernel built by the system itself, run with cmake -P: lays drive C:
# with DOS copies of the kernel's list and files, the assembler's source and
# the metacompiler's, runs the system (SYSTEM, a program.bin) under vorne in
# batch mode to load the metacompiler and build KERNEL.BIN and KERNEL.MAP,
# and copies them to KERNEL and KERNEL_MAP. An error of the metacompiler's
# fails the build with its report and the source file and line.
#
# Variables: SOURCE_ROOT (the system/ folder or a copy of it), DRIVE, VORNE,
# SYSTEM, KERNEL, KERNEL_MAP.

include("${SOURCE_ROOT}/drive.cmake")

file(REMOVE "${KERNEL}" "${KERNEL_MAP}")
file(REMOVE_RECURSE "${DRIVE}")
file(MAKE_DIRECTORY "${DRIVE}")

# The kernel's files under the names DOS cuts them to, as the metacompiler
# asks for them; the assembler's and the metacompiler's are 8.3 names.
file(STRINGS "${SOURCE_ROOT}/kernel.list" lines)
foreach(line ${lines})
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    dos_copy_source("${SOURCE_ROOT}" "${line}" "${DRIVE}" CUT)
  endif()
endforeach()
foreach(folder assembler metacompiler)
  file(GLOB folder_sources RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/${folder}/*.fth")
  foreach(source ${folder_sources})
    dos_copy_source("${SOURCE_ROOT}" "${source}" "${DRIVE}")
  endforeach()
endforeach()
dos_copy("${SOURCE_ROOT}/kernel.list" "${DRIVE}/KERNEL.LST")

set(keys "${DRIVE}/../self-kernel.keys")
file(WRITE "${keys}" "INCLUDE METACOMP\\LOAD.FTH\nMETACOMPILE KERNEL.LST\nBYE\n")
execute_process(
  COMMAND "${VORNE}" --batch --image "${SYSTEM}" --root "${DRIVE}"
  INPUT_FILE "${keys}"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(WRITE "${DRIVE}/../self-kernel.log" "${output}${errors}")

if(NOT status EQUAL 0 OR NOT EXISTS "${DRIVE}/KERNEL.BIN" OR NOT EXISTS "${DRIVE}/KERNEL.MAP"
   OR NOT output MATCHES "\nINCLUDE METACOMP.LOAD.FTH ok\r?\n"
   OR NOT output MATCHES "\nMETACOMPILE KERNEL.LST ok\r?\n")
  set(where "")
  if(output MATCHES "metacompiling ([A-Za-z0-9_.\\\\-]+) line ([0-9]+)")
    string(REPLACE "\\" "/" key "${CMAKE_MATCH_1}")
    set(where "system/${source_of_${key}}:${CMAKE_MATCH_2}: the metacompiler's error above")
  endif()
  fail_as_the_system_said("${output}" "${errors}" "${where}"
    "the metacompiler did not build the kernel (vorne ended with ${status}), as the system said above")
endif()
configure_file("${DRIVE}/KERNEL.BIN" "${KERNEL}" COPYONLY)
configure_file("${DRIVE}/KERNEL.MAP" "${KERNEL_MAP}" COPYONLY)
