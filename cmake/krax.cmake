# Build helpers shared by every folder.

set(KRAX_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The fuzz targets need AddressSanitizer too: with KRAX_FUZZ the address build also compiles every library
# for libFuzzer's coverage (its hooks do nothing in a program that does not link libFuzzer), so one build
# serves the tests and the fuzz runs. A fuzz build alone is the address build without the tests.
if(KRAX_FUZZ AND KRAX_SANITIZE STREQUAL "none")
  set(KRAX_SANITIZE address CACHE STRING "none, address (ASan+UBSan) or thread" FORCE)
endif()
if(KRAX_FUZZ AND NOT KRAX_SANITIZE STREQUAL "address")
  message(FATAL_ERROR "KRAX_FUZZ needs KRAX_SANITIZE=address")
endif()
# KRAX_SANITIZED_ADDRESS / KRAX_SANITIZED_THREAD tell the code which sanitizer it runs under, whichever
# compiler built it (gcc's __SANITIZE_ADDRESS__ is not clang's).
if(KRAX_SANITIZE STREQUAL "address")
  add_compile_definitions(KRAX_SANITIZED_ADDRESS=1)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/scripts/ubsan-ignore.txt)
  endif()
  if(KRAX_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
elseif(KRAX_SANITIZE STREQUAL "thread")
  add_compile_definitions(KRAX_SANITIZED_THREAD=1)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The linker, for builds that link many large programs with debug information (the sanitized test build
# spends minutes in the default linker; scripts/test asks for lld where it is installed). Empty: the
# compiler's own.
set(KRAX_LINKER "" CACHE STRING "linker passed as -fuse-ld (e.g. lld); empty for the compiler's default")
if(KRAX_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${KRAX_LINKER}" KRAX_LINKER_${KRAX_LINKER}_WORKS)
  if(KRAX_LINKER_${KRAX_LINKER}_WORKS)
    add_link_options(-fuse-ld=${KRAX_LINKER})
  else()
    message(WARNING "the linker '${KRAX_LINKER}' cannot be used; linking with the compiler's default")
  endif()
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# In the optimized builds the test programs' own code compiles at -O1: the libraries under test keep the
# build's optimization, which is what running the tests there proves, and the large test translation units
# compile in about 40 % less time than at -O3. The header and template code the test units include compiles
# at -O1 with them (see README.md).
set(KRAX_TEST_OPTIONS "")
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(KRAX_TEST_OPTIONS -O1)
endif()

# The AddressSanitizer build compiles at -O0, but the libraries that spend the tests' time (the drawing, the
# simulated instrument and the mathematics of the engines) compile at -O1 there, the level the sanitizer is
# meant for: every access stays checked, and the GUI, engine and remote tests run about twice as fast.
set(KRAX_ASAN_O1_LIBS lvgl lvgl_additions krax_math krax_physics_sim ne10)

if(KRAX_PLATFORM STREQUAL "host")
  add_compile_definitions(KRAX_HOST=1)
else()
  add_compile_definitions(KRAX_BOARD=1)
endif()

# The one scale of every wait in the tests (tests/wait_until.h, tests/communication/test_krax_remote.py): a
# time-out written in a test is what the developer's machine needs with room to spare, and ctest hands every
# test KRAX_TEST_TIME_SCALE, which stretches those time-outs, and stretches each test's own ctest time-out by
# it too. The sanitized builds and a build run under an emulator are several times slower than the plain
# one, and CI's two cores are each shared with a busy process: the defaults keep the waits holding there
# (and on one busy core). A whole number; 1 leaves the bounds as written.
if(KRAX_SANITIZE STREQUAL "none" AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(_krax_time_scale 2)
else()
  set(_krax_time_scale 4)
endif()
set(KRAX_TEST_TIME_SCALE ${_krax_time_scale} CACHE STRING "factor stretching every time-out of the tests")

# krax_test_scale(test [timeout]): the test gets the scale in its environment and, with timeout, a ctest
# time-out of timeout seconds stretched by it. Called in the folder that registered the test.
function(krax_test_scale test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
               "KRAX_TEST_TIME_SCALE=set:${KRAX_TEST_TIME_SCALE}")
  if(ARGC GREATER 1)
    math(EXPR t "${ARGV1} * ${KRAX_TEST_TIME_SCALE}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${t})
  endif()
endfunction()

# krax_library(name SOURCES ... [LIBS ...] [INCLUDES ...])
# One static library per source folder; the folder's parent of the repository root is on the include path
# so headers are included as "method/mtd_ll.h".
function(krax_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${A_INCLUDES})
  target_compile_options(${name} PRIVATE ${KRAX_WARNINGS})
  if(KRAX_SANITIZE STREQUAL "address" AND name IN_LIST KRAX_ASAN_O1_LIBS)
    target_compile_options(${name} PRIVATE -O1)
  endif()
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# Tests and benchmarks find the source tree's files through these, never through __FILE__: a compiler cache
# may hand the compiler relative source paths, and the programs run from their own build folders.
set(KRAX_TREE_DEFINITIONS KRAX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KRAX_ASSETS="${PROJECT_SOURCE_DIR}/assets")

# krax_objects(name SOURCES ... [LIBS ...]): sources that several programs (tests, demos) take, compiled
# once: a program lists the name among its LIBS and links the objects themselves, so static initialisers
# in them (a process-wide wiring, registered tests) run as before.
function(krax_objects name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${KRAX_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${KRAX_TREE_DEFINITIONS})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# krax_test_workdir(name): the test program changes into its own build folder, the folder its file lies in,
# before anything else runs (tests/test_workdir.cpp), so files it writes under relative names never land where
# it was started from. One object for every program of the build, compiled once.
function(krax_test_workdir name)
  if(NOT TARGET krax_test_workdir)
    add_library(krax_test_workdir OBJECT ${PROJECT_SOURCE_DIR}/tests/test_workdir.cpp)
    target_compile_options(krax_test_workdir PRIVATE ${KRAX_WARNINGS})
  endif()
  target_link_libraries(${name} PRIVATE krax_test_workdir)
endfunction()

# krax_test_exe(name): in the AddressSanitizer build a test program is linked as a position-dependent
# executable. Its sections then hold their final addresses, where a position-independent one carries a
# relocation for every pointer in its data (1.6 million in a window-test program: the sanitizers' records of
# every global and of every checked operation's source place) that the loader applies at every start before
# main: a third of the processor time of a window test's start, and of every death test's child. The code is
# compiled as before (position-independent); only the link differs.
# The other builds keep the default: their programs hold a few thousand relocations, and ThreadSanitizer's
# memory layout expects a position-independent program.
function(krax_test_exe name)
  if(KRAX_SANITIZE STREQUAL "address")
    target_link_options(${name} PRIVATE -no-pie)
  endif()
endfunction()

# Whether tests/private_net.sh gives a test program a network and a portmapper of its own on this machine
# (asked at every configure: a namespace the machine grants or refuses). Where it does, the programs that
# start krax each have their own ports 5025, 9001, 9002 and 111, and at most KRAX_KRAX_TESTS_AT_ONCE of them
# run at a time (each is a whole instrument and its clients; more at once starve the rows' bounds on a busy
# machine): ctest counts them against the resource file written here when it is handed it (scripts/test:
# --resource-spec-file), and runs them without a limit when it is not. Where it does not, they run in the
# machine's network and take its ports one at a time.
execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/tests/private_net.sh --rpc sh -c "echo \"$KRAX_NET\""
                OUTPUT_VARIABLE _krax_private_net ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 30)
message(STATUS "Tests that start krax run in: ${_krax_private_net} network")
set(KRAX_KRAX_TESTS_AT_ONCE 2 CACHE STRING "tests that start krax running at once in their private networks")
file(WRITE ${PROJECT_BINARY_DIR}/krax_resources.json
  "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"krax\": [{\"id\": \"0\", \"slots\": ${KRAX_KRAX_TESTS_AT_ONCE}}]}]}\n")

# krax_test_cost(name cost): the order a fresh build folder's ctest starts its tests in, highest cost first
# (ctest's own timings, once it has them, take the place of the cost). The programs that take minutes in a
# sanitized stage on two busy cores cost twice their kind's, so each starts before the others of its kind
# and none is left running alone at the end of a stage while the other jobs stand idle.
set(KRAX_LONGEST_TESTS test_long_measure_remote test_krax_desktop test_mode_cycle test_wnd_desktop
    test_vsa_engine_model test_scpi_server test_ui_spectrum test_ui_rtsa)
function(krax_test_cost name cost)
  if(name IN_LIST KRAX_LONGEST_TESTS)
    math(EXPR cost "${cost} * 2")
  endif()
  set_tests_properties(${name} PROPERTIES COST ${cost})
endfunction()

# krax_ports_test(name timeout): a test that starts krax or serves its ports, limited as above. They are the
# suite's longest programs: a high cost starts them first, so the other jobs run beside them rather than
# leaving them to run alone at the end.
function(krax_ports_test name timeout)
  krax_test_cost(${name} 1000)
  if(_krax_private_net STREQUAL "private rpc")
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS krax:1)
  else()
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ports)
  endif()
  krax_test_scale(${name} ${timeout})
  set_property(GLOBAL PROPERTY KRAX_TEST_LOCK_${name} ports)
endfunction()

# Test programs compile their sources a batch at a time: each batch is one translation unit that includes its
# sources, so GoogleTest's and the project's headers are parsed, and their inline functions compiled, once
# per batch rather than once per source: the test programs compile in about half the time, in every build.
# The batch files include the sources by their path in the tree (the tree's root is on the include path),
# so a compiler cache with CCACHE_BASEDIR finds their entries wherever the checkout lies. The sources of a
# program share a translation unit: each keeps its file-scope names in a namespace named after its file
# (scripts/check-test-namespaces.py, run by scripts/test, checks it). KRAX_UNITY_BATCH=1 compiles each source
# alone.
set(KRAX_UNITY_BATCH 8 CACHE STRING "sources of a test program compiled as one translation unit (1: each alone)")

# krax_unity_sources(name out src...): out = the sources to compile for program name: the C++ sources of the
# tree in batch files of KRAX_UNITY_BATCH, any other source as it is.
function(krax_unity_sources name out)
  set(kept "")
  set(pending "")
  foreach(src ${ARGN})
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    if(KRAX_UNITY_BATCH GREATER 1 AND abs MATCHES "\\.cpp$" AND NOT rel MATCHES "^\\.\\./")
      list(APPEND pending "${rel}")
    else()
      list(APPEND kept "${src}")
    endif()
  endforeach()
  list(LENGTH pending n)
  set(index 0)
  while(n GREATER 0)
    set(batch "")
    set(text "// Generated by krax_unity_sources: sources of ${name} compiled as one translation unit.\n")
    foreach(i RANGE 1 ${KRAX_UNITY_BATCH})
      if(n EQUAL 0)
        break()
      endif()
      list(POP_FRONT pending rel)
      list(APPEND batch "${rel}")
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR n "${n} - 1")
    endforeach()
    list(LENGTH batch size)
    if(size EQUAL 1)
      list(APPEND kept "${PROJECT_SOURCE_DIR}/${batch}")
    else()
      # Written only when its text changes, so a new cmake run rebuilds nothing.
      set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_unity_${index}.cpp")
      file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
      list(APPEND kept "${file}")
      math(EXPR index "${index} + 1")
    endif()
  endwhile()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# krax_test(name SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest binary, registered with ctest as one test.
# A board build registers only the programs cmake/board_tests.cmake lists; any other is still defined (so the
# folder's own settings for it apply) but built on request only and never registered.
function(krax_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  set(_unlisted OFF)
  if(KRAX_PLATFORM STREQUAL "board")
    if(name IN_LIST KRAX_BOARD_TESTS)
      list(APPEND A_LABELS board)
      set_property(GLOBAL APPEND PROPERTY KRAX_BOARD_TEST_TARGETS ${name})
    elseif(name IN_LIST KRAX_BOARD_SAFE_TESTS)
      list(APPEND A_LABELS board-safe)
    else()
      set(_unlisted ON)
    endif()
  endif()
  krax_unity_sources(${name} _sources ${A_SOURCES})
  if(_unlisted)
    add_executable(${name} EXCLUDE_FROM_ALL ${_sources})
  else()
    add_executable(${name} ${_sources})
  endif()
  target_compile_options(${name} PRIVATE ${KRAX_WARNINGS} ${KRAX_TEST_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${KRAX_TREE_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest GTest::gtest_main pthread)
  krax_test_workdir(${name})
  krax_test_exe(${name})
  if(_unlisted)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # The programs before the short tests (the checks of the tree), so the short ones fill the jobs at the end
  # (krax_ports_test sets a higher cost still).
  krax_test_cost(${name} 100)
  krax_test_scale(${name} 600)
  if(KRAX_SANITIZE STREQUAL "thread")
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp")
  endif()
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
  if(A_RESOURCE_LOCK STREQUAL "ports")
    krax_ports_test(${name} 600)
  elseif(A_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${A_RESOURCE_LOCK}")
    set_property(GLOBAL PROPERTY KRAX_TEST_LOCK_${name} "${A_RESOURCE_LOCK}")
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Tests that cannot run under a user-mode emulator skip themselves (tests/emulated.h).
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "KRAX_TEST_EMULATED=1")
  endif()
endfunction()

# krax_window_test(name SOURCES ... [LIBS ...]): tests of windows on the mode-window or desktop fixture, each
# program one ctest like any other: every case starts the graphics afresh on its fixture, so the cases need no
# process of their own (a process per case spent more than half of these tests' processor time starting
# sanitized programs).
function(krax_window_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(KRAX_PLATFORM STREQUAL "board")
    # The window tests belong to the host build (cmake/board_tests.cmake).
    return()
  endif()
  krax_unity_sources(${name} _sources ${A_SOURCES})
  add_executable(${name} ${_sources})
  target_compile_options(${name} PRIVATE ${KRAX_WARNINGS} ${KRAX_TEST_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/ui/base
                                             ${PROJECT_SOURCE_DIR}/tests/ui/spectrum
                                             ${PROJECT_SOURCE_DIR}/tests/ui/wnd_desktop)
  target_link_libraries(${name} PRIVATE ${A_LIBS} krax_wnd_fixture krax_wnd_desktop krax_ui_spectrum krax_ui_base
                                        krax_gui_fixture krax_physics_sim GTest::gmock GTest::gtest GTest::gtest_main
                                        pthread)
  target_compile_definitions(${name} PRIVATE KRAX_ASSETS="${PROJECT_SOURCE_DIR}/assets"
                                             KRAX_TEST_DIR="${PROJECT_SOURCE_DIR}/tests/ui/base")
  krax_test_workdir(${name})
  krax_test_exe(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  krax_test_cost(${name} 100)
  krax_test_scale(${name} 600)
  if(KRAX_SANITIZE STREQUAL "thread")
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp")
  endif()
endfunction()

# krax_gtest_cases(program LABEL label CASES case... [TIMEOUT seconds]): one ctest per chosen GoogleTest case
# of a test program (from krax_test or krax_window_test), named label.program.case and labelled label, with
# the program's resource lock and, in a ThreadSanitizer build, its suppressions. The custom target
# label_tests builds just the programs that hold the cases, so a stage builds it and runs `ctest -L label`.
# A case the program does not hold (renamed, misspelt) fails its ctest instead of passing with no test run.
function(krax_gtest_cases program)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "CASES" ${ARGN})
  if(NOT TARGET ${program})
    message(FATAL_ERROR "krax_gtest_cases: there is no test program ${program}")
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  get_property(lock GLOBAL PROPERTY KRAX_TEST_LOCK_${program})
  foreach(case ${A_CASES})
    set(t ${A_LABEL}.${program}.${case})
    add_test(NAME ${t} COMMAND ${program} --gtest_filter=${case} --gtest_brief=1)
    set_tests_properties(${t} PROPERTIES LABELS ${A_LABEL}
                                         FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from")
    krax_test_scale(${t} ${A_TIMEOUT})
    if(KRAX_SANITIZE STREQUAL "thread")
      set_tests_properties(${t} PROPERTIES
        ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp")
    endif()
    if(lock STREQUAL "ports")
      krax_ports_test(${t} ${A_TIMEOUT})
    elseif(lock)
      set_tests_properties(${t} PROPERTIES RESOURCE_LOCK "${lock}")
    endif()
  endforeach()
  if(NOT TARGET ${A_LABEL}_tests)
    add_custom_target(${A_LABEL}_tests)
  endif()
  add_dependencies(${A_LABEL}_tests ${program})
endfunction()

# krax_fuzzer(name SOURCES ... [LIBS ...]): a libFuzzer target; krax_fuzz_tests() registers the runs.
function(krax_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # The files the target writes go under its own folder (fuzz/fuzz_work.h).
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_work)
  file(MAKE_DIRECTORY ${work})
  target_compile_definitions(${name} PRIVATE KRAX_FUZZ_WORK="${work}")
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(dirs ${corpus})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  set_property(TARGET ${name} PROPERTY KRAX_FUZZ_DIRS ${dirs})
  set_property(GLOBAL APPEND PROPERTY KRAX_FUZZERS ${name})
endfunction()

# krax_fuzz_tests(): one ctest run per fuzz target (label fuzz), once every target is known. The runs
# share KRAX_FUZZ_SECONDS of wall time when ctest runs KRAX_FUZZ_JOBS of them at once, so the stage keeps
# its length however many targets there are; each run gets at least one second. The custom target
# `fuzzers` builds the fuzz targets and only the libraries they link.
function(krax_fuzz_tests)
  get_property(fuzzers GLOBAL PROPERTY KRAX_FUZZERS)
  list(LENGTH fuzzers n)
  if(n EQUAL 0)
    return()
  endif()
  set(at_once ${KRAX_FUZZ_JOBS})
  if(at_once GREATER n)
    set(at_once ${n})
  endif()
  math(EXPR each "${KRAX_FUZZ_SECONDS} * ${at_once} / ${n}")
  if(each LESS 1)
    set(each 1)
  endif()
  math(EXPR timeout "${each} + 300")
  message(STATUS "fuzz: ${n} targets, ${each} s each, ${at_once} at once")
  add_custom_target(fuzzers DEPENDS ${fuzzers})
  foreach(name ${fuzzers})
    get_property(dirs TARGET ${name} PROPERTY KRAX_FUZZ_DIRS)
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> -max_total_time=${each} -rss_limit_mb=4096 ${dirs})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
  endforeach()
endfunction()

# krax_bench(name SOURCES ... [LIBS ...])
function(krax_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${KRAX_TREE_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
