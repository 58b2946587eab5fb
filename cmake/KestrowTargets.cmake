# Warnings every target of ours compiles with.
# At -O2 and above g++ 12 reports false positives inside libstdc++: -Wrestrict on string
# concatenations (GCC bug 105329) and -Wmaybe-uninitialized on a std::optional, std::variant or
# expected value that is only read once engaged. A Release build of every library and of the
# program with both on showed -Wrestrict in two dozen sources across the tree (every one a
# concatenation), so it stays off everywhere; -Wmaybe-uninitialized misfired in a handful of
# sources only: the libraries and the program (KESTROW_LIBRARY_WARNINGS) keep it on in Release,
# and those sources leave it out (kestrow_quiet_false_positive in their folder's CMakeLists.txt).
# RelWithDebInfo and the tests, benchmarks and fuzz replays were not surveyed: they keep it
# off in optimised builds, as before; Debug keeps it on.
# The fuzz build (clang) reports warnings without failing on them: the code is kept free of
# g++'s warnings, and clang's own differ.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KESTROW_WARNINGS -Wall -Wextra -Werror -Wpedantic -Wno-missing-field-initializers
      -Wno-restrict $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
  set(KESTROW_LIBRARY_WARNINGS -Wall -Wextra -Werror -Wpedantic -Wno-missing-field-initializers
      -Wno-restrict $<$<NOT:$<CONFIG:Debug,Release>>:-Wno-maybe-uninitialized>)
else()
  set(KESTROW_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
      $<$<NOT:$<BOOL:${KESTROW_FUZZ}>>:-Werror>)
  set(KESTROW_LIBRARY_WARNINGS ${KESTROW_WARNINGS})
endif()

# kestrow_quiet_false_positive(<warning> <sources...>): the sources of the calling folder, for
# which g++ 12 reports -W<warning> falsely in Release, compile without it there. Their unity
# batch (kestrow_unity) takes the option with them. Called before the folder's target is made.
function(kestrow_quiet_false_positive warning)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
                 $<$<CONFIG:Release>:-Wno-${warning}>)
  endif()
endfunction()

