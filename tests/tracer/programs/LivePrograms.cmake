# The small C programs the live core's tests debug, built with -g as PIE by every
# compiler at hand, 64-bit and, where a trial build shows that it works, 32-bit.  They are
# built with the compilers directly (the project's language is C++ only, and one CMake
# build has one C compiler), into live-programs/<variant>/ under the build folder.
#
# Sets, in the caller's scope:
#   MV_LIVE_PROGRAM_DIR   where the variants' folders are
#   MV_LIVE_VARIANTS      the variants built, e.g. gcc64;gcc32;clang64;clang32
#   MV_LIVE_ASAN_VARIANTS the variants that also have asan_overflow
# and the target live_programs, which builds them all.

set(live_programs_src ${CMAKE_CURRENT_LIST_DIR})
set(MV_LIVE_PROGRAM_DIR ${CMAKE_BINARY_DIR}/live-programs)
set(live_programs trapper threads exiter sleeper signaller loader spawner)

find_program(MV_LIVE_GCC NAMES gcc)
find_program(MV_LIVE_CLANG NAMES clang-14)

# Whether compiler builds a threaded program with flags.
function(live_trial_build result compiler flags)
  set(dir ${CMAKE_BINARY_DIR}/live-programs-trial)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/trial.c "#include <pthread.h>\nint main(void) { return pthread_self() == 0; }\n")
  string(MAKE_C_IDENTIFIER "${compiler}${flags}" stem)
  execute_process(COMMAND ${compiler} ${flags} -pthread -o ${dir}/${stem} ${dir}/trial.c
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(MV_LIVE_VARIANTS)
set(MV_LIVE_ASAN_VARIANTS)
set(live_program_outputs)
foreach(compiler_name gcc clang)
  if(compiler_name STREQUAL "gcc")
    set(compiler ${MV_LIVE_GCC})
  else()
    set(compiler ${MV_LIVE_CLANG})
  endif()
  if(NOT compiler)
    message(STATUS "live tests: no ${compiler_name}; its programs are not built")
    continue()
  endif()
  foreach(bits 64 32)
    set(variant ${compiler_name}${bits})
    set(width_flags)
    if(bits EQUAL 32)
      set(width_flags -m32)
    endif()
    live_trial_build(works ${compiler} "${width_flags}")
    if(NOT works)
      message(STATUS "live tests: ${compiler_name} ${width_flags} cannot build a program; no ${variant}")
      continue()
    endif()
    list(APPEND MV_LIVE_VARIANTS ${variant})
    set(out_dir ${MV_LIVE_PROGRAM_DIR}/${variant})
    file(MAKE_DIRECTORY ${out_dir})
    set(flags -g -O0 -fPIE -pie -pthread -Wall -Werror -I${PROJECT_SOURCE_DIR} ${width_flags})
    foreach(program ${live_programs})
      add_custom_command(
        OUTPUT ${out_dir}/${program}
        COMMAND ${compiler} ${flags} -o ${out_dir}/${program} ${live_programs_src}/${program}.c
        DEPENDS ${live_programs_src}/${program}.c ${live_programs_src}/mvtrap.h
                ${PROJECT_SOURCE_DIR}/runtime/mv_event.h
        COMMENT "Building the live test program ${variant}/${program}"
        VERBATIM)
      list(APPEND live_program_outputs ${out_dir}/${program})
    endforeach()
    add_custom_command(
      OUTPUT ${out_dir}/libmvpreload.so
      COMMAND ${compiler} -g -fPIC -shared ${width_flags} -o ${out_dir}/libmvpreload.so
              ${live_programs_src}/preload.c
      DEPENDS ${live_programs_src}/preload.c
      COMMENT "Building the live test library ${variant}/libmvpreload.so"
      VERBATIM)
    list(APPEND live_program_outputs ${out_dir}/libmvpreload.so)
    set(asan_flags -fsanitize=address -fsanitize-recover=address)
    live_trial_build(asan_works ${compiler} "${width_flags};${asan_flags}")
    if(asan_works)
      list(APPEND MV_LIVE_ASAN_VARIANTS ${variant})
      add_custom_command(
        OUTPUT ${out_dir}/asan_overflow
        COMMAND ${compiler} ${flags} ${asan_flags} -o ${out_dir}/asan_overflow
                ${live_programs_src}/asan_overflow.c
        DEPENDS ${live_programs_src}/asan_overflow.c
        COMMENT "Building the live test program ${variant}/asan_overflow"
        VERBATIM)
      list(APPEND live_program_outputs ${out_dir}/asan_overflow)
    endif()
  endforeach()
endforeach()
add_custom_target(live_programs DEPENDS ${live_program_outputs})
message(STATUS "live tests: program variants ${MV_LIVE_VARIANTS}; with AddressSanitizer ${MV_LIVE_ASAN_VARIANTS}")
