# mv_checker_works(<var> <compiler> <width>)
#
# Whether a C program built by <compiler> with the address checker in <width> bits
# (-m32, -m64) compiles, links and runs here: a 32-bit build needs the 32-bit C library
# and the checker's 32-bit libraries, which a machine may lack.  The answer is cached in
# <var>.  The project's C compiler is not always the one asked about (the samples are
# also built with clang), so the probe runs the compiler itself rather than try_run.
function(mv_checker_works var compiler width)
  if(DEFINED CACHE{${var}})
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/CheckerProbe/${var})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/probe.c
       "#include <stdlib.h>\nint main(void) { char* volatile p = malloc(4); p[3] = 1; free(p); return 0; }\n")
  execute_process(COMMAND ${compiler} -m${width} -fsanitize=address -fsanitize-recover=address -o probe probe.c
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(works OFF)
  if(built EQUAL 0)
    execute_process(COMMAND ${dir}/probe WORKING_DIRECTORY ${dir} RESULT_VARIABLE ran
                    OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(ran EQUAL 0)
      set(works ON)
    endif()
  endif()
  get_filename_component(name ${compiler} NAME)
  if(works)
    message(STATUS "Address checker with ${name} -m${width}: works")
  else()
    string(STRIP "${log}" log)
    message(STATUS "Address checker with ${name} -m${width}: does not work here, skipped (${log})")
  endif()
  set(${var} ${works} CACHE BOOL "A program built by ${name} -m${width} -fsanitize=address runs")
endfunction()
