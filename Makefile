# The two commands of the README's Quick start, and the longer runs.
#   make demo    build the program, lay out a sample LORD tree under build/demo, run it
#   make test    build and run every test, plainly and under ASan + UBSan
#   make bench   the benchmarks (not part of make test)
#   make stress  the long fault, kill and fuzzing runs
# Building and installing:
#   make         build build/quoxcfg and the tests (BUILD_TESTING=OFF: the program alone)
#   make install build the program alone and install it, stripped, with its
#                manual page and README, to PREFIX (/usr/local), under DESTDIR
#                when given
#   make package the Debian package, build/quoxcfg_<version>_<arch>.deb
#   make deps    install the Debian packages the build and the tests need
# Only deps, demo, test (and its parts), bench and stress install packages;
# the build, install and package take what is there.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
DEMO_BUILD := build-demo
FUZZ_BUILD := build-fuzz
BUILD_TESTING ?= ON
PREFIX ?= /usr/local
DESTDIR ?=
DEMO_DEPS := cmake g++ make pkg-config libncurses-dev
DEPS := $(DEMO_DEPS) libgtest-dev libvterm-dev acl
TEST_EXTRAS := --optional dosbox nasm strace

.PHONY: all deps build install package test test-extras test-plain test-asan test-format \
	test-fuzz-smoke demo bench stress clean

# The steps install packages and configure build trees in the order given.
.NOTPARALLEL:

all: build

deps:
	@tools/install-deps.sh $(DEPS)

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$(BUILD_TESTING) \
	  >/dev/null || { echo "make: configuring $(BUILD) failed; 'make deps' installs what the" \
	  "build needs, 'make BUILD_TESTING=OFF' builds the program without the tests" >&2; exit 1; }
	@cmake --build $(BUILD) -j $(JOBS)

# The program and its manual page alone, not the tests: a build tree made
# here has none (and needs no GoogleTest); one made before keeps its
# settings. The binary goes in without its debug information.
INSTALL_SETTINGS = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DBUILD_TESTING=OFF)
install:
	@cmake -S . -B $(BUILD) $(INSTALL_SETTINGS) >/dev/null || { echo "make: configuring" \
	  "$(BUILD) failed; 'make deps' installs what the build needs" >&2; exit 1; }
	@cmake --build $(BUILD) -j $(JOBS) --target quoxcfg_installed
	@DESTDIR='$(abspath $(DESTDIR))' cmake --install $(BUILD) --prefix '$(abspath $(PREFIX))' --strip

package: build
	@cd $(BUILD) && cpack -G DEB

test: test-format test-plain test-asan test-fuzz-smoke

# The layout of the sources, as .clang-format says.
test-format:
	@tools/install-deps.sh clang-format
	@tools/check-format.sh

# The extras come before the build is configured: the build looks for nasm.
test-plain: deps test-extras
	@$(MAKE) --no-print-directory build BUILD_TESTING=ON
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUOX_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

test-extras:
	@tools/install-deps.sh $(TEST_EXTRAS)

FUZZ_SMOKE_SECONDS ?= 10
STRESS_FUZZ_SECONDS ?= 300

# Each fuzzer briefly, built with clang; skipped with a note when clang or
# its fuzzing runtime cannot be had.
test-fuzz-smoke:
	@tools/install-deps.sh --optional clang libclang-rt-14-dev
	@tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# Every fault point, many kills, and minutes of fuzzing per target.
stress: deps
	@$(MAKE) --no-print-directory build BUILD_TESTING=ON
	@tools/install-deps.sh --optional strace clang libclang-rt-14-dev
	@cd $(BUILD) && QUOX_STRESS=full ctest --output-on-failure -R '^Stress' --timeout 3600
	@tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(STRESS_FUZZ_SECONDS)

# The program alone, in a tree of its own without the tests (no GoogleTest
# or libvterm needed); the sample tree goes to build/demo as before.
demo:
	@tools/install-deps.sh $(DEMO_DEPS)
	@cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DQUOX_BENCH=OFF >/dev/null
	@cmake --build $(DEMO_BUILD) -j $(JOBS) --target quoxcfg
	@tools/make-demo.sh $(DEMO_BUILD) $(BUILD)/demo

# Each benchmark beside the tool an operator would use instead, as ratios;
# prints its figures and never fails on a time. The terminal benchmark uses
# the end-to-end harness, so the tree is built with the tests.
bench: deps
	@$(MAKE) --no-print-directory build BUILD_TESTING=ON
	@tools/install-deps.sh hyperfine dialog time
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEMO_BUILD) $(FUZZ_BUILD)
