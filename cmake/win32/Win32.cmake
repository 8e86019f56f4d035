# What the win32 build (cmake/win32/Toolchain.cmake) adds: one C++ run-time for all its
# modules, GoogleTest built by the same compiler, and Wine to run what it builds.
#
# The run-time.  The programs and DLLs are linked statically (the toolchain's -static),
# so that no compiler DLL has to sit beside them.  But each module would then hold its own
# copy of the C++ library and of the unwinder, and an exception thrown in one module
# (the host raising in vclhost.dll) and caught in another (the package) finds no
# handler: each unwinder knows only its own module's frames, and the program terminates.
# So vclhost.dll, which every other module links, carries the run-time whole and exports
# it, as the real host's run-time library serves its packages: the others take the C++
# library and the unwinder from it, and register their frames with that one unwinder
# (-u below, as the frame registration is otherwise a weak reference that an import
# library does not satisfy).
#   mv_win32_runtime_carrier(<target>)  makes <target> the module that carries it.
# The linker would still take what it finds first in the static C++ library rather than
# import it (a class's virtual table, say), so the other modules find an empty one first.
# A module with a run-time of its own (the target property MV_OWN_RUNTIME) links the real
# one, as the carrier does.
set(MV_WIN32_FRAME_REGISTRATION -Wl,-u,___register_frame_info -Wl,-u,___deregister_frame_info)
set(MV_WIN32_NO_RUNTIME ${CMAKE_BINARY_DIR}/runtime-in-vclhost)
foreach(lib stdc++ gcc_eh)
  file(WRITE ${MV_WIN32_NO_RUNTIME}/lib${lib}.a "!<arch>\n")
endforeach()
add_link_options(-static ${MV_WIN32_FRAME_REGISTRATION}
                 $<$<NOT:$<BOOL:$<TARGET_PROPERTY:MV_OWN_RUNTIME>>>:-L${MV_WIN32_NO_RUNTIME}>)

function(mv_win32_runtime_carrier target)
  set_target_properties(${target} PROPERTIES MV_OWN_RUNTIME ON)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/win32/WinpthreadImports.c)
  set(archives "")
  foreach(lib stdc++ gcc_eh)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${lib}.a
                    OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND archives ${archive})
  endforeach()
  # Every symbol of the C++ library and the unwinder is exported; the C run-time's start-up
  # code and the import libraries stay each module's own.
  target_link_options(${target} PRIVATE
    -Wl,--whole-archive ${archives} -Wl,--no-whole-archive -lwinpthread
    -Wl,--export-all-symbols -Wl,--no-default-excludes
    -Wl,--exclude-libs,libmingw32.a:libmingwex.a:libmoldname.a:libmsvcrt.a:libkernel32.a:libgcc.a:libwinpthread.a
    -Wl,--exclude-symbols,atexit:_CRT_INIT@12:DllMainCRTStartup@12:DllMain@12:DllEntryPoint@12)
endfunction()

# vclhost.dll and marvoltide.dll, named as Windows names its DLLs, without "lib".
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# mv_win32_exports(<target> <name>...): the DLL's export table holds exactly these names,
# as the host looks them up.  The names with a leading underscore are the package's
# variables, which carry that name by an asm label; on 32-bit Windows a label is taken as
# already decorated, so its C name, the one a .def file speaks of, lacks the underscore
# (and the linker would export that, undecorated, by default).
function(mv_win32_exports target)
  set(lines "EXPORTS\n")
  foreach(name ${ARGN})
    if(name MATCHES "^_(.+)$")
      string(APPEND lines "  ${name} = ${CMAKE_MATCH_1} DATA\n")
    else()
      string(APPEND lines "  ${name}\n")
    endif()
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
  target_sources(${target} PRIVATE ${file})
endfunction()

# GoogleTest from the sources Debian's libgtest-dev ships, built before the project's
# warning flags apply.  Its programs take the run-time from vclhost.dll like all others,
# unless a program has one of its own (the target property MV_OWN_RUNTIME).
set(MV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (libgtest-dev)")
if(MV_BUILD_TESTS)
  if(NOT EXISTS ${MV_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "the win32 tests build GoogleTest from ${MV_GOOGLETEST_SOURCE}: "
                        "install libgtest-dev and libgmock-dev (./build.sh deps win32 does)")
  endif()
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()

# Wine runs the programs: CTest, test discovery and the session runner all go through
# this script, with the build's own Wine prefix.
find_program(MV_WINE wine)
if(NOT MV_WINE)
  message(FATAL_ERROR "the win32 build runs its programs under Wine: install wine and wine32 "
                      "(./build.sh deps win32 does)")
endif()
set(MV_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/win32/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