# The compile options of the sources kestrow_unoptimised_tests picks (test executables,
# benchmarks, fuzz replays): -O0 in Debug builds (KESTROW_TEST_SOURCES_O0) and no sanitizer
# instrumentation (KESTROW_TEST_SOURCES_UNSANITIZED, with KESTROW_SANITIZE). Their links keep
# the sanitizers (add_link_options in the top-level CMakeLists.txt).
set(KESTROW_TEST_SOURCE_OPTIONS "")
if(KESTROW_TEST_SOURCES_O0 AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  list(APPEND KESTROW_TEST_SOURCE_OPTIONS -O0)
endif()
if(KESTROW_TEST_SOURCES_UNSANITIZED AND KESTROW_SANITIZE AND NOT KESTROW_FUZZ)
  list(APPEND KESTROW_TEST_SOURCE_OPTIONS -fno-sanitize=all)
endif()

# Precompiled headers (KESTROW_PCH, on by default in Debug builds; see the top-level CMakeLists.txt): the
# standard library headers most sources include (and, for tests, the test framework) are
# parsed once per build instead of once per source. Two donor targets compile them with the
# flags every library and test source has (warnings, sanitizers, the test framework's
# definitions); the libraries, test executables, benchmarks and fuzz replays reuse them. A
# source must still include what it uses: scripts/test's build, whose libraries compile without
# them (KESTROW_PCH_LIBRARIES=OFF), checks that for the libraries and the programs; a build with
# KESTROW_PCH=OFF checks it for every source. A header that cannot be used (other flags, other
# macros) fails the build (-Winvalid-pch with -Werror) instead of being parsed again unnoticed.
# Beside the standard headers most sources include, the libraries' headers pull <filesystem>,
# the streams, <mutex>, <atomic>, <list> and <span> into most sources, and the expected type and
# the signals (platform/base/Expected.h, core/document/FieldSignals.h) into nearly all.
set(KESTROW_PCH_STD_HEADERS
    <algorithm> <array> <cstddef> <cstdint> <cstdlib> <functional> <map> <memory> <optional>
    <set> <string> <string_view> <unordered_map> <unordered_set> <utility> <variant> <vector>
    <atomic> <filesystem> <iomanip> <list> <mutex> <ostream> <span> <sstream> <system_error>
    <sigc++/signal.h> <tl/expected.hpp>)
set(KESTROW_PCH_STD_DEPS PkgConfig::SIGCXX tl::expected)
set(KESTROW_PCH_TEST_HEADERS ${KESTROW_PCH_STD_HEADERS}
    <cmath> <fstream> <limits> <random> <gtest/gtest.h>)

# kestrow_pch_donor(<target> HEADERS <headers...> DEPS <targets...>): an object library of one
# empty source whose only use is to compile the precompiled header others reuse.
function(kestrow_pch_donor target)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/pch/${target}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled header of ${target} is this target's only product.\n")
  endif()
  # Built when a target reusing its header is: a donor whose users all moved to its -O0 twin
  # costs nothing.
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
  target_compile_options(${target} PRIVATE ${KESTROW_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})

  # The checksum ccache reads in place of the header (see cmake/KestrowPchSum.cmake), written
  # after each build of the header and before any source of a reusing target is compiled.
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(pch ${dir}/cmake_pch.hxx.pch)
  else()
    set(pch ${dir}/cmake_pch.hxx.gch)
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/pch/${target}.flags CONTENT
       "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION}\n${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}\n$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>\n$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>\n${ARG_DEPS}\n")
  set(args ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION} -pthread)
  foreach(dep ${ARG_DEPS})
    set(includes $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
    list(APPEND args "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>")
    list(APPEND args $<TARGET_PROPERTY:${dep},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
  add_custom_command(
    OUTPUT ${pch}.sum
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DARGS=$<JOIN:${args},|>"
            -DHEADER=${dir}/cmake_pch.hxx -DFLAGS_FILE=${CMAKE_BINARY_DIR}/pch/${target}.flags
            -DOUT=${pch}.sum -P ${PROJECT_SOURCE_DIR}/cmake/KestrowPchSum.cmake
    DEPENDS ${pch} ${PROJECT_SOURCE_DIR}/cmake/KestrowPchSum.cmake
    VERBATIM)
  add_custom_target(${target}_sum DEPENDS ${pch}.sum)
  add_dependencies(${target}_sum ${target})
endfunction()

# Reuses <donor>'s precompiled header in <target> when precompiled headers are on.
function(kestrow_use_pch target donor)
  if(KESTROW_PCH AND TARGET ${donor})
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
    # The target waits for the donor it reuses once the configuration is done: by then
    # kestrow_unoptimised_tests may have moved it to the donor's -O0 twin, and a donor no target
    # reuses any more is not built.
    # (A deferred call reads its arguments when it runs: the target's name is written in now.)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL kestrow_wait_for_pch [[${target}]])")
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kestrow_note_gtkmm [[${target}]])")
  endif()
endfunction()

function(kestrow_wait_for_pch target)
  get_target_property(donor ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  # A library (or the program) that compiles with gtkmm's headers reuses the header holding them.
  if(donor STREQUAL "kestrow_pch_std" AND TARGET kestrow_pch_gtkmm)
    kestrow_uses_gtkmm(${target} uses PRIVATE)
    if(uses)
      set(donor kestrow_pch_gtkmm)
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
    endif()
  endif()
  add_dependencies(${target} ${donor}_sum)
endfunction()

# kestrow_note_gtkmm(<target>), deferred to the end of the target's folder, where the imported
# targets of its pkg-config look-ups are visible: records whether it links one holding gtkmm.
function(kestrow_note_gtkmm target)
  set(answer FALSE)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(deps ${target} ${property})
    foreach(dep ${deps})
      if(TARGET ${dep})
        get_target_property(imported ${dep} IMPORTED)
        if(imported)
          get_target_property(includes ${dep} INTERFACE_INCLUDE_DIRECTORIES)
          if(includes MATCHES "/gtkmm-4[.]0")
            set(answer TRUE)
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY KESTROW_LINKS_GTKMM_${target} ${answer})
endfunction()

# kestrow_uses_gtkmm(<target> <result> [PRIVATE]): whether <target>'s users compile with gtkmm's
# include folders (with PRIVATE: whether <target> itself does): it links gtkmm (kestrow_note_gtkmm)
# or a library that does, publicly. A target of which nothing was recorded counts as without.
function(kestrow_uses_gtkmm target result)
  set(properties INTERFACE_LINK_LIBRARIES)
  if(ARGC GREATER 2)
    list(APPEND properties LINK_LIBRARIES)
  else()
    get_property(answer GLOBAL PROPERTY KESTROW_USES_GTKMM_${target})
    if(NOT answer STREQUAL "")
      set(${result} ${answer} PARENT_SCOPE)
      return()
    endif()
    # Against cycles, until the answer is known.
    set_property(GLOBAL PROPERTY KESTROW_USES_GTKMM_${target} FALSE)
  endif()
  get_property(answer GLOBAL PROPERTY KESTROW_LINKS_GTKMM_${target})
  if(NOT answer)
    set(answer FALSE)
    foreach(property ${properties})
      get_target_property(deps ${target} ${property})
      foreach(dep ${deps})
        if(NOT answer AND TARGET ${dep})
          kestrow_uses_gtkmm(${dep} dep_uses)
          if(dep_uses)
            set(answer TRUE)
          endif()
        endif()
      endforeach()
    endforeach()
  endif()
  if(ARGC LESS 3)
    set_property(GLOBAL PROPERTY KESTROW_USES_GTKMM_${target} ${answer})
  endif()
  set(${result} ${answer} PARENT_SCOPE)
endfunction()

if(KESTROW_PCH)
  # A precompiled header is refused where a macro it may test differs: the GLib and GTK
  # targets compile with -pthread (which defines _REENTRANT), so every source does.
  add_compile_options(-pthread)
  # clang also refuses it where the target features differ, and GTK's flags (graphene's) choose
  # the SSE unit for floating point (-mfpmath=sse -msse -msse2, the x86-64 defaults anyway): under
  # clang every source, the donors included, compiles with GTK's machine options. g++ does not
  # check them, and its builds keep their flags (and their cached objects).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    get_target_property(kestrow_gtk_options PkgConfig::GTK4 INTERFACE_COMPILE_OPTIONS)
    if(kestrow_gtk_options)
      list(FILTER kestrow_gtk_options INCLUDE REGEX "^-m")
      add_compile_options(${kestrow_gtk_options})
    endif()
  endif()
  kestrow_pch_donor(kestrow_pch_std HEADERS ${KESTROW_PCH_STD_HEADERS} DEPS ${KESTROW_PCH_STD_DEPS})
  if(KESTROW_BUILD_TESTS)
    kestrow_pch_donor(kestrow_pch_tests HEADERS ${KESTROW_PCH_TEST_HEADERS}
                      DEPS ${KESTROW_PCH_STD_DEPS} GTest::gtest)
  endif()
  # The test programs of the gtkmm widgets (plain executables, one or two sources each, so no
  # batches) reuse a header that also holds the gtkmm and GTK headers they include most: each of
  # their sources parsed those on its own. Measured on the nine programs compiled from cold, side
  # by side with the standard header's build, each took a seventh to a quarter less CPU time,
  # together about 21 s less for 10 s spent on the header. The widget libraries have a header of their
  # own, kestrow_pch_gtkmm (below). A program opts in with kestrow_use_pch(<target>
  # kestrow_pch_gtkmm_tests); it must compile with gtkmm's include folders, since where the
  # precompiled header is not read (the compiler cache preprocesses sources) its text is.
  pkg_check_modules(KESTROW_PCH_GTKMM REQUIRED IMPORTED_TARGET gtkmm-4.0)
  set(KESTROW_PCH_GTKMM_HEADERS
      <gtk/gtk.h> <gio/gio.h> <pango/pango.h> <sigc++/connection.h> <glibmm/refptr.h>
      <glibmm/main.h> <gdkmm/texture.h> <gtkmm/adjustment.h> <gtkmm/application.h> <gtkmm/box.h>
      <gtkmm/button.h> <gtkmm/cssprovider.h> <gtkmm/eventcontrollermotion.h>
      <gtkmm/eventcontrollerscroll.h> <gtkmm/gestureclick.h> <gtkmm/image.h> <gtkmm/label.h>
      <gtkmm/overlay.h> <gtkmm/scrolledwindow.h> <gtkmm/snapshot.h> <gtkmm/widget.h>
      <gtkmm/window.h>)
  # The libraries that compile with gtkmm (the widget libraries, the program) reuse a header
  # holding them too, made with the libraries' flags. At batches of 128 estimated seconds most of
  # them are one batch each (48 batches in all): compiled from cold with the standard header and
  # with this one, paired and alternated, six of them took 52.1 CPU-s against 45.7 (medians of 3),
  # about 1.1 s less per batch, for 6.3 s spent once on the header.
  kestrow_pch_donor(kestrow_pch_gtkmm
                    HEADERS ${KESTROW_PCH_STD_HEADERS} ${KESTROW_PCH_GTKMM_HEADERS} <glib.h>
                            <gtkmm/eventcontrollerkey.h> <gtkmm/stylecontext.h>
                    DEPS ${KESTROW_PCH_STD_DEPS} PkgConfig::KESTROW_PCH_GTKMM)
  if(KESTROW_BUILD_TESTS)
    kestrow_pch_donor(kestrow_pch_gtkmm_tests
                      HEADERS ${KESTROW_PCH_TEST_HEADERS} ${KESTROW_PCH_GTKMM_HEADERS}
                      DEPS ${KESTROW_PCH_STD_DEPS} GTest::gtest PkgConfig::KESTROW_PCH_GTKMM)
  endif()
  # The sources kestrow_unoptimised_tests compiles with their own options (-O0, no sanitizers)
  # need headers precompiled with them (the optimisation level and the sanitizers show in macros
  # such as __OPTIMIZE__ and __SANITIZE_ADDRESS__, so g++ refuses a header made otherwise): each
  # donor has a twin, <donor>_O0, compiled with KESTROW_TEST_SOURCE_OPTIONS, which that function
  # switches them to. Test suites kept optimised (KESTROW_OPTIMISED) and the libraries use the
  # donors themselves.
  if(KESTROW_TEST_SOURCE_OPTIONS)
    kestrow_pch_donor(kestrow_pch_std_O0 HEADERS ${KESTROW_PCH_STD_HEADERS} DEPS ${KESTROW_PCH_STD_DEPS})
    target_compile_options(kestrow_pch_std_O0 PRIVATE ${KESTROW_TEST_SOURCE_OPTIONS})
    if(KESTROW_BUILD_TESTS)
      kestrow_pch_donor(kestrow_pch_tests_O0 HEADERS ${KESTROW_PCH_TEST_HEADERS}
                      DEPS ${KESTROW_PCH_STD_DEPS} GTest::gtest)
      target_compile_options(kestrow_pch_tests_O0 PRIVATE ${KESTROW_TEST_SOURCE_OPTIONS})
      kestrow_pch_donor(kestrow_pch_gtkmm_tests_O0
                        HEADERS ${KESTROW_PCH_TEST_HEADERS} ${KESTROW_PCH_GTKMM_HEADERS}
                        DEPS ${KESTROW_PCH_STD_DEPS} GTest::gtest PkgConfig::KESTROW_PCH_GTKMM)
      target_compile_options(kestrow_pch_gtkmm_tests_O0 PRIVATE ${KESTROW_TEST_SOURCE_OPTIONS})
    endif()
  endif()
endif()

# Estimated compile cost of the sources that cost more than most: "<seconds> <path from the
# repository root>" per line, CPU seconds of one cold compile of the file on its own.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/KestrowCompileWeights.txt kestrow_weight_lines
     REGEX "^[0-9]+[ \t]+[^ \t]+$")
