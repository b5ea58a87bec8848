# The metacompiler in program.bin builds the kernel, and it must equal the
# cross-compiler's, byte for byte, map and all. CASE says from what:
#   build      the system's own source, against the build's kernel.bin
#   rewritten  a copy whose DUP is rewritten to branch in machine code (so
#              that every later address moves), built by both
#   program    the system's own source, and then stage 2 from that kernel,
#              whose program.bin must be the build's
#   again      in one session: a run that fails, the system's own
#              assembler at work after it, PRUNE, which takes the heads of
#              the metacompiler's helpers, then a run from a file that goes
#              on after it, whose kernel must be the build's; saved, that
#              system has lost the metacompiler's names and says so
include("${CMAKE_CURRENT_LIST_DIR}/copy_sources.cmake")

function(run_metacompiler root folder)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_ROOT=${root} -DDRIVE=${folder}/drive -DVORNE=${VORNE}
            -DSYSTEM=${SYSTEM} -DKERNEL=${folder}/KERNEL.BIN -DKERNEL_MAP=${folder}/KERNEL.MAP
            -P "${SELF_KERNEL}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the metacompiler failed:\n${output}${errors}")
  endif()
endfunction()

function(compare folder kernel map)
  execute_process(
    COMMAND "${COMPARE}" "${folder}/KERNEL.BIN" "${folder}/KERNEL.MAP" "${kernel}" "${map}"
    RESULT_VARIABLE status OUTPUT_VARIABLE said)
  message(STATUS "${said}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the metacompiler's kernel differs from the cross-compiler's:\n${said}")
  endif()
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
if(CASE STREQUAL "build")
  run_metacompiler("${SOURCE_ROOT}" "${SCRATCH}")
  compare("${SCRATCH}" "${KERNEL}" "${KERNEL_MAP}")
elseif(CASE STREQUAL "rewritten")
  set(copy "${SCRATCH}/system")
  copy_sources("${SOURCE_ROOT}" "${copy}")
  file(READ "${copy}/machine/stack.fth" text)
  string(REGEX MATCH "\nCODE DUP [^\n]*\n" old "${text}")
  if(old STREQUAL "")
    message(FATAL_ERROR "machine/stack.fth has no line 'CODE DUP ...' to rewrite")
  endif()
  string(REPLACE "${old}" "
CODE DUP ( x -- x x )
   BX BX OR,  0=, IF,  BX PUSH,  NXT,  THEN,
   BX PUSH,  NXT,
END-CODE
" text "${text}")
  file(WRITE "${copy}/machine/stack.fth" "${text}")
  execute_process(
    COMMAND "${META}" --list "${copy}/kernel.list" --output "${SCRATCH}/kernel.bin" --map "${SCRATCH}/kernel.map"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vorne-meta refused the rewritten source:\n${errors}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SCRATCH}/kernel.bin" "${KERNEL}" RESULT_VARIABLE same)
  if(same EQUAL 0)
    message(FATAL_ERROR "the rewritten DUP left the kernel as it was")
  endif()
  run_metacompiler("${copy}" "${SCRATCH}")
  compare("${SCRATCH}" "${SCRATCH}/kernel.bin" "${SCRATCH}/kernel.map")
elseif(CASE STREQUAL "program")
  run_metacompiler("${SOURCE_ROOT}" "${SCRATCH}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_ROOT=${SOURCE_ROOT} "-DSOURCES=${SOURCES}" -DDRIVE=${SCRATCH}/stage2
            -DVORNE=${VORNE} -DKERNEL=${SCRATCH}/KERNEL.BIN -DKERNEL_MAP=${SCRATCH}/KERNEL.MAP -DMAPPER=${MAPPER}
            -DPROGRAM=${SCRATCH}/program.bin -DPROGRAM_MAP=${SCRATCH}/program.map -P "${STAGE2}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "stage 2 from the metacompiler's kernel failed:\n${output}${errors}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SCRATCH}/program.bin" "${SYSTEM}" RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "stage 2 from the metacompiler's kernel saved another program.bin than the build's")
  endif()
elseif(CASE STREQUAL "again")
  run_metacompiler("${SOURCE_ROOT}" "${SCRATCH}")
  set(drive "${SCRATCH}/drive")
  file(REMOVE "${drive}/KERNEL.BIN" "${drive}/KERNEL.MAP")
  file(WRITE "${drive}/BROKEN.LST" "machine/entry.fth\r\nbroken.fth\r\n")
  # Line 12, which would be C in the base the file left.
  string(REPEAT "\r\n" 10 blank_lines)
  file(WRITE "${drive}/BROKEN.FTH" "HEX\r\n${blank_lines}DUUP\r\n")
  file(WRITE "${drive}/MAKE.FTH" "METACOMPILE KERNEL.LST\r\n7 6 * .\r\n")
  file(WRITE "${SCRATCH}/again.keys"
       "INCLUDE METACOMP\\LOAD.FTH\nMETACOMPILE BROKEN.LST\n"
       "CODE TWICE ( n -- 2n )  BX BX ADD,  NXT,  END-CODE  21 TWICE .\n"
       "PRUNE\nINCLUDE MAKE.FTH\nSAVE MC.EXE\nBYE\n")
  execute_process(
    COMMAND "${VORNE}" --batch --image "${SYSTEM}" --root "${drive}"
    INPUT_FILE "${SCRATCH}/again.keys" OUTPUT_VARIABLE output RESULT_VARIABLE status)
  foreach(expected "\nMETACOMPILE BROKEN.LST DUUP \\?\r?\nmetacompiling BROKEN.FTH line 12 \r?\n"
                   "\nCODE TWICE [^\n]* 42 ok\r?\n" "\nINCLUDE MAKE.FTH 42 ok\r?\n")
    if(NOT output MATCHES "${expected}")
      message(FATAL_ERROR "no '${expected}' in what the system said:\n${output}")
    endif()
  endforeach()
  # Saved and started again, the system has lost the metacompiler's names.
  file(WRITE "${SCRATCH}/saved.keys" "METACOMPILE KERNEL.LST\nBYE\n")
  execute_process(
    COMMAND "${VORNE}" --batch --image "${drive}/MC.EXE" --root "${drive}"
    INPUT_FILE "${SCRATCH}/saved.keys" OUTPUT_VARIABLE output)
  if(NOT output MATCHES "\nMETACOMPILE KERNEL.LST METACOMPILE has lost its names")
    message(FATAL_ERROR "the saved system's METACOMPILE did not refuse:\n${output}")
  endif()
  file(RENAME "${drive}/KERNEL.BIN" "${SCRATCH}/KERNEL.BIN")
  file(RENAME "${drive}/KERNEL.MAP" "${SCRATCH}/KERNEL.MAP")
  compare("${SCRATCH}" "${KERNEL}" "${KERNEL_MAP}")
else()
  message(FATAL_ERROR "no case '${CASE}'")
endif()
