# Shared helpers for the subsystem libraries, their tests and benchmarks.

set(QON_WARNINGS -Wall -Wextra)

if(QON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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
      target_link_libraries(${target}_bench PRIVATE ${target} benchmark::benchmark benchmark::benchmark_main)
      # Every benchmark also runs once as a quick test so it keeps working.
      if(QON_BUILD_TESTS)
        add_test(NAME ${target}_bench_smoke COMMAND ${target}_bench --benchmark_min_time=0.0001)
      endif()
    endif()
  endif()
endfunction()

if(QON_BUILD_TESTS)
  include(GoogleTest)
endif()
