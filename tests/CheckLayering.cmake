# Fails when a layer includes what lies above it, or when the package reaches the host's
# driving face:
#   vcl/      only the standard library and vcl/
#   host/     vcl/ and host/ (host/sim/ is the driving face; the package face must not
#             include it)
#   package   vcl/, host/ (not host/sim/), and the package's own folders
#   paint/    vcl/ and paint/: pictures of the component library's controls
#   ide/      vcl/, host/ and paint/ only: it loads the package at run time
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
check_dir(paint "^(vcl/|paint/)")
if(EXISTS ${SRC}/ide)
  check_dir(ide "^(vcl/|host/|ide/|paint/)")
endif()

if(failures)
  message(FATAL_ERROR "Layering broken:${failures}")
endif()
