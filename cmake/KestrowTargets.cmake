# Warnings every target of ours compiles with.
# -Wrestrict is off, and -Wmaybe-uninitialized in optimised builds: at -O2 and above g++ 12
# reports false positives inside libstdc++ on string concatenations (GCC bug 105329) and on
# std::variant moves.
# The fuzz build (clang) reports warnings without failing on them: the code is kept free of
# g++'s warnings, and clang's own differ.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KESTROW_WARNINGS -Wall -Wextra -Werror -Wpedantic -Wno-missing-field-initializers
      -Wno-restrict $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
else()
  set(KESTROW_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
      $<$<NOT:$<BOOL:${KESTROW_FUZZ}>>:-Werror>)
endif()

# kestrow_library(<target> DEPS <targets...>)
# One static library per area: every .cpp in the calling folder (not in subfolders, so an
# area's ui/ stays a library of its own). Includes are written from the repository root.
function(kestrow_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KESTROW_WARNINGS}>)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# kestrow_tests(<target> PREFIX <ctest prefix> DEPS <targets...>)
# One test executable per area from every *Test.cpp in the calling folder; each test is
# registered with CTest as <prefix><Suite>.<name>, so `ctest -R '^core\.markup\.'` runs one area.
# The environment goes in as two properties: the discovery script splits a property's value
# at ";", so a second variable in ENVIRONMENT would be lost.
function(kestrow_tests target)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${KESTROW_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KESTROW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KESTROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${target} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8"
                                  ENVIRONMENT_MODIFICATION "KESTROW_TESTING=set:1")
endfunction()

# kestrow_benchmark(<target> DEPS <targets...>): a Google Benchmark executable from the
# calling folder's sources named <target>.cpp.
function(kestrow_benchmark target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  target_compile_options(${target} PRIVATE ${KESTROW_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${target} PRIVATE KESTROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# kestrow_add_subdirectories(): adds every folder below the calling one that has its own
# CMakeLists.txt, so a new area needs no edit of a shared build file. An area's own
# CMakeLists.txt therefore never adds its subfolders (ui/ is found on its own). Target names resolve at
# generation time, so the order of areas does not matter.
function(kestrow_add_subdirectories)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# kestrow_fuzz_target(<Name> DEPS <targets...> [SOURCES <files...>]): tests/fuzz/<Name>Fuzz.cpp
# defines LLVMFuzzerTestOneInput; SOURCES adds shared test helpers (a comparison of trees...).
# With KESTROW_FUZZ (clang) it becomes a libFuzzer executable fuzz_<Name>, every library being
# compiled for coverage (see the top-level CMakeLists.txt); otherwise, when tests are built, a
# replay executable runs every file of tests/fuzz/corpus/<Name>/ through the same function as
# the CTest test fuzz.<Name>.replay.
function(kestrow_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name}Fuzz.cpp)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(KESTROW_FUZZ)
    add_executable(fuzz_${name} ${source} ${ARG_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE ${KESTROW_WARNINGS} -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  elseif(KESTROW_BUILD_TESTS)
    add_executable(fuzz_${name}_replay ${source} ${ARG_SOURCES}
                   ${CMAKE_CURRENT_SOURCE_DIR}/FuzzReplayMain.cpp)
    target_compile_options(fuzz_${name}_replay PRIVATE ${KESTROW_WARNINGS})
    target_link_libraries(fuzz_${name}_replay PRIVATE ${ARG_DEPS})
    add_test(NAME fuzz.${name}.replay COMMAND fuzz_${name}_replay ${corpus})
    set_tests_properties(fuzz.${name}.replay PROPERTIES
                         ENVIRONMENT "LC_ALL=C.UTF-8;KESTROW_TESTING=1")
  endif()
endfunction()
