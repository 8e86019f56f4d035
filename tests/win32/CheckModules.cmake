# The win32 build's modules, read from their import and export tables.
#
#   cmake -DOBJDUMP=<objdump> -DPACKAGE=<marvoltide.dll> "-DEXPORTS=<name;...>"
#         "-DSHARING=<module;...>" "-DOWN=<module;...>" -P CheckModules.cmake
#
# - The package exports exactly EXPORTS, the names the host looks it up by.
# - Each module of SHARING takes the C++ run-time from vclhost.dll: it registers its
#   frames with vclhost's unwinder, so that an exception finds its handler in whichever
#   module it was thrown.  A module that kept its own unwinder would terminate the
#   program on the first exception that crosses into it.
# - Each module of OWN (the sweep) has a run-time of its own and imports nothing of
#   vclhost.dll.
# - No module needs a compiler's DLL beside it.
set(failures "")

function(read_table module var)
  execute_process(COMMAND ${OBJDUMP} -p ${module} OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${module}")
  endif()
  set(${var} "${table}" PARENT_SCOPE)
endfunction()

# What the module imports from dll, one name a line.
function(imports_from table dll var)
  string(FIND "${table}" "DLL Name: ${dll}" at)
  if(at EQUAL -1)
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${table}" ${at} -1 rest)
  string(LENGTH "DLL Name: ${dll}" skip)
  string(SUBSTRING "${rest}" ${skip} -1 rest)
  string(FIND "${rest}" "DLL Name:" next)
  if(NOT next EQUAL -1)
    string(SUBSTRING "${rest}" 0 ${next} rest)
  endif()
  set(${var} "${rest}" PARENT_SCOPE)
endfunction()

function(check_no_compiler_dll module table)
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${table}")
  foreach(dll ${dlls})
    if(dll MATCHES "libstdc|libgcc|libwinpthread")
      set(failures "${failures}\n  ${module} needs a compiler's DLL beside it: ${dll}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

read_table(${PACKAGE} table)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" listing "${table}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" names "${listing}")
set(exported "")
foreach(entry ${names})
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT exported STREQUAL expected)
  string(APPEND failures "\n  ${PACKAGE} exports [${exported}], not [${expected}]")
endif()

foreach(module ${SHARING})
  read_table(${module} table)
  check_no_compiler_dll(${module} "${table}")
  imports_from("${table}" vclhost.dll from_vclhost)
  if(NOT from_vclhost MATCHES "[ \t]__register_frame_info\n")
    string(APPEND failures "\n  ${module} does not register its frames with vclhost.dll's unwinder")
  endif()
endforeach()

foreach(module ${OWN})
  read_table(${module} table)
  check_no_compiler_dll(${module} "${table}")
  if(table MATCHES "DLL Name: vclhost.dll")
    string(APPEND failures "\n  ${module} has a run-time of its own, yet imports vclhost.dll")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "The win32 modules are not as they must be:${failures}")
endif()
