# Thin wrapper over CMake/Ninja. `make test` builds and runs every test from a
# fresh clone; `make test-asan` does the same under ASan+UBSan (`make
# test-asan-ci` the part of it that CI runs).
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
# Debug information of the trees: lines (line tables, enough for backtraces
# and sanitizer reports), full (for gdb) or none (CI: same code, cheaper build).
DEBUG_INFO ?= lines
CMAKE_GEN = -G Ninja -DQON_DEBUG_INFO=$(DEBUG_INFO)
# Extra compile options of the test programs' own sources in the normal tree
# (CI: -O1; the libraries they test keep the build type's optimisation).
TEST_COMPILE_OPTIONS ?=
# Whether the normal tree builds the fuzz targets and replays their seeds
# (CI: OFF, the sanitizer tree does both).
FUZZERS ?= ON
# Whether the test sources are compiled in the groups of
# cmake/test-unity-groups.txt (CI: ON; a tree built once costs less so).
TEST_UNITY ?= OFF
# Whether each library parses the standard headers from a precompiled header
# (CI: ON).
LIB_PCH ?= OFF

.PHONY: all build check-layers test test-asan test-asan-ci test-tsan fuzz clean run run-app bench-develop bench-thumbnails

all: build

build:
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) "-DQON_TEST_COMPILE_OPTIONS=$(TEST_COMPILE_OPTIONS)" \
	  -DQON_BUILD_FUZZERS=$(FUZZERS) -DQON_TEST_UNITY=$(TEST_UNITY) -DQON_LIB_PCH=$(LIB_PCH)
	cmake --build build -j $(JOBS)

# No file may include a header of a higher layer (docs/ARCHITECTURE.md).
check-layers:
	scripts/check-layers

test: check-layers
	$(MAKE) build
	ctest --test-dir build --output-on-failure -j $(JOBS) --timeout 600

# Optimised lightly (-O1, as the sanitizers advise): instrumented -O0 code is
# several times slower. GCC's may-be-uninitialized analysis gives false alarms
# inside the standard library's regex at -O1 with the sanitizers; the normal
# tree (-O2) keeps that warning. Instrumented programs start slowly, so each
# suite runs in one process.
ASAN_FLAGS = -O1 -Wno-maybe-uninitialized
ASAN_CMAKE = -DCMAKE_BUILD_TYPE=Debug -DQON_SANITIZE=ON -DQON_BUILD_BENCHMARKS=OFF \
  -DQON_TESTS_PER_SUITE=ON "-DCMAKE_CXX_FLAGS=$(ASAN_FLAGS)" "-DCMAKE_C_FLAGS=$(ASAN_FLAGS)"
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt
test-asan:
	cmake -S . -B build-asan $(CMAKE_GEN) $(ASAN_CMAKE)
	cmake --build build-asan -j $(JOBS)
	$(ASAN_ENV) ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 900

# The sanitizer run of CI: the suites that parse outside data or manage memory
# and threads, as each library names them (SANITIZER_CI in its CMakeLists.txt),
# and the fuzz replays, with only the libraries they link. Their test sources
# are compiled -O0 (instrumented -O1 test code costs twice as much to build;
# the libraries keep -O1).
test-asan-ci:
	cmake -S . -B build-asan-ci $(CMAKE_GEN) $(ASAN_CMAKE) -DQON_SANITIZER_CI=ON -DQON_TEST_COMPILE_OPTIONS=-O0 \
	  -DQON_TEST_UNITY=$(TEST_UNITY) -DQON_LIB_PCH=$(LIB_PCH)
	cmake --build build-asan-ci -j $(JOBS) --target sanitizer-ci
	$(ASAN_ENV) ctest --test-dir build-asan-ci --output-on-failure -j $(JOBS) --timeout 900

test-tsan:
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQON_TSAN=ON -DQON_BUILD_BENCHMARKS=OFF
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout 900 -R 'Stress|Thread'

# The main job: develops the bundled sample into out/.
SAMPLE = resources/sample/canon_powershot_g2_CRW_0304.CRW
run:
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build build -j $(JOBS) --target develop
	mkdir -p out
	build/tools/develop/develop $(SAMPLE) out/$(basename $(notdir $(SAMPLE))).jpg

# The desktop program on the bundled sample's folder (needs an X display).
run-app:
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build build -j $(JOBS) --target brelmonte
	build/Brelmonte/brelmonte $(abspath $(dir $(SAMPLE)))

# The develop program against dcraw_emu on the bundled sample.
bench-develop:
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build build -j $(JOBS) --target develop
	tools/develop/bench build/tools/develop/develop $(SAMPLE)

# The browser's thumbnail times on 200 corpus raws and the CPU of opening
# 200 frames uncached and cached (Xvfb; prints figures).
bench-thumbnails:
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build build -j $(JOBS) --target qon_app_tests
	build/Brelmonte/qon_app_tests --gtest_also_run_disabled_tests \
	  --gtest_filter='BrelmonteProgramBrowserX11.DISABLED_ThumbnailTimesOnTwoHundredRaws:BrelmonteProgramLargeFolderX11.DISABLED_CpuOfOpeningTwoHundredFrames/Wide'

clean:
	rm -rf build build-asan build-asan-ci build-tsan build-fuzz

# Fuzzing with libFuzzer (clang): every fuzz target runs FUZZ_SECONDS.
FUZZ_SECONDS ?= 120
fuzz:
	cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DQON_FUZZ=ON -DQON_SANITIZE=ON -DQON_BUILD_TESTS=OFF -DQON_BUILD_BENCHMARKS=OFF
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)