foreach(line ${kestrow_weight_lines})
  string(REGEX MATCH "^([0-9]+)[ \t]+([^ \t]+)$" matched "${line}")
  set(KESTROW_COMPILE_WEIGHT_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/KestrowCompileWeights.txt)

# Sources that define a namespace-scope name (a helper, a fake, a fixture) that another source of
# the same target defines too, so they cannot share a batch: each compiles on its own. Renaming
# the helper is the better fix; this keeps such files building meanwhile.
set(KESTROW_UNITY_ALONE
    app/editor/EditorViewModelRemoteMedia.cpp
    app/editor/host/BridgeEditorHost.cpp
    app/editor/host/CaptureBarEditorHost.cpp
    app/editor/host/TableFormulaCells.cpp
    app/rendered/FindDirectives.cpp
    app/rendered/pane/RenderedPaneCoordinator.cpp
    app/rendered/pane/SectionSlicePlanner.cpp
    app/themes/linux/GioFolderRevealer.cpp
    app/themes/linux/PortalSystemAppearance.cpp
    core/autocomplete/SuggestionRanking.cpp
    core/autocomplete/TableFormulaSource.cpp
    core/autocomplete/TimerSources.cpp
    core/highlighting/TreeSitterBackend.cpp
    core/markup/MetadataValues.cpp
    core/markup/TableFormatHtml.cpp
    core/math/MathFunctions.cpp
    core/themes/ColorExpressionError.cpp
    core/themes/ColorExpressionParser.cpp
    core/themes/ResolvedTheme.cpp
    core/themes/ThemeDocument.cpp
    platform/base/DateFormat.cpp
    platform/base/TextCompare.cpp
    tests/app/editor/EditorViewModelSyncTest.cpp
    tests/app/editor/NoteModelTest.cpp
    tests/app/editor/host/CaptureBarEditorHostTest.cpp
    tests/app/editor/pane/EditorPaneModelTest.cpp
    tests/app/editor/pane/MarkupEditorTest.cpp
    tests/app/editor/paste/AttributedStringToMarkdownTest.cpp
    tests/app/editor/paste/RTFPasteTransformerTest.cpp
    tests/app/editor/services/DeliveryScanTest.cpp
    tests/app/editor/services/RemovedLineProjectorTest.cpp
    tests/app/rendered/instance/DisplayPreferenceOperationsTest.cpp
    tests/app/rendered/settings/RenderSettingsTest.cpp
    tests/app/rendered/settings/SectionSurfaceStyleTest.cpp
    tests/app/sync/SyncEngineTest.cpp
    tests/app/vault/ParsedNoteCacheTest.cpp
    tests/core/autocomplete/AutocompleteModelTest.cpp
    tests/core/document/EditClassifierTest.cpp
    tests/core/formatting/StylizationRangeMapTest.cpp
    tests/core/formatting/TextStylizerTest.cpp
    tests/core/formatting/TypographicTransformsTest.cpp
    tests/core/highlighting/LanguageDetectorTest.cpp
    tests/core/interchange/YAMLMetadataEmitterTest.cpp
    tests/core/markup/MetadataValueParsersTest.cpp
    tests/core/math/MathEvaluatorTest.cpp
    tests/core/math/TableFormulaTest.cpp
    tests/core/resolution/incremental/ConvergenceDifferentialTest.cpp
    tests/core/resolution/incremental/DirectiveStructureMaintenanceTest.cpp
    tests/core/resolution/values/IdLineMapTest.cpp
    tests/core/resolution/values/IdShardedMapTest.cpp
    tests/core/resolution/run/ExactLookupTest.cpp
    tests/core/resolution/run/ExactNameKeyTest.cpp)

