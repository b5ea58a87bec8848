# Drive C: of the build's runs of the system: the DOS names and copies of
# the sources it loads, and the report of a run that failed.
#
# dos_name(RELATIVE RESULT [CUT]): a DOS name for the path RELATIVE: the
# file's at most 8 characters, with an extension of at most 3, in the
# characters DOS takes without quarrel; a folder's name is cut to its first
# 8 characters, as DOS itself cuts a longer name (assembler/ is ASSEMBLE\).
# With CUT a file's name and extension are cut the same way (attributes.fth
# is ATTRIBUT.FTH), as DOS cuts the name a program asks for. Upper case,
# with DOS's backslashes.
function(dos_name relative result)
  set(cut_files ${ARGN})
  string(REPLACE "/" ";" parts "${relative}")
  list(LENGTH parts count)
  math(EXPR last "${count} - 1")
  set(dos "")
  set(index 0)
  foreach(part ${parts})
    set(base "")
    set(extension "")
    if(part MATCHES "^([A-Za-z0-9_-]+)(\\.([A-Za-z0-9_-]+))?$")
      set(base "${CMAKE_MATCH_1}")
      set(extension "${CMAKE_MATCH_3}")
    endif()
    string(LENGTH "${base}" base_length)
    string(LENGTH "${extension}" extension_length)
    if(index LESS last AND base_length GREATER 8 AND extension_length EQUAL 0)
      string(SUBSTRING "${base}" 0 8 base)
      set(part "${base}")
      set(base_length 8)
    elseif(index EQUAL last AND cut_files STREQUAL "CUT" AND base_length GREATER 0)
      if(base_length GREATER 8)
        string(SUBSTRING "${base}" 0 8 base)
        set(base_length 8)
      endif()
      if(extension_length GREATER 3)
        string(SUBSTRING "${extension}" 0 3 extension)
        set(extension_length 3)
      endif()
      set(part "${base}")
      if(extension_length GREATER 0)
        set(part "${base}.${extension}")
      endif()
    endif()
    if(base_length EQUAL 0 OR base_length GREATER 8 OR extension_length GREATER 3)
      message(FATAL_ERROR "system/${relative}: '${part}' is no DOS name (8.3); the system cannot load it")
    endif()
    if(index GREATER 0)
      string(APPEND dos "\\")
    endif()
    string(APPEND dos "${part}")
    math(EXPR index "${index} + 1")
  endforeach()
  string(TOUPPER "${dos}" dos)
  set(${result} "${dos}" PARENT_SCOPE)
endfunction()

# dos_copy(SOURCE DESTINATION): the text file with DOS's CR LF line ends.
function(dos_copy source destination)
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  get_filename_component(folder "${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${destination}" "${text}")
endfunction()

# dos_copy_source(ROOT RELATIVE DRIVE [CUT]): the source RELATIVE, a path
# below ROOT, copied into DRIVE under its DOS name (dos_name, CUT passed
# on); two sources with one DOS name fail the build. The caller's
# source_of_<DOS name, with slashes> is set to RELATIVE, so that a report
# naming the DOS file can name the source.
function(dos_copy_source root relative drive)
  dos_name("${relative}" dos ${ARGN})
  get_property(taken GLOBAL PROPERTY VORNE_DOS_NAMES)
  list(FIND taken "${dos}" found)
  if(found GREATER -1)
    message(FATAL_ERROR "system/${relative}: its DOS name ${dos} is another source's too")
  endif()
  set_property(GLOBAL APPEND PROPERTY VORNE_DOS_NAMES "${dos}")
  string(REPLACE "\\" "/" dos_path "${dos}")
  set(source_of_${dos_path} "${relative}" PARENT_SCOPE)
  dos_copy("${root}/${relative}" "${drive}/${dos_path}")
endfunction()

# fail_as_the_system_said(OUTPUT ERRORS WHERE WHY): the build fails with what
# the system said after its sign-on and unit table, the place WHERE (may be
# empty) and WHY.
function(fail_as_the_system_said output errors where why)
  string(FIND "${output}" "\nhi\n" after_hi)
  if(after_hi GREATER -1)
    string(SUBSTRING "${output}" ${after_hi} -1 output)
  endif()
  message(NOTICE "${output}${errors}${where}")
  message(FATAL_ERROR "${why}")
endfunction()
