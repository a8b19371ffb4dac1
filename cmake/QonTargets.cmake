# Shared helpers for the subsystem libraries, their tests and benchmarks.

set(QON_WARNINGS -Wall -Wextra)

# The interpreter of the tests' python oracles: the system's python3, where
# scripts/install-deps puts Debian's numpy (a version manager's python3 that
# comes first on PATH may lack it).
find_program(QON_TEST_PYTHON_PROGRAM NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT QON_TEST_PYTHON_PROGRAM)
  find_program(QON_TEST_PYTHON_PROGRAM NAMES python3)
endif()

if(QON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' metadata holds millions of pointers: as position-independent
  # programs each needs a run-time relocation, a third of every test program.
  # Fixed-address programs keep the reports and save several gigabytes.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
# Line tables are all a sanitizer report or a backtrace needs; full debug
# information would make the trees a third larger ("full" for gdb). Trees
# that are built once and thrown away (CI) take none: the code is the same,
# only the build is cheaper.
set(QON_DEBUG_INFO lines CACHE STRING "Debug information of Debug and RelWithDebInfo trees: none, lines or full")
set_property(CACHE QON_DEBUG_INFO PROPERTY STRINGS none lines full)
if(QON_DEBUG_INFO STREQUAL "none")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g0>)
elseif(QON_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(NOT QON_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "QON_DEBUG_INFO is none, lines or full, not ${QON_DEBUG_INFO}")
endif()
if(QON_FUZZ)
  # Coverage instrumentation for every library; the fuzz programs add libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QON_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Test programs are most of the build, and a third of each test source's
# compile is parsing GoogleTest and the standard library again: each test
# program parses them once, into a precompiled header.
option(QON_TEST_PCH "Test programs use a precompiled header of GoogleTest and the standard library" ON)
# Extra compile options of the test programs' own sources (the sanitizer run
# of CI compiles them -O0: instrumented -O1 test sources cost twice as much).
set(QON_TEST_COMPILE_OPTIONS "" CACHE STRING "Extra compile options of the test sources")
# The fuzz targets and their seed replays (CI builds and replays them in the
# sanitizer tree only: uninstrumented replays there would only repeat them).
option(QON_BUILD_FUZZERS "Build the fuzz targets and replay their seeds as tests" ON)
# Test sources compiled in groups, each group one translation unit that
# parses the project's headers and instantiates GoogleTest's templates once
# for all its sources (about 40 % cheaper; CI takes it, as its trees are
# built once). The groups are fixed in cmake/test-unity-groups.txt, so a new
# or renamed test source is compiled alone and cannot break another group.
option(QON_TEST_UNITY "Compile the test sources in the groups of cmake/test-unity-groups.txt" OFF)
if(QON_TEST_UNITY)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/test-unity-groups.txt unity_lines REGEX "^[^#]")
  set(QON_TEST_UNITY_PATHS "")
  set(QON_TEST_UNITY_GROUPS "")
  foreach(line IN LISTS unity_lines)
    string(REGEX MATCH "^([^ ]+) +([^ ]+)$" matched "${line}")
    if(NOT matched)
      message(FATAL_ERROR "cmake/test-unity-groups.txt: not \"<group> <path>\": ${line}")
    endif()
    list(APPEND QON_TEST_UNITY_GROUPS ${CMAKE_MATCH_1})
    list(APPEND QON_TEST_UNITY_PATHS ${CMAKE_MATCH_2})
  endforeach()
