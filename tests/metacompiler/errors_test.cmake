# A mistake in the kernel's source fails the metacompiler with the
# system's report and the place: the file's DOS name and line as the
# metacompiler says them, and the source's path and line as the build
# says them. Cases: FILE, LINE, the text put on that line, the report;
# a semicolon, which would split the list, is written <semicolon>.
include("${CMAKE_CURRENT_LIST_DIR}/copy_sources.cmake")

set(cases
  "machine/stack.fth" 10 "DUUP" "DUUP ?"
  "docsource/attributes.fth" 7 "DUUP" "DUUP ?"
  "language/parse.fth" 8 ": BROKEN ( -- ) 1 IF <semicolon>" "<semicolon> unbalanced"
  "machine/cells.fth" 8 "7 EQU LENGTH-BITS" "LENGTH-BITS stands for another value than the metacompiler lays"
  "console/text.fth" 5 "CODE HALF ( n -- n' )  5  1 #, BX SAR,  NXT,  END-CODE"
                       "END-CODE leaves the stack otherwise than it found it"
  "language/prune.fth" 8 ": UNENDED ( -- ) 1" " the file ends inside a colon definition, which no <semicolon> closes")
string(ASCII 59 semicolon)
set(failures "")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(first RANGE 0 ${last} 4)
  math(EXPR at_line "${first} + 1")
  math(EXPR at_text "${first} + 2")
  math(EXPR at_report "${first} + 3")
  list(GET cases ${first} broken)
  list(GET cases ${at_line} line)
  list(GET cases ${at_text} text)
  list(GET cases ${at_report} report)
  string(REPLACE "<semicolon>" "${semicolon}" text "${text}")
  string(REPLACE "<semicolon>" "${semicolon}" report "${report}")

  set(folder "${SCRATCH}/${first}")
  copy_sources("${SOURCE_ROOT}" "${folder}/system")
  insert_line("${folder}/system/${broken}" ${line} "${text}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_ROOT=${folder}/system -DDRIVE=${folder}/drive -DVORNE=${VORNE}
            -DSYSTEM=${SYSTEM} -DKERNEL=${folder}/KERNEL.BIN -DKERNEL_MAP=${folder}/KERNEL.MAP
            -P "${SELF_KERNEL}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE said)
  string(APPEND said "${output}")
  set(where "system/${broken}:${line}: the metacompiler's error above")
  string(FIND "${said}" "METACOMPILE KERNEL.LST ${report}" reported)
  string(FIND "${said}" "${where}" placed)
  if(status EQUAL 0)
    string(APPEND failures "${broken}:${line}: the build went through\n")
  elseif(reported EQUAL -1)
    string(APPEND failures "${broken}:${line}: no report '${report}' in:\n${said}\n")
  elseif(placed EQUAL -1)
    string(APPEND failures "${broken}:${line}: no '${where}' in:\n${said}\n")
  endif()
  if(EXISTS "${folder}/KERNEL.BIN")
    string(APPEND failures "${broken}:${line}: a KERNEL.BIN was left\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
