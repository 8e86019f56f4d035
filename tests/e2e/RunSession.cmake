# Runs the stand-in IDE once and checks what it shows.  No interpreter beyond CMake is
# needed, so it runs on a fresh machine.
#
#   cmake -DTOBRANE=<program> -DDIR=<folder> [-DSESSION=<file in DIR>] [-DARGS=<a;b>]
#         [-DEXPECTED=<file>] [-DMODE=compare|clean] [-DSTATUS=<n>] [-DOUT=<folder>]
#         [-DUPDATE=1] [-DSRC=<source folder>] [-DMASK=1] [-DLIVE=1]
#         [-DEMULATOR=<program>] [-DWINDOWS=1] -P RunSession.cmake
#
# EMULATOR runs the program (Wine, for the win32 build).  WINDOWS=1: the program is a
# Windows one, whose text lines end in CR LF and whose package is marvoltide.dll; its
# lines are read as LF lines and the loaded package is named as on Linux ("package
# libmarvoltide.so loaded"), so that one transcript serves both.
#
# The program runs in DIR, with SESSION as its script (so messages name the file as the
# session is named) after the ARGS.  A session whose first line is "# e2e: WORDS" runs
# with WORDS as further arguments, and when one of them is "stdin" the session is fed
# to standard input instead of named (otherwise standard input is empty), and a word
# NAME=value is set in tobrane's environment.  Two more words are the runner's own:
#   live  the session debugs real programs: where this machine cannot trace one (tobrane
#         --probe-tracing says why), the run prints "e2e: skipped: <why>" and passes, which
#         CTest counts as a skip; with CI=true it fails instead.  (-DLIVE=1 the same.)
#         The checker's options of the test run (the sanitizer build's, for tobrane) are
#         not passed on: the programs would take them for the user's.
#   mask  what differs from run to run and machine to machine is masked in the
#         transcript before it is compared or written: the program's folder as <bin>, SRC
#         as <src>, every hexadecimal number as 0x#, the numbers of pids and threads as #.
#         (-DMASK=1 the same.)
#
# With STATUS, the run must end with that exit status first of all, so that a transcript
# of a failed run cannot be taken for the expected one by mistake.
# MODE compare (the default): the transcript (standard output, then "--- standard
# error" and what it got, then "--- exit status N" when N is not 0) must equal the
# EXPECTED file, by default the session's name with .expected for .session; a
# difference is printed as a diff, and the transcript is left in OUT.  UPDATE=1 writes
# the transcript as the expected file instead, for a change of output made on purpose.
# MODE clean: the run must end with status 0, nothing on standard error, and the IDE's
# shutdown in its output.
if(NOT MODE)
  set(MODE compare)
endif()
set(args ${ARGS})
set(input /dev/null)
if(SESSION)
  file(STRINGS ${DIR}/${SESSION} first_line LIMIT_COUNT 1)
  set(as_script TRUE)
  if(first_line MATCHES "^# e2e: (.*)$")
    separate_arguments(directives UNIX_COMMAND "${CMAKE_MATCH_1}")
    foreach(word ${directives})
      if(word STREQUAL "stdin")
        set(as_script FALSE)
        set(input ${DIR}/${SESSION})
      elseif(word STREQUAL "live")
        set(LIVE 1)
      elseif(word STREQUAL "mask")
        set(MASK 1)
      elseif(word MATCHES "^[A-Za-z_][A-Za-z0-9_]*=")
        list(APPEND environment ${word})
      else()
        list(APPEND args ${word})
      endif()
    endforeach()
  endif()
  if(as_script)
    list(APPEND args ${SESSION})
  endif()
endif()

if(LIVE)
  execute_process(COMMAND ${EMULATOR} ${TOBRANE} --probe-tracing OUTPUT_VARIABLE refused ERROR_VARIABLE refused
                  RESULT_VARIABLE traceable)
  if(NOT traceable EQUAL 0)
    string(STRIP "${refused}" refused)
    if("$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR "CI=true, so this must not be skipped: ${refused}")
    endif()
    message("e2e: skipped: ${refused}")
    return()
  endif()
endif()

if(LIVE)
  list(PREPEND environment --unset=ASAN_OPTIONS)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${EMULATOR} ${TOBRANE} ${args}
  WORKING_DIRECTORY ${DIR}
  INPUT_FILE ${input}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
if(WINDOWS)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  string(REPLACE "package marvoltide.dll loaded" "package libmarvoltide.so loaded" out "${out}")
endif()

if(DEFINED STATUS AND NOT status EQUAL STATUS)
  message(FATAL_ERROR "tobrane ${args} ended with status ${status}, not ${STATUS}\n"
                      "standard error:\n${err}\nstandard output:\n${out}")
endif()

if(MODE STREQUAL "clean")
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "== the IDE shuts down")
    message(FATAL_ERROR "tobrane ${args} did not run clean (exit status ${status})\n"
                        "standard error:\n${err}\nstandard output:\n${out}")
  endif()
  return()
endif()

set(transcript "${out}")
if(NOT err STREQUAL "")
  string(APPEND transcript "--- standard error\n${err}")
endif()
if(NOT status EQUAL 0)
  string(APPEND transcript "--- exit status ${status}\n")
endif()

if(MASK)
  get_filename_component(bin ${TOBRANE} DIRECTORY)
  string(REPLACE "${bin}" "<bin>" transcript "${transcript}")
  if(SRC)
    string(REPLACE "${SRC}" "<src>" transcript "${transcript}")
  endif()
  string(REGEX REPLACE "0x[0-9a-fA-F]+" "0x#" transcript "${transcript}")
  string(REGEX REPLACE "(pid|thread) [0-9]+" "\\1 #" transcript "${transcript}")
  string(REGEX REPLACE "==[0-9]+==" "==#==" transcript "${transcript}")
endif()

if(NOT EXPECTED)
  string(REGEX REPLACE "\\.session$" ".expected" EXPECTED ${SESSION})
endif()
if(NOT IS_ABSOLUTE ${EXPECTED})
  set(EXPECTED ${DIR}/${EXPECTED})
endif()
if(UPDATE)
  file(WRITE ${EXPECTED} "${transcript}")
  message(STATUS "wrote ${EXPECTED}")
  return()
endif()
if(NOT EXISTS ${EXPECTED})
  message(FATAL_ERROR "no expected transcript ${EXPECTED}; this run showed:\n${transcript}")
endif()
file(READ ${EXPECTED} expected)
if(transcript STREQUAL expected)
  return()
endif()

if(NOT OUT)
  set(OUT ${CMAKE_CURRENT_BINARY_DIR})
endif()
get_filename_component(stem ${EXPECTED} NAME_WE)
set(actual ${OUT}/${stem}.actual)
file(WRITE ${actual} "${transcript}")
find_program(DIFF diff)
if(DIFF)
  execute_process(COMMAND ${DIFF} -u ${EXPECTED} ${actual} OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "tobrane ${args}: the transcript differs from ${EXPECTED}:\n${difference}")
endif()
message(FATAL_ERROR "tobrane ${args}: the transcript differs from ${EXPECTED}.\n"
                    "expected:\n${expected}\nshown (kept in ${actual}):\n${transcript}")
