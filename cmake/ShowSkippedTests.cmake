# cmake -DLOG=<build>/Testing/Temporary/LastTest.log -P ShowSkippedTests.cmake
#
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): ctest marks a test
# that skipped itself only as "Skipped", so this prints each such test of
# the last run with the reason it gave. For a GoogleTest case that is the
# GTEST_SKIP() message; for another test, its output. Prints nothing when
# nothing was skipped, and never fails the run.
# While ctest runs, including its post-test commands, the log of the run is
# still LastTest.log.tmp; LastTest.log is the run before.
if(EXISTS "${LOG}.tmp")
  set(LOG "${LOG}.tmp")
elseif(NOT EXISTS "${LOG}")
  return()
endif()
file(STRINGS "${LOG}" lines)

set(name "")
set(output "")
set(in_output FALSE)
set(reported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9]+/[0-9]+ Test: (.*)$")
    set(name "${CMAKE_MATCH_1}")
    set(output "")
  elseif(line STREQUAL "Output:")
    set(in_output TRUE)
  elseif(line STREQUAL "<end of output>")
    set(in_output FALSE)
  elseif(in_output)
    if(NOT line MATCHES "^-+$")
      list(APPEND output "${line}")
    endif()
  elseif(line MATCHES "^Skip (regular expression found in output|return code)")
    # The GTEST_SKIP() message stands between "<file>:<line>: Skipped" and
    # "[  SKIPPED ]"; any other test's reason is its output.
    set(reason "")
    set(in_message FALSE)
    foreach(out IN LISTS output)
      if(out MATCHES ": Skipped$")
        set(in_message TRUE)
      elseif(out MATCHES "^\\[  SKIPPED \\]")
        set(in_message FALSE)
      elseif(in_message AND NOT out STREQUAL "")
        string(APPEND reason " ${out}")
      endif()
    endforeach()
    if(reason STREQUAL "")
      foreach(out IN LISTS output)
        if(NOT out STREQUAL "" AND NOT out MATCHES "^(\\[|Running main|Note: Google Test)")
          string(APPEND reason " ${out}")
        endif()
      endforeach()
    endif()
    string(STRIP "${reason}" reason)
    if(reason STREQUAL "")
      set(reason "(no reason given)")
    endif()
    list(APPEND reported "  ${name}: ${reason}")
  endif()
endforeach()

if(reported)
  list(LENGTH reported count)
  string(REPLACE ";" "\n" text "${reported}")
  message("Skipped tests (${count}) and their reasons:\n${text}")
endif()
