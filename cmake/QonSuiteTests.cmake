# Writes a CTest file that runs a GoogleTest program once per test suite
# instead of once per test. Called after each link with
#   -DTEST_EXE=<program> -DOUT=<ctest file> -DTEST_TMP=<temporary folder>
#   [-DWAIT_SCALE=<factor of the desktop tests' waits, set in each test's
#   environment unless 1>] [-DDESKTOP_SUITES=<regular expression>
#   -DDESKTOP_PROCESSORS=<jobs of ctest -j each such suite counts as>
#   -DDESKTOP_TIMEOUT=<seconds such a suite may take, 0 for ctest's own>].
# Instrumented programs spend most of a short test starting up (registering
# their globals), so the sanitizer trees run whole suites in one process.
execute_process(COMMAND ${TEST_EXE} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed: ${rc}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(env "QON_TEST_TMP=${TEST_TMP}")
if(DEFINED WAIT_SCALE AND NOT WAIT_SCALE STREQUAL "" AND NOT WAIT_SCALE EQUAL 1)
  string(APPEND env ";QON_TEST_WAIT_SCALE=${WAIT_SCALE}")
endif()
set(body "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot, optionally
  # followed by a "# TypeParam = ..." comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND body
      "add_test([=[${suite}]=] [==[${TEST_EXE}]==] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES ENVIRONMENT [=[${env}]=])\n")
    if(DESKTOP_SUITES AND DESKTOP_PROCESSORS GREATER 1 AND suite MATCHES "${DESKTOP_SUITES}")
      string(APPEND body "set_tests_properties([=[${suite}]=] PROPERTIES PROCESSORS ${DESKTOP_PROCESSORS})\n")
    endif()
    if(DESKTOP_SUITES AND DESKTOP_TIMEOUT GREATER 0 AND suite MATCHES "${DESKTOP_SUITES}")
      string(APPEND body "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT ${DESKTOP_TIMEOUT})\n")
    endif()
  endif()
endforeach()
file(WRITE ${OUT} "${body}")
