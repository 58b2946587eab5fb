# Registers a GoogleTest executable's suites with CTest, one test per suite: <prefix><Suite> runs
# the executable with --gtest_filter=<Suite>.*, so a suite's tests share one start of the
# (sanitized) executable instead of paying for it once each. gtest prints every failed test by
# its full name, which ctest --output-on-failure shows; run one test with
# `<executable> --gtest_filter=<Suite>.<name>`.
#
# kestrow_tests writes a CTest include file that calls this when the executable is newer than the
# list it wrote last (the list is made when ctest runs, as gtest_discover_tests's PRE_TEST mode
# does, so that building needs no test run):
#   kestrow_write_test_suites(EXECUTABLE <file> PREFIX <prefix> WORKING_DIRECTORY <dir>
#                             TIMEOUT <discovery seconds> OUTPUT <ctest file>)

function(kestrow_write_test_suites)
  cmake_parse_arguments(ARG "" "EXECUTABLE;PREFIX;WORKING_DIRECTORY;TIMEOUT;OUTPUT" "" ${ARGN})
  execute_process(COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
                  TIMEOUT ${ARG_TIMEOUT}
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE listing_errors
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n"
                        "${listing}${listing_errors}")
  endif()

  # A suite line is "<Suite>." (a typed suite adds "  # TypeParam = ..."); its tests follow on
  # lines indented by two spaces. Names are C++ identifiers joined by "/", so neither brackets
  # nor semicolons can occur in the lines kept.
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(suite_has_tests FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      set(suite_has_tests FALSE)
    elseif(line MATCHES "^  [A-Za-z_]" AND NOT suite STREQUAL "" AND NOT suite_has_tests)
      set(suite_has_tests TRUE)
      set(name "${ARG_PREFIX}${suite}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES\n"
        "  WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]\n"
        "  ENVIRONMENT [==[LC_ALL=C.UTF-8]==]\n"
        "  ENVIRONMENT_MODIFICATION [==[KESTROW_TESTING=set:1]==])\n")
      if(suite MATCHES "^DISABLED_")
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
