# Fails when a file includes what its folder may not, naming the file, the include and
# the rule it breaks.  Headers and sources alike; only project includes ("...") count.
#
# Which folder may include which:
#   vcl/          the component library: vcl/ only
#   host/         the package's face of the host, headers only: vcl/ and host/ itself
#   host/sim/     the stand-in host: vcl/, the host's face, host/sim/, the run-time's protocol
#   host/live/    the stand-in host's live back end: vcl/, the host's face, host/sim/,
#                 host/live/, the live core, the run-time's protocol and preload plan
#   tracer/       the live debugging core: tracer/ and the run-time's protocol only
#   runtime/      the checker's run-time inside debugged programs: runtime/ only
#   paint/        pictures of the component library's controls: vcl/ and paint/
#   store/        vcl/, the host's face, store/ (the navigation file also logwindow/); its
#                 block storage, file-name index and poisoning are its own, included from
#                 store/ alone
#   logwindow/    vcl/, the host's face, store/, logwindow/
#   capture/      vcl/, the host's face, store/, logwindow/, capture/
#   options/      vcl/, the host's face, options/
#   integration/  vcl/, the host's face and every package folder
#   ide/          vcl/, host/ with host/sim/ and host/live/, tracer/, paint/, ide/; never the
#                 package, which it loads at run time
set(face "host/[^/]+[.]h")
set(package "store|logwindow|capture|options|integration")
set(rule_dirs "")
set(rule_allowed "")
set(rule_texts "")
# rule(FOLDER ALLOWED TEXT): FOLDER's files may include what matches ALLOWED.
macro(rule dir allowed text)
  list(APPEND rule_dirs "${dir}")
  list(APPEND rule_allowed "${allowed}")
  list(APPEND rule_texts "${text}")
endmacro()
rule(vcl "^vcl/" "the component library includes only itself")
rule(host "^(vcl/|${face}$)" "the host's face includes only the component library and the face")
rule(host/sim "^(vcl/|${face}$|host/sim/|runtime/mv_event[.]h$)"
     "the stand-in host includes the component library, the host and the run-time's protocol; never its live back end")
rule(host/live "^(vcl/|${face}$|host/sim/|host/live/|tracer/|runtime/(mv_event|Preload)[.]h$)"
     "the live back end sits on the stand-in host and the live core")
rule(tracer "^(tracer/|runtime/mv_event[.]h$)" "the live core includes only itself and the run-time's protocol")
rule(runtime "^runtime/" "the run-time includes only itself")
rule(paint "^(vcl/|paint/)" "the pictures know only the component library")
rule(store "^(vcl/|${face}$|store/)" "the store knows the host's face and itself")
rule(logwindow "^(vcl/|${face}$|store/|logwindow/)"
     "the log window knows the host's face, the store and itself")
rule(capture "^(vcl/|${face}$|store/|logwindow/|capture/)"
     "capture knows the host's face, the store, the log window and itself")
rule(options "^(vcl/|${face}$|options/)" "the options page knows only the host's face")
rule(integration "^(vcl/|${face}$|(${package})/)"
     "the package knows the host only by its face, never its driving side")
rule(ide "^(vcl/|host/|tracer/|paint/|ide/)" "the IDE program loads the package at run time and never includes it")
# A file that may include more than its folder: the file, what more, why.
set(exception_file "store/MvlineNavigation.cpp")
set(exception_allowed "^logwindow/")
# Headers private to their folder's units: what, the folder that alone may include them.
set(private_headers "^store/Mv(slotblocks|fileindex|poison)[.]h$")
set(private_owner "^store/")
set(private_text "the store's block storage, file-name index and poisoning are its own, behind store/Mvline.h")

set(failures "")

function(check_file file allowed rule)
  set(extra "")
  if(file STREQUAL exception_file)
    set(extra "${exception_allowed}")
  endif()
  file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    # A header beside the file, named without its folder (the run-time's own files).
    if(NOT header MATCHES "/")
      get_filename_component(dir ${file} DIRECTORY)
      set(header "${dir}/${header}")
    endif()
    if(header MATCHES "${private_headers}" AND NOT file MATCHES "${private_owner}")
      set(failures "${failures}\n  ${file} includes ${header}: ${private_text}" PARENT_SCOPE)
      continue()
    endif()
    if(header MATCHES "${allowed}")
      continue()
    endif()
    if(extra AND header MATCHES "${extra}")
      continue()
    endif()
    set(failures "${failures}\n  ${file} includes ${header}: ${rule}" PARENT_SCOPE)
  endforeach()
endfunction()

list(LENGTH rule_dirs count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET rule_dirs ${i} dir)
  list(GET rule_allowed ${i} allowed)
  list(GET rule_texts ${i} rule)
  if(NOT IS_DIRECTORY ${SRC}/${dir})
    continue()
  endif()
  if(dir STREQUAL "host")
    # The face is the folder's own files; host/sim/ has its own rule.
    file(GLOB files RELATIVE ${SRC} ${SRC}/host/*)
    foreach(f ${files})
      if(IS_DIRECTORY ${SRC}/${f})
        continue()
      endif()
      if(NOT f MATCHES "\\.h$" AND NOT f MATCHES "CMakeLists\\.txt$")
        set(failures "${failures}\n  ${f}: the host's face is headers only; what serves it lives in host/sim/")
      endif()
    endforeach()
    file(GLOB files RELATIVE ${SRC} ${SRC}/host/*.h)
  else()
    file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/${dir}/*.h ${SRC}/${dir}/*.cpp ${SRC}/${dir}/*.c)
  endif()
  foreach(f ${files})
    check_file(${f} "${allowed}" "${rule}")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layering broken:${failures}")
endif()