# Sources whose cost is the code they instantiate (the engine's templates, compiled once per
# identity type): two of them share little, so a batch of them costs about their sum. Each
# compiles on its own.
string(CONCAT KESTROW_UNITY_ALONE_PATTERN
       "^core/resolution/("
       "run/ResolutionRun(NodeID|Int64|Int)(Helpers)?|"
       "handlers/DirectiveHandlers(NodeID|Int64|Int)(Completion(Search)?|Removal(Search|Negation)?|MoveWriteTo)|"
       "incremental/ConvergenceClosure(NodeID|Int64|Int)|"
       "tree/ResolvePipelineInstances[A-Za-z]+"
       ")[.]cpp$")

# kestrow_write_if_changed(<file> <content>): writes a generated source only when its content
# changes, so that its object is not rebuilt at every configure.
function(kestrow_write_if_changed file content)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${file} "${content}")
  endif()
endfunction()

# kestrow_unity(<target> <default weight> <budget>): with KESTROW_UNITY, compiles the target's C++
# sources in batches, one generated source per batch that includes its members. Sources are taken
# in path order and a batch is closed before its estimated cost (the members' weights, <default
# weight> for a source not in the weight list) would pass <budget> seconds; a source weighing
# the whole budget or more, listed in KESTROW_UNITY_ALONE or matching
# KESTROW_UNITY_ALONE_PATTERN compiles on its own.
# A heavy source still joins a batch when a light one fits beside it: a batch costs about half
# the summed cost of its members compiled alone (they share the headers and the test framework),
# so the budget bounds the batch and the total drops with every file that shares one.
# The batch sources include their members by paths relative to the batch source (CMake's own
# unity builds write absolute ones), so two checkouts with their build folders at the same place
# produce the same batch sources and share the compiler cache.
function(kestrow_unity target default_weight budget)
  if(NOT KESTROW_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(SORT sources)
  set(batches "")
  set(current "")
  set(sum 0)
  foreach(source ${sources} "")
    set(flush FALSE)
    set(weight 0)
    if(source STREQUAL "")
      set(flush TRUE)
    else()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      set(weight ${default_weight})
      if(DEFINED KESTROW_COMPILE_WEIGHT_${relative})
        set(weight ${KESTROW_COMPILE_WEIGHT_${relative}})
      endif()
      if(relative IN_LIST KESTROW_UNITY_ALONE OR relative MATCHES "${KESTROW_UNITY_ALONE_PATTERN}"
         OR weight GREATER_EQUAL budget)
        continue()
      endif()
      math(EXPR next "${sum} + ${weight}")
      if(current AND next GREATER budget)
        set(flush TRUE)
      endif()
    endif()
    if(flush)
      list(LENGTH current count)
      if(count GREATER 1)
        list(JOIN current "|" joined)
        list(APPEND batches "${joined}")
      endif()
      set(current "")
      set(sum 0)
    endif()
    if(NOT source STREQUAL "")
      list(APPEND current ${source})
      math(EXPR sum "${sum} + ${weight}")
    endif()
  endforeach()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  file(GLOB stale ${dir}/${target}_*.cpp)
  set(index 0)
  foreach(batch IN LISTS batches)
    math(EXPR index "${index} + 1")
    string(REPLACE "|" ";" members "${batch}")
    set(file ${dir}/${target}_${index}.cpp)
    set(content "// Generated by kestrow_unity (cmake/KestrowTargets.cmake): one batch of ${target}.\n")
    foreach(member ${members})
      file(RELATIVE_PATH path ${dir} ${member})
      string(APPEND content "#include \"${path}\"\n")
    endforeach()
    kestrow_write_if_changed(${file} "${content}")
    list(REMOVE_ITEM stale ${file})
    # A member's own options (a warning it leaves out) go to its batch.
    set(member_options "")
    foreach(member ${members})
      get_source_file_property(options ${member} COMPILE_OPTIONS)
      if(options)
        list(APPEND member_options ${options})
      endif()
    endforeach()
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${file})
    # g++ takes every included file for a header and warns (-Wsubobject-linkage) when a type
    # there holds one without linkage: a coroutine frame keeping a local lambda, a test fake of
    # an anonymous namespace. In a batch the members are sources, where that is no fault.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      list(APPEND member_options -Wno-subobject-linkage)
    endif()
    if(member_options)
      list(REMOVE_DUPLICATES member_options)
      set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${member_options}")
    endif()
  endforeach()
  if(stale)
    file(REMOVE ${stale})
  endif()
