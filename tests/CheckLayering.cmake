# Fails when a layer includes what lies above it, or when the package reaches the host's
# driving face:
#   vcl/      only the standard library and vcl/
#   host/     vcl/ and host/ (host/sim/ is the driving face; the package face must not
#             include it)
#   package   vcl/, host/ (not host/sim/), and the package's own folders
#   ide/      vcl/ and host/ only: it loads the package at run time
#   live/     live/ and the run-time's trap protocol (runtime/mv_event.h) only: the
#             debugging core knows nothing of the host, the package or the IDE
set(package_dirs capture store logwindow integration options)
set(failures "")

function(check_dir dir allowed_regex)
  file(GLOB_RECURSE files ${SRC}/${dir}/*.h ${SRC}/${dir}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} includes REGEX "^#include \"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "${allowed_regex}")
        file(RELATIVE_PATH rel ${SRC} ${f})
        set(failures "${failures}\n  ${rel} includes ${header}" PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
endfunction()

check_dir(vcl "^vcl/")
# The host's package face (host/*.h) may not include its driving face.
file(GLOB face ${SRC}/host/*.h)
foreach(f ${face})
  file(STRINGS ${f} includes REGEX "^#include \"host/sim/")
  if(includes)
    file(RELATIVE_PATH rel ${SRC} ${f})
    set(failures "${failures}\n  ${rel} (package face) includes the driving face")
  endif()
endforeach()
check_dir(host "^(vcl|host)/")
foreach(d ${package_dirs})
  check_dir(${d} "^(vcl/|host/[^/]+$|capture/|store/|logwindow/|integration/|options/)")
endforeach()
if(EXISTS ${SRC}/ide)
  check_dir(ide "^(vcl/|host/|ide/)")
endif()

check_dir(live "^(live/|runtime/mv_event\\.h$)")

if(failures)
  message(FATAL_ERROR "Layering broken:${failures}")
endif()
