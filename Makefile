# The two commands of the README's Quick start, and the longer runs.
#   make demo    build, lay out a sample LORD tree under build/demo, run it
#   make test    build and run every test, plainly and under ASan + UBSan
#   make bench   the benchmarks (not part of make test)
#   make stress  the long fault, kill and fuzzing runs

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
DEPS := cmake g++ make pkg-config libncurses-dev libgtest-dev libvterm-dev acl
TEST_EXTRAS := --optional dosbox nasm strace

.PHONY: all deps build test test-extras test-plain test-asan test-format demo bench stress clean

all: build

deps:
	@tools/install-deps.sh $(DEPS)

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: test-format test-plain test-asan test-fuzz-smoke

# The layout of the sources, as .clang-format says.
test-format:
	@tools/install-deps.sh clang-format
	@tools/check-format.sh

# The extras come before the build is configured: the build looks for nasm.
test-plain: test-extras build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUOX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

test-extras:
	@tools/install-deps.sh $(TEST_EXTRAS)

FUZZ_BUILD := build-fuzz
FUZZ_SMOKE_SECONDS ?= 10
STRESS_FUZZ_SECONDS ?= 300

# Each fuzzer briefly, built with clang; skipped with a note when clang or
# its fuzzing runtime cannot be had.
test-fuzz-smoke:
	@tools/install-deps.sh --optional clang libclang-rt-14-dev
	@tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# Every fault point, many kills, and minutes of fuzzing per target.
stress: build
	@tools/install-deps.sh --optional strace clang libclang-rt-14-dev
	@cd $(BUILD) && QUOX_STRESS=full ctest --output-on-failure -R '^Stress' --timeout 3600
	@tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(STRESS_FUZZ_SECONDS)

demo: build
	@tools/make-demo.sh $(BUILD)

# Each benchmark beside the tool an operator would use instead, as ratios;
# prints its figures and never fails on a time.
bench: build
	@tools/install-deps.sh hyperfine dialog
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