endfunction()

# kestrow_library(<target> DEPS <targets...>)
# One static library per area: every .cpp in the calling folder (not in subfolders, so an
# area's ui/ stays a library of its own). Includes are written from the repository root. With
# KESTROW_PCH_LIBRARIES off its sources compile without the precompiled headers.
function(kestrow_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources} ${ARG_SOURCES})
  kestrow_unity(${target} 6 ${KESTROW_UNITY_BATCH_SECONDS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KESTROW_LIBRARY_WARNINGS}>)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(KESTROW_PCH_LIBRARIES)
    kestrow_use_pch(${target} kestrow_pch_std)
  endif()
endfunction()

# kestrow_tests(<target> PREFIX <ctest prefix> DEPS <targets...>)
# One test executable per area from every *Test.cpp in the calling folder; each suite is
# registered with CTest as <prefix><Suite> (cmake/KestrowTestSuites.cmake), so
# `ctest -R '^core\.markup\.'` runs one area. A suite runs in one process: its tests share one
# start of the sanitized executable, which costs about as much as a typical test (there are about
# four times as many tests as suites).
function(kestrow_tests target)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  kestrow_unity(${target} 8 ${KESTROW_UNITY_TEST_BATCH_SECONDS})
  target_compile_options(${target} PRIVATE ${KESTROW_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  kestrow_use_pch(${target} kestrow_pch_tests)
  target_compile_definitions(${target} PRIVATE
    KESTROW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KESTROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The suites are listed when ctest runs and the executable is newer than their last list.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(suites_script "${PROJECT_SOURCE_DIR}/cmake/KestrowTestSuites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${suites_file}]==] OR
     NOT [==[${suites_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${suites_file}]==] IS_NEWER_THAN [==[${suites_script}]==] OR
     NOT [==[${suites_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${suites_script}]==])
    kestrow_write_test_suites(EXECUTABLE [==[$<TARGET_FILE:${target}>]==]
                              PREFIX [==[${ARG_PREFIX}]==]
                              WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
                              TIMEOUT 60 OUTPUT [==[${suites_file}]==])
  endif()
  include([==[${suites_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# kestrow_use_allocator(<target>): links an executable with jemalloc when KESTROW_JEMALLOC is on.
# Linked into the executable itself, its malloc and free come before glibc's for every library
# the program loads.
function(kestrow_use_allocator target)
  if(KESTROW_JEMALLOC)
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
  endif()
endfunction()

# kestrow_benchmark(<target> DEPS <targets...>): a Google Benchmark executable from the
# calling folder's sources named <target>.cpp. With KESTROW_LINK_BENCHMARKS off it is an object
# library of the same name instead: its source compiles (so it cannot rot), nothing links.
function(kestrow_benchmark target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(KESTROW_LINK_BENCHMARKS)
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  else()
    add_library(${target} OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  endif()
  target_compile_options(${target} PRIVATE ${KESTROW_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # Measured with the allocator the program ships with.
  kestrow_use_allocator(${target})
  kestrow_use_pch(${target} kestrow_pch_std)
  target_compile_definitions(${target} PRIVATE KESTROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# kestrow_benchmark_data(<benchmark> <targets...>): <benchmark> reads what the targets generate
# (a note, a vault): they are made before it is built. With KESTROW_LINK_BENCHMARKS off nothing
# runs the benchmarks, and nothing is generated.
function(kestrow_benchmark_data target)
  if(KESTROW_LINK_BENCHMARKS)
    add_dependencies(${target} ${ARGN})
  endif()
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

# kestrow_fuzz_target(<Name> DEPS <targets...> [SOURCES <files...> [FROM <library>]]
#                     [DEFINITIONS <defs...>]):
# tests/fuzz/<Name>Fuzz.cpp defines LLVMFuzzerTestOneInput; SOURCES adds shared test helpers (a
# comparison of trees...) or sources of a library the target does not link (FROM <library>:
# its own dependencies would weigh on the libFuzzer build; the replay program links <library>
# instead, whose sources would clash with the copies), DEFINITIONS preprocessor definitions of
# the target's own source.
# With KESTROW_FUZZ (clang) it becomes a libFuzzer executable fuzz_<Name>, every library being
# compiled for coverage (see the top-level CMakeLists.txt); otherwise, when tests are built, the
# source joins the replay program kestrow_fuzz_replay, which runs every file of
# tests/fuzz/corpus/<Name>/ through it as the CTest test fuzz.<Name>.replay.
# The replay program holds every target: one link instead of one per target (each linked the
# sanitizers' runtimes and the libraries it tests on its own). There each target's function is
# renamed by a macro, LLVMFuzzerTestOneInput=kestrowFuzzReplay<Name>, so the sources stay as
# libFuzzer needs them, and the list of targets main() looks a name up in is generated once the
# folder is read (kestrow_fuzz_replay_targets). A target's helpers must therefore not define, at
# namespace scope outside an anonymous namespace, a name another target's source defines too.
function(kestrow_fuzz_target name)
  cmake_parse_arguments(ARG "" "FROM" "DEPS;SOURCES;DEFINITIONS" ${ARGN})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name}Fuzz.cpp)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(KESTROW_FUZZ)
    add_executable(fuzz_${name} ${source} ${ARG_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE ${KESTROW_WARNINGS} -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
    if(ARG_DEFINITIONS)
      target_compile_definitions(fuzz_${name} PRIVATE ${ARG_DEFINITIONS})
    endif()
  elseif(KESTROW_BUILD_TESTS)
    if(NOT TARGET kestrow_fuzz_replay)
      add_executable(kestrow_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/FuzzReplayMain.cpp
                     ${CMAKE_CURRENT_BINARY_DIR}/FuzzReplayTargets.cpp)
      target_compile_options(kestrow_fuzz_replay PRIVATE ${KESTROW_WARNINGS})
      target_include_directories(kestrow_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
      kestrow_use_pch(kestrow_fuzz_replay kestrow_pch_std)
      cmake_language(DEFER CALL kestrow_fuzz_replay_targets)
    endif()
    set_property(GLOBAL APPEND PROPERTY KESTROW_FUZZ_REPLAY_TARGETS ${name})
    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS
                 LLVMFuzzerTestOneInput=kestrowFuzzReplay${name} ${ARG_DEFINITIONS})
    if(ARG_FROM)
      target_link_libraries(kestrow_fuzz_replay PRIVATE ${ARG_FROM})
    else()
      # A helper several targets share is compiled once.
      get_target_property(sources kestrow_fuzz_replay SOURCES)
      foreach(helper ${ARG_SOURCES})
        if(NOT helper IN_LIST sources)
          target_sources(kestrow_fuzz_replay PRIVATE ${helper})
        endif()
      endforeach()
    endif()
    target_sources(kestrow_fuzz_replay PRIVATE ${source})
    target_link_libraries(kestrow_fuzz_replay PRIVATE ${ARG_DEPS})
    add_test(NAME fuzz.${name}.replay COMMAND kestrow_fuzz_replay ${name} ${corpus})
    set_tests_properties(fuzz.${name}.replay PROPERTIES
                         ENVIRONMENT "LC_ALL=C.UTF-8;KESTROW_TESTING=1")
  endif()
endfunction()

# Writes the replay program's list of targets (FuzzReplayTargets.cpp in the build folder, for
# tests/fuzz/FuzzReplayTargets.h) once every
# kestrow_fuzz_target of the folder has been called; it is rewritten only when it changes.
function(kestrow_fuzz_replay_targets)
  get_property(names GLOBAL PROPERTY KESTROW_FUZZ_REPLAY_TARGETS)
  set(content "// Generated by kestrow_fuzz_target (cmake/KestrowTargets.cmake): the replay program's targets.\n")
  string(APPEND content "#include \"tests/fuzz/FuzzReplayTargets.h\"\n\n")
  foreach(name ${names})
    string(APPEND content "extern \"C\" int kestrowFuzzReplay${name}(const uint8_t* data, size_t size);\n")
  endforeach()
  string(APPEND content "\nnamespace kestrow::fuzz {\n\nstd::span<const ReplayTarget> replayTargets() {\n")
  string(APPEND content "  static const ReplayTarget targets[] = {\n")
  foreach(name ${names})
    string(APPEND content "      {\"${name}\", &kestrowFuzzReplay${name}},\n")
  endforeach()
  string(APPEND content "  };\n  return targets;\n}\n\n}  // namespace kestrow::fuzz\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/FuzzReplayTargets.cpp)
  kestrow_write_if_changed(${file} "${content}")
endfunction()

# kestrow_unoptimised_tests(<folder>): the executables and object libraries defined in <folder>
# and below it (test executables, benchmarks, the fuzz replay program) compile with
# KESTROW_TEST_SOURCE_OPTIONS: at -O0 in Debug builds (KESTROW_TEST_SOURCES_O0), without
# sanitizer instrumentation (KESTROW_TEST_SOURCES_UNSANITIZED). The options follow the build
# type's flags (CMAKE_CXX_FLAGS_DEBUG) and the sanitizers' on the command line, so they override
# their -Og and -fsanitize. Static libraries (the tests' shared helpers) keep the build type's
# optimisation and the sanitizers, as do libFuzzer executables and targets marked
# KESTROW_OPTIMISED: test suites whose own sources carry the work they time out on (long random
# differential runs through header templates), which run several times slower at -O0.
function(kestrow_unoptimised_tests folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(optimised ${target} KESTROW_OPTIMISED)
    if((type STREQUAL "EXECUTABLE" OR type STREQUAL "OBJECT_LIBRARY")
       AND NOT target MATCHES "^fuzz_" AND NOT optimised)
      target_compile_options(${target} PRIVATE ${KESTROW_TEST_SOURCE_OPTIONS})
      get_target_property(donor ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      if(donor AND TARGET ${donor}_O0)
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor}_O0)
      endif()
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${folders})
    kestrow_unoptimised_tests(${subfolder})
  endforeach()
endfunction()
