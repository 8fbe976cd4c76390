# cmake -D PROGRAM=<test program> -D OUTPUT=<file> -D WORKING_DIRECTORY=<dir>
#   -P ListTestCases.cmake
# Runs after a test program is linked, in trees that run its cases in
# batches: asks it for its cases and writes them, with the program's path,
# as a CMake file that the program's ctest script reads. Disabled cases
# (helpers that a test starts as a child, tools run by hand) are left out,
# as GoogleTest leaves them out of a run.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 300
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_status}):\n${_listing}${_errors}")
endif()

# The listing names a suite on a line of its own, ending in a dot, and each of
# its cases on an indented line below; either may carry a comment (the type or
# value of a parameter) after a '#'.
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_cases "")
set(_suite "")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE " *#.*$" "" _line "${_line}")
  if(_line MATCHES "^([^ ].*\\.)$")
    set(_suite "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  ([^ ]+)$" AND _suite)
    set(_case "${_suite}${CMAKE_MATCH_1}")
    if(NOT _case MATCHES "(^|[./])DISABLED_")
      list(APPEND _cases "${_case}")
    endif()
  endif()
endforeach()
if(NOT _cases)
  message(FATAL_ERROR "${PROGRAM} lists no test case")
endif()

string(JOIN "\n  " _names ${_cases})
file(WRITE "${OUTPUT}.new" "set(_zyn_program [==[${PROGRAM}]==])\nset(_zyn_cases\n  ${_names})\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
