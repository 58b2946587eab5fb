# Run by CTest before it runs the tests (kestrow_discover_suites in cmake/KestrowTargets.cmake):
# lists a test executable's tests and registers one CTest test per test suite, named
# <prefix><Suite> and running --gtest_filter=<Suite>.*. The instances of a typed suite
# (Suite/0, Suite/1...) are one test; a parameterised suite is named as the framework lists it
# (Instances/Suite). A suite's tests share one process: starting an instrumented executable
# costs more than most of its tests take. A failure names the failing test in the output, as the
# framework prints it.
#
# kestrow_add_suite_tests(EXECUTABLE <path> WORKING_DIR <dir> PREFIX <prefix> TIMEOUT <seconds>
#                         CTEST_FILE <file> PROPERTIES <name> <value>...)
function(kestrow_add_suite_tests)
  cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIR;PREFIX;TIMEOUT;CTEST_FILE" "PROPERTIES"
                        ${ARGN})
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT ${ARG_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n"
                        "${output}${errors}")
  endif()

  # The listing: a line "Suite." (with "  # TypeParam = ..." for a typed suite) followed by its
  # tests, each indented by two spaces (with "  # GetParam() = ..." for a parameterised one).
  # Neither suite nor test names hold ";", "[" or "]".
  string(REPLACE "\n" ";" lines "${output}")
  set(groups "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      # The instances of a typed suite are one group.
      string(REGEX REPLACE "/[0-9]+$" "" group "${suite}")
      string(MAKE_C_IDENTIFIER "${group}" key)
      if(NOT DEFINED members_${key})
        list(APPEND groups "${group}")
        set(members_${key} "")
        set(enabled_${key} 0)
      endif()
      list(APPEND members_${key} "${suite}")
    elseif(line MATCHES "^  ([^ ]+)" AND suite)
      # A disabled test runs only when asked for by name; a suite of none but those is disabled.
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
        set(enabled_${key} 1)
      endif()
    endif()
  endforeach()

  set(script "")
  foreach(group IN LISTS groups)
    string(MAKE_C_IDENTIFIER "${group}" key)
    set(filters "")
    foreach(member IN LISTS members_${key})
      list(APPEND filters "${member}.*")
    endforeach()
    list(JOIN filters ":" filter)
    string(REGEX REPLACE "(^|/)DISABLED_" "\\1" pretty "${group}")
    set(name "${ARG_PREFIX}${pretty}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
    set(properties WORKING_DIRECTORY "${ARG_WORKING_DIR}"
        # Skipped only when every test that ran was skipped and none failed: the framework's
        # summary then ends with the list of skipped tests (a failure or a sanitizer's report
        # would follow it).
        SKIP_REGULAR_EXPRESSION
        "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$"
        ${ARG_PROPERTIES})
    if(NOT enabled_${key})
      list(APPEND properties DISABLED TRUE)
    endif()
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES")
    foreach(value IN LISTS properties)
      string(APPEND script " [==[${value}]==]")
    endforeach()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
