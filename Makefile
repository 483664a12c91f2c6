# The two commands of the quick start, and a few more.
#   make demo    build and run scanproc on the built-in sample
#   make test    release and sanitizer builds, all tests on both
#   make test-clang  a clang build, all tests with the plain kernels forced
#   make windows     the library cross-compiled for 32-bit Windows (MinGW-w64)
#   make test-windows  the test suites cross-compiled and run under Wine
#   make bench   the benchmark table against the peer (LEVEL=plain|avx2|avx512
#                forces the instruction set of both)
#   make fuzz    every fuzz harness for FUZZ_SECONDS (60) each
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
WERROR ?= OFF
DEMO_DIR ?= scanproc-demo
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 2

CONFIGURE = cmake -S . -DIMAGEPROCESSING_WARNINGS_AS_ERRORS=$(WERROR)

.PHONY: all deps release asan clang windows windows-tests demo test test-clang test-windows bench fuzz fuzz-check clean

all: release

deps:
	@scripts/install-deps

release: deps
	@$(CONFIGURE) -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DIMAGEPROCESSING_BUILD_BENCH=OFF > /dev/null
	@cmake --build $(BUILD)/release -j $(JOBS)

asan: deps
	@$(CONFIGURE) -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMAGEPROCESSING_SANITIZE=ON \
	  -DIMAGEPROCESSING_BUILD_BENCH=OFF > /dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)

# Clang compiles every build of the kernels; the tests then run the plain ones.
clang:
	@scripts/install-deps --ci
	@CXX=clang++ $(CONFIGURE) -B $(BUILD)/clang -DCMAKE_BUILD_TYPE=Release -DIMAGEPROCESSING_BUILD_BENCH=OFF > /dev/null
	@cmake --build $(BUILD)/clang -j $(JOBS)

# The library, and where Little CMS 2's source is in the cache (make
# windows-tests fetches it) also "lcms.dll" and scanproc.exe (PNM files only).
windows:
	@scripts/install-deps --ci
	@$(CONFIGURE) -B $(BUILD)/windows --toolchain cmake/toolchains/mingw-w64-i686.cmake \
	  -DIMAGEPROCESSING_BUILD_TESTS=OFF -DIMAGEPROCESSING_BUILD_BENCH=OFF > /dev/null
	@cmake --build $(BUILD)/windows -j $(JOBS)

# The suites under Wine in a prefix of their own inside the build folder; no
# display is needed.
WINE_ENV = WINEPREFIX=$(abspath $(BUILD))/windows-tests/wine WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d DISPLAY=
windows-tests:
	@scripts/install-deps --windows
	@$(CONFIGURE) -B $(BUILD)/windows-tests --toolchain cmake/toolchains/mingw-w64-i686.cmake \
	  -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DIMAGEPROCESSING_BUILD_BENCH=OFF > /dev/null
	@cmake --build $(BUILD)/windows-tests -j $(JOBS)

test-windows: windows-tests
	@$(WINE_ENV) wineboot --init
	cd $(BUILD)/windows-tests && $(WINE_ENV) ctest -j $(JOBS) --output-on-failure
	@$(WINE_ENV) wineserver --wait

demo: release
	$(BUILD)/release/bin/scanproc demo $(DEMO_DIR)

test: release asan
	cd $(BUILD)/release && ctest -j $(JOBS) --output-on-failure
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -j $(JOBS) --output-on-failure

test-clang: clang
	cd $(BUILD)/clang && IMAGEPROCESSING_TEST_PROCESSOR_LEVEL=plain ctest -j $(JOBS) --output-on-failure

bench:
	@scripts/install-deps --bench
	@$(CONFIGURE) -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DIMAGEPROCESSING_BUILD_TESTS=OFF \
	  -DIMAGEPROCESSING_BUILD_BENCH=ON > /dev/null
	@cmake --build $(BUILD)/bench -j $(JOBS) --target imageprocessing_bench
	$(BUILD)/bench/bin/imageprocessing_bench $(if $(LEVEL),--level=$(LEVEL)) $(BENCH_ARGS)

fuzz fuzz-check:
	@scripts/install-deps --fuzz
	@JOBS=$(FUZZ_JOBS) BUILD=$(BUILD) scripts/run-fuzz $(if $(filter fuzz-check,$@),--check,$(FUZZ_SECONDS))

clean:
	rm -rf $(BUILD) $(DEMO_DIR)
