# Shared helpers for the subsystem libraries, their tests and benchmarks.

set(QON_WARNINGS -Wall -Wextra)

if(QON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QON_FUZZ)
  # Coverage instrumentation for every library; the fuzz programs add libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QON_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# qon_library(<target> DEPS <targets...> [PUBLIC_LIBS <libs...>] [TEST_LIBS <libs...>])
# Builds a static library from every .cpp in the calling folder (tests and
# benchmarks excluded). The repository root is the include root, so includes
# name their folder: #include "QonBasicLibs/core/QonZSpinLock.h".
# TEST_LIBS are linked into the test program only (independent checkers).
function(qon_library target)
  cmake_parse_arguments(Q "" "" "DEPS;PUBLIC_LIBS;TEST_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QON_WARNINGS})
  target_link_libraries(${target} PUBLIC ${Q_DEPS} ${Q_PUBLIC_LIBS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests AND QON_BUILD_TESTS)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tsrcs)
      add_executable(${target}_tests ${tsrcs})
      target_compile_options(${target}_tests PRIVATE ${QON_WARNINGS})
      target_compile_definitions(${target}_tests PRIVATE
        QON_TEST_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
      target_link_libraries(${target}_tests PRIVATE ${target} ${Q_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QON_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
    endif()
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench AND QON_BUILD_BENCHMARKS AND benchmark_FOUND)
    file(GLOB bsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
    if(bsrcs)
      add_executable(${target}_bench ${bsrcs})
      target_compile_options(${target}_bench PRIVATE ${QON_WARNINGS})
      target_link_libraries(${target}_bench PRIVATE ${target} ${Q_TEST_LIBS} benchmark::benchmark benchmark::benchmark_main)
      # Every benchmark also runs once as a quick test so it keeps working.
      if(QON_BUILD_TESTS)
        add_test(NAME ${target}_bench_smoke COMMAND ${target}_bench --benchmark_min_time=0.0001)
      endif()
    endif()
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
    qon_fuzzers(${target})
  endif()
endfunction()

if(QON_BUILD_TESTS)
  include(GoogleTest)
endif()

# qon_fuzzers(<library target>): every fuzz/*.cpp of the calling folder is one
# fuzz target defining LLVMFuzzerTestOneInput. With QON_FUZZ (clang) they link
# libFuzzer; otherwise a replay driver, and each runs once as a smoke test over
# its seed folder fuzz/seeds/<name>/ when present.
function(qon_fuzzers target)
  file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f IN LISTS fsrcs)
    get_filename_component(name ${f} NAME_WE)
    set(exe ${target}_fuzz_${name})
    if(QON_FUZZ)
      add_executable(${exe} ${f})
      target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${exe} ${f} ${PROJECT_SOURCE_DIR}/cmake/FuzzReplayMain.cpp)
    endif()
    target_compile_options(${exe} PRIVATE ${QON_WARNINGS})
    target_link_libraries(${exe} PRIVATE ${target})
    set_property(GLOBAL APPEND PROPERTY QON_FUZZ_TARGETS ${exe})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name})
    if(QON_BUILD_TESTS AND NOT QON_FUZZ)
      add_test(NAME ${exe}_smoke COMMAND ${exe} ${seeds})
    endif()
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${CMAKE_CURRENT_BINARY_DIR}/${exe} ${seeds}\n")
  endforeach()
endfunction()

file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
