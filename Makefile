# The two commands of the README's Quick start, and the longer runs.
#   make demo    build the program, lay out a sample LORD tree under build/demo, run it
#   make test    build and run every test, plainly and under ASan + UBSan
#   make bench   the benchmarks (not part of make test)
#   make stress  the long fault, kill and fuzzing runs
# Building and installing:
#   make         build build/quoxcfg and the tests (BUILD_TESTING=OFF: the program alone)
#   make install build the program alone (in build-release/, without the tests
#                or their fault seam) and install it, stripped, with its
#                manual page and README, to PREFIX (/usr/local), under DESTDIR
#                when given
#   make package the Debian package of that program, build/quoxcfg_<version>_<arch>.deb
#   make deps    install the Debian packages the build and the tests need
# Only deps, demo, test (and its parts), bench and stress install packages;
# the build, install and package take what is there.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
DEMO_BUILD := build-demo
RELEASE_BUILD := build-release
FUZZ_BUILD := build-fuzz
BUILD_TESTING ?= ON
PREFIX ?= /usr/local
DESTDIR ?=
DEMO_DEPS := cmake g++ make pkg-config libncurses-dev
DEPS := $(DEMO_DEPS) libgtest-dev libvterm-dev acl lintian
TEST_EXTRAS := --optional dosbox nasm strace

.PHONY: all deps build release-build install package test test-extras test-plain test-asan test-format \
	test-fuzz-smoke test-fuzz-deps demo bench stress clean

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

# The program and its manual page alone, in a tree of their own without the
# tests (no GoogleTest needed, and no fault seam in the program). The binary
# goes in without its debug information.
install: release-build
	@DESTDIR='$(abspath $(DESTDIR))' cmake --install $(RELEASE_BUILD) \
	  --prefix '$(abspath $(PREFIX))' --strip

# The package is made in the same tree and put in $(BUILD)/.
package: release-build
	@cd $(RELEASE_BUILD) && cpack -G DEB >/dev/null
	@mkdir -p $(BUILD) && cp $(RELEASE_BUILD)/quoxcfg_*.deb $(BUILD)/ && ls $(BUILD)/quoxcfg_*.deb

release-build:
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DQUOX_BENCH=OFF >/dev/null || { echo "make: configuring $(RELEASE_BUILD) failed;" \
	  "'make deps' installs what the build needs" >&2; exit 1; }
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) --target quoxcfg_installed

# Everything; the builds and runs overlap where they can (tools/run-tests.sh).
test: test-format deps test-extras test-fuzz-deps
	@JOBS=$(JOBS) tools/run-tests.sh $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# The layout of the sources, as .clang-format says.
test-format:
	@tools/install-deps.sh clang-format
	@tools/check-format.sh

# The extras come before the build is configured: the build looks for nasm.
test-plain: deps test-extras
	@$(MAKE) --no-print-directory build BUILD_TESTING=ON
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUOX_SANITIZE=ON -DBUILD_TESTING=ON \
	  -DQUOX_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

test-extras:
	@tools/install-deps.sh $(TEST_EXTRAS)

FUZZ_SMOKE_SECONDS ?= 10
STRESS_FUZZ_SECONDS ?= 300

# Each fuzzer briefly, built with clang; skipped with a note when clang or
# its fuzzing runtime cannot be had.
test-fuzz-smoke: test-fuzz-deps
	@tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

test-fuzz-deps:
	@tools/install-deps.sh --optional clang libclang-rt-14-dev

# Every fault point, many kills, and minutes of fuzzing per target.
stress: deps
	@$(MAKE) --no-print-directory build BUILD_TESTING=ON
	@tools/install-deps.sh --optional strace clang libclang-rt-14-dev
	@cd $(BUILD) && QUOX_STRESS=full ctest --output-on-failure -R '^Stress' --timeout 3600
	@tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(STRESS_FUZZ_SECONDS)

# The program alone, in a tree of its own without the tests (no GoogleTest
# or libvterm needed), built showing only its progress; the sample tree goes
# to build/demo, and when the program ends the demo says where it is and
# how to see what changed.
demo:
	@tools/install-deps.sh $(DEMO_DEPS)
	@cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DQUOX_BENCH=OFF >/dev/null
	@tools/quiet-build.sh $(DEMO_BUILD) quoxcfg $(JOBS)
	@tools/make-demo.sh $(DEMO_BUILD) $(BUILD)/demo

# Each benchmark beside the tool an operator would use instead, as ratios;
# prints its figures and never fails on a time. The terminal benchmark uses
# the end-to-end harness, so the tree is built with the tests.
bench: deps
	@$(MAKE) --no-print-directory build BUILD_TESTING=ON
	@tools/install-deps.sh hyperfine dialog time
	@bench/run.sh $(BUILD)

# Every tree the targets above make.
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEMO_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