endif()
function(qon_test_program_build exe)
  target_compile_options(${exe} PRIVATE ${QON_TEST_COMPILE_OPTIONS})
  if(QON_TEST_UNITY)
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # A group includes its sources as headers: GCC then takes a fixture's
    # file-local base class for a header's.
    target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
    get_target_property(usrcs ${exe} SOURCES)
    foreach(src IN LISTS usrcs)
      get_filename_component(abs ${src} ABSOLUTE)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
      list(FIND QON_TEST_UNITY_PATHS ${rel} at)
      if(at GREATER -1)
        list(GET QON_TEST_UNITY_GROUPS ${at} group)
        set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${group})
      endif()
    endforeach()
  endif()
  get_target_property(srcs ${exe} SOURCES)
  list(LENGTH srcs nsrcs)
  # The header costs about as much as two sources save.
  if(QON_TEST_PCH AND nsrcs GREATER 3)
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> <vector> <string> <cstring> <cstdint> <cstdio>
      <cstdlib> <cmath> <memory> <algorithm> <filesystem> <fstream> <sstream>)
    # GCC 12 loses the system-header mark of what comes from a precompiled
    # header and then reports its own std::string and std::vector inlines at
    # -O1 and -O2 (its known false -Warray-bounds, -Wstringop-overflow and
    # -Wstringop-overread); the libraries' sources keep these warnings.
    target_compile_options(${exe} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# The libraries' sources parse the standard library's common headers from a
# precompiled header of each library (CI: ON, as its trees are built once; a
# developer's tree keeps each source's own includes checked).
option(QON_LIB_PCH "Libraries use a precompiled header of the standard library" OFF)

# The sanitizer run of CI builds and runs only what parses outside data or
# manages memory and threads: what each library names with SANITIZER_CI (see
# qon_library). `make test-asan` runs everything.
option(QON_SANITIZER_CI "Only the tests and fuzz replays that libraries name with SANITIZER_CI" OFF)

# Instrumented programs run several times slower, and a suite that drives
# the desktop program runs three processes at once (the test, the program
# with its threads, Xvfb). The sanitizer trees, which run each suite in one
# process (QON_TESTS_PER_SUITE), therefore give their tests
# QON_TEST_WAIT_SCALE in the environment (the desktop tests' waits for a
# window, a picture or a control are that many times as long) and count each
# desktop suite (QON_DESKTOP_SUITES) as QON_DESKTOP_SUITE_PROCESSORS of
# ctest's jobs, so that `ctest -j` does not run the machine over; a desktop
# suite, one process for all its program starts, may take
# QON_DESKTOP_SUITE_TIMEOUT seconds there (the longest take about 9 minutes
# sanitized). The normal tree keeps 1, 1 and ctest's timeout: its waits and
# its parallel run are as written.
if(QON_SANITIZE)
  set(qon_wait_scale 4)
  set(qon_desktop_processors 3)
  set(qon_desktop_timeout 1800)
else()
  set(qon_wait_scale 1)
  set(qon_desktop_processors 1)
  set(qon_desktop_timeout 0)
endif()
set(QON_TEST_WAIT_SCALE ${qon_wait_scale} CACHE STRING "How many times as long the desktop tests wait (per-suite runs)")
set(QON_DESKTOP_SUITE_PROCESSORS ${qon_desktop_processors} CACHE STRING
  "The jobs of ctest -j a desktop suite counts as (per-suite runs)")
set(QON_DESKTOP_SUITE_TIMEOUT ${qon_desktop_timeout} CACHE STRING
  "Seconds a desktop suite may take (per-suite runs; 0 for ctest's timeout)")
set(QON_DESKTOP_SUITES "^([A-Za-z]+/)?BrelmonteProgram[A-Za-z]*X11$" CACHE STRING
  "The suites that drive the desktop program (a regular expression)")

# qon_library(<target> DEPS <targets...> [PUBLIC_LIBS <libs...>] [TEST_LIBS <libs...>]
#             [BENCH_LIBS <libs...>] [SUBDIRS <folders...>] [SANITIZER_CI <parts...>])
# Builds a static library from every .cpp in the calling folder (tests and
# benchmarks excluded). The repository root is the include root, so includes
# name their folder: #include "QonBasicLibs/core/QonZSpinLock.h".
# TEST_LIBS are linked into the test program only (independent checkers).
# BENCH_LIBS are linked into the benchmark program only (peers measured in
# the same run).
# SUBDIRS name subfolders that belong to the same library: their sources join
# the library, their tests/, bench/ and fuzz/ join the library's programs.
# SANITIZER_CI names the parts the sanitizer run of CI takes (QON_SANITIZER_CI):
# "fuzz" (the fuzz replays), "tests" (every test), a subfolder (its tests/) or
# one test source (tests/ClipboardTest.cpp). A part that does not exist stops
# the configuration, so the list cannot go stale.
function(qon_library target)
  cmake_parse_arguments(Q "" "" "DEPS;PUBLIC_LIBS;TEST_LIBS;BENCH_LIBS;SUBDIRS;SANITIZER_CI" ${ARGN})
  set(qdirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sd IN LISTS Q_SUBDIRS)
    list(APPEND qdirs ${CMAKE_CURRENT_SOURCE_DIR}/${sd})
  endforeach()
  set(srcs "")
  set(tsrcs "")
  set(bsrcs "")
  foreach(d IN LISTS qdirs)
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
    if(QON_BUILD_TESTS)
      file(GLOB t CONFIGURE_DEPENDS ${d}/tests/*.cpp)
      list(APPEND tsrcs ${t})
    endif()
    file(GLOB b CONFIGURE_DEPENDS ${d}/bench/*.cpp)
    list(APPEND bsrcs ${b})
  endforeach()
  if(NOT srcs)
    # A library whose folders hold no sources is skipped.
    return()
  endif()
  qon_sanitizer_ci_parts(fuzz_ci tsrcs_ci "${Q_SANITIZER_CI}" "${Q_SUBDIRS}")
  if(QON_SANITIZER_CI AND QON_BUILD_TESTS)
    set(tsrcs ${tsrcs_ci})
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  list(LENGTH srcs nlib)
  if(QON_LIB_PCH AND nlib GREATER 3)
    set(pch "")
    foreach(h vector string cstring cstdint cstdio cstdlib cmath memory algorithm mutex atomic functional)
      list(APPEND pch "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${pch})
    # GCC 12's false alarms on std::string and std::vector inlines from a
    # precompiled header, as in the test programs (the libraries' own
    # builds without it keep these warnings).
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  target_compile_options(${target} PRIVATE ${QON_WARNINGS})
  target_link_libraries(${target} PUBLIC ${Q_DEPS} ${Q_PUBLIC_LIBS})
  if(QON_BUILD_TESTS)
    if(tsrcs)
      add_executable(${target}_tests ${tsrcs})
      target_compile_options(${target}_tests PRIVATE ${QON_WARNINGS})
      target_compile_definitions(${target}_tests PRIVATE
        QON_TEST_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus"
        QON_TEST_PYTHON="${QON_TEST_PYTHON_PROGRAM}")
      target_link_libraries(${target}_tests PRIVATE ${target} ${Q_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
      qon_test_program_build(${target}_tests)
      set_property(GLOBAL APPEND PROPERTY QON_SANITIZER_CI_TARGETS ${target}_tests)
      if(QON_TESTS_PER_SUITE)
        set(suites ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests_suites.cmake)
        if(NOT EXISTS ${suites})
          file(WRITE ${suites} "")
        endif()
        add_custom_command(TARGET ${target}_tests POST_BUILD
          COMMAND ${CMAKE_COMMAND} -DTEST_EXE=$<TARGET_FILE:${target}_tests> -DOUT=${suites}
                  -DTEST_TMP=${CMAKE_BINARY_DIR}/test-tmp -DWAIT_SCALE=${QON_TEST_WAIT_SCALE}
                  -DDESKTOP_SUITES=${QON_DESKTOP_SUITES} -DDESKTOP_PROCESSORS=${QON_DESKTOP_SUITE_PROCESSORS}
                  -DDESKTOP_TIMEOUT=${QON_DESKTOP_SUITE_TIMEOUT}
                  -P ${PROJECT_SOURCE_DIR}/cmake/QonSuiteTests.cmake
          VERBATIM)
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites})
      else()
        gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
          PROPERTIES ENVIRONMENT "QON_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
      endif()
    endif()
  endif()
  if(QON_BUILD_BENCHMARKS AND benchmark_FOUND AND NOT QON_SANITIZER_CI)
    if(bsrcs)
      add_executable(${target}_bench ${bsrcs})
      target_compile_options(${target}_bench PRIVATE ${QON_WARNINGS})
      target_compile_definitions(${target}_bench PRIVATE QON_TEST_PYTHON="${QON_TEST_PYTHON_PROGRAM}")
      target_link_libraries(${target}_bench PRIVATE ${target} ${Q_TEST_LIBS} ${Q_BENCH_LIBS} benchmark::benchmark benchmark::benchmark_main)
      # Every benchmark also runs once as a quick test so it keeps working.
      if(QON_BUILD_TESTS)
        # The other programs' runs (Peer) and the 24-megapixel pictures are
        # what the benchmarks compare and scale with, not code of ours to
        # keep working: the smoke run leaves them out.
        add_test(NAME ${target}_bench_smoke COMMAND ${target}_bench --benchmark_min_time=0.0001
                 "--benchmark_filter=-Peer|24MP")
      endif()
    endif()
  endif()
  if(QON_BUILD_FUZZERS AND (fuzz_ci OR NOT QON_SANITIZER_CI))
    foreach(d IN LISTS qdirs)
      if(EXISTS ${d}/fuzz)
        qon_fuzzers(${target} ${d})
      endif()
    endforeach()
  endif()
endfunction()

# qon_sanitizer_ci_parts(<fuzz var> <tests var> <parts> <subfolders>): whether
# the fuzz replays and which test sources of the calling folder's library the
# parts name.
function(qon_sanitizer_ci_parts fuzz_var tests_var parts subdirs)
  set(fuzz OFF)
  set(tests "")
  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(p IN LISTS parts)
    if(p STREQUAL "fuzz")
      set(fuzz ON)
      continue()
    elseif(p STREQUAL "tests")
      set(globs ${here}/tests/*.cpp)
      foreach(sd IN LISTS subdirs)
        list(APPEND globs ${here}/${sd}/tests/*.cpp)
      endforeach()
    elseif(p IN_LIST subdirs)
      set(globs ${here}/${p}/tests/*.cpp)
    elseif(p MATCHES "(^|/)tests/[^/]+\\.cpp$" AND EXISTS ${here}/${p})
      set(globs ${here}/${p})
    else()
      message(FATAL_ERROR "SANITIZER_CI: ${p} is not fuzz, tests, a subfolder of the library or one of its test sources")
    endif()
    file(GLOB t CONFIGURE_DEPENDS ${globs})
    if(NOT t)
      message(FATAL_ERROR "SANITIZER_CI: ${p} holds no test sources")
    endif()
    list(APPEND tests ${t})
  endforeach()
  list(REMOVE_DUPLICATES tests)
  set(${fuzz_var} ${fuzz} PARENT_SCOPE)
  set(${tests_var} ${tests} PARENT_SCOPE)
endfunction()

if(QON_BUILD_TESTS)
  include(GoogleTest)
endif()

# qon_fuzzers(<library target> <folder>): every fuzz/*.cpp of the folder is one
# fuzz target defining LLVMFuzzerTestOneInput. With QON_FUZZ (clang) they link
# libFuzzer; otherwise a replay driver, and each runs once as a smoke test over
# its seed folder fuzz/seeds/<name>/ when present.
function(qon_fuzzers target dir)
  file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
  foreach(f IN LISTS fsrcs)
    get_filename_component(name ${f} NAME_WE)
    set(exe ${target}_fuzz_${name})
    if(QON_FUZZ)
      add_executable(${exe} ${f})
      target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${exe} ${f})
      target_link_libraries(${exe} PRIVATE qon_fuzz_replay)
    endif()
    target_compile_options(${exe} PRIVATE ${QON_WARNINGS})
    target_link_libraries(${exe} PRIVATE ${target})
    set_property(GLOBAL APPEND PROPERTY QON_FUZZ_TARGETS ${exe})
    set_property(GLOBAL APPEND PROPERTY QON_SANITIZER_CI_TARGETS ${exe})
    set(seeds ${dir}/fuzz/seeds/${name})
    if(QON_BUILD_TESTS AND NOT QON_FUZZ)
      add_test(NAME ${exe}_smoke COMMAND ${exe} ${seeds})
    endif()
    # A line "// fuzz-max-len: N" in the target raises libFuzzer's input
    # size limit (otherwise taken from the seeds) for inputs that can be large.
    file(STRINGS ${f} maxlen REGEX "^// fuzz-max-len: [0-9]+$" LIMIT_COUNT 1)
    string(REGEX REPLACE "^// fuzz-max-len: " "" maxlen "${maxlen}")
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${CMAKE_CURRENT_BINARY_DIR}/${exe} ${seeds} ${maxlen}\n")
  endforeach()
endfunction()

file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
# The replay driver (main) of the fuzz targets in builds without libFuzzer,
# compiled once for them all.
if(NOT QON_FUZZ)
  add_library(qon_fuzz_replay STATIC ${PROJECT_SOURCE_DIR}/cmake/FuzzReplayMain.cpp)
  target_compile_options(qon_fuzz_replay PRIVATE ${QON_WARNINGS})
endif()
