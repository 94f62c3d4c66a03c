# Wraps the CMake build.  `make run` and `make test` are the two commands a
# fresh machine needs; both install what is missing first.
BUILD_DIR ?= build
SANITIZE_BUILD_DIR ?= build-sanitize
FUZZ_BUILD_DIR ?= build-fuzz
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs for `make fuzz`.
FUZZ_TIME ?= 60

.PHONY: run test build install release setup clean test-sanitize fuzz fuzz-build setup-fuzz bench \
	setup-bench progen

# Builds only the compiler and its runtime library (not the test binaries),
# compiles and links the sample (the compiler links it itself) and runs it
# under Node's WASI.
SAMPLES_DIR = $(CURDIR)/$(BUILD_DIR)/samples
run: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target zek rtl
	mkdir -p $(SAMPLES_DIR)
	ZEKDIR=$(CURDIR)/$(BUILD_DIR) $(BUILD_DIR)/zek -FE$(SAMPLES_DIR) -FU$(SAMPLES_DIR) samples/hello.pp
	node --no-warnings scripts/wasi-run.mjs $(SAMPLES_DIR)/hello.wasm

# The release build: optimised, with link-time optimisation and, with
# g++, profile-guided optimisation, in a folder of its own.  A counting
# build (PROFILE_BUILD_DIR) first compiles the corpus of tests/programs
# (scripts/train-profile.py), again only when the counting compiler
# changed; its counts then guide the release build.
# PGO=OFF leaves the profile out.  `make install` installs this build and
# `make bench` measures it.
RELEASE_BUILD_DIR ?= build-release
PROFILE_BUILD_DIR ?= build-profile
PROFILE_COUNTS = $(abspath $(PROFILE_BUILD_DIR))/counts
PGO ?= ON
RELEASE_CONFIG = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEK_LTO=ON
release:
ifeq ($(PGO),ON)
	cmake -S . -B $(PROFILE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZEK_PGO=GENERATE -DZEK_PGO_DIR=$(PROFILE_COUNTS)
	cmake --build $(PROFILE_BUILD_DIR) -j $(JOBS) --target zek rtl
	@if [ ! -e $(PROFILE_COUNTS)/trained ] || \
	    [ $(PROFILE_BUILD_DIR)/zek -nt $(PROFILE_COUNTS)/trained ]; then \
	  rm -rf $(PROFILE_COUNTS) && \
	  python3 scripts/train-profile.py --build $(PROFILE_BUILD_DIR) -j $(JOBS) && \
	  touch $(PROFILE_COUNTS)/trained; \
	fi
	cmake -S . -B $(RELEASE_BUILD_DIR) $(RELEASE_CONFIG) -DZEK_PGO=USE -DZEK_PGO_DIR=$(PROFILE_COUNTS)
else
	cmake -S . -B $(RELEASE_BUILD_DIR) $(RELEASE_CONFIG) -DZEK_PGO=OFF
endif
	cmake --build $(RELEASE_BUILD_DIR) -j $(JOBS) --target zek rtl

# Installs zek into $(PREFIX)/bin, its runtime library into
# $(PREFIX)/lib/zek/<version>/ and the runners into $(PREFIX)/share/zek/.
PREFIX ?= /usr/local
install: setup release
	cmake --install $(RELEASE_BUILD_DIR) --prefix $(PREFIX)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The whole suite built with AddressSanitizer (leak checks included) and
# UndefinedBehaviorSanitizer.  Every report also goes to a log file, so that
# a finding in a command expected to fail is not taken for its failure.
SANITIZE_LOGS = $(abspath $(SANITIZE_BUILD_DIR))/sanitizer-logs
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEK_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	rm -rf $(SANITIZE_LOGS) && mkdir -p $(SANITIZE_LOGS)
	cd $(SANITIZE_BUILD_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:log_path=$(SANITIZE_LOGS)/asan \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$(SANITIZE_LOGS)/ubsan \
	  ctest --output-on-failure -j $(JOBS)
	@if [ -n "$$(ls -A $(SANITIZE_LOGS))" ]; then \
	  echo "Sanitizer reports:"; cat $(SANITIZE_LOGS)/*; exit 1; \
	fi

# libFuzzer targets, built with clang in their own folder; each runs for
# FUZZ_TIME seconds on its corpus (what it found before, the seeds and the
# kept regressions).  Inputs that fail are written to
# $(FUZZ_BUILD_DIR)/crashes.  The targets work in a folder of their own, so
# every folder they are given is absolute.
FUZZ_TARGETS = fuzz_scanner fuzz_unit_file fuzz_options fuzz_package fuzz_parser fuzz_object_reader fuzz_wasm_object fuzz_wpo_feedback
FUZZ_ROOT = $(abspath $(FUZZ_BUILD_DIR))
fuzz: fuzz-build
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target zek rtl
	mkdir -p $(FUZZ_ROOT)/crashes
	$(FUZZ_ROOT)/tests/fuzz/fuzz_unit_file_seeds $(FUZZ_ROOT)/seeds/fuzz_unit_file \
	  $(FUZZ_ROOT)/seeds/fuzz_package
	# The runtime library's own unit files (routines, classes, interfaces,
	# records) and a unit with generics are seeds of the unit-file target too.
	cp $(FUZZ_ROOT)/rtl/wasm32-wasip1/*.zaz $(FUZZ_ROOT)/seeds/fuzz_unit_file/
	$(FUZZ_ROOT)/zek -n -Fu$(FUZZ_ROOT)/rtl/wasm32-wasip1 -FU$(FUZZ_ROOT)/seeds/fuzz_unit_file \
	  -FE$(FUZZ_ROOT)/seeds/fuzz_unit_file tests/lit/modules/Inputs/dmgunit.pp > /dev/null
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_ROOT)/corpus/$$target $(FUZZ_ROOT)/seeds/$$target; \
	  kept=""; \
	  for d in seeds regressions; do \
	    [ -d tests/fuzz/$$d/$$target ] && kept="$$kept $(CURDIR)/tests/fuzz/$$d/$$target"; \
	  done; \
	  echo "== $$target ($(FUZZ_TIME) s)"; \
	  $(FUZZ_ROOT)/tests/fuzz/$$target -max_total_time=$(FUZZ_TIME) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_ROOT)/crashes/$$target- \
	    $(FUZZ_ROOT)/corpus/$$target $(FUZZ_ROOT)/seeds/$$target $$kept < /dev/null || exit 1; \
	done
	@echo "== progen ($(PROGEN_NEW) programs)"
	python3 scripts/progen-campaign.py --build $(FUZZ_BUILD_DIR) --out $(FUZZ_ROOT)/progen \
	  --new $(PROGEN_NEW) -j $(JOBS)

# A campaign of random self-checking programs (tests/fuzz/progen) with the
# compiler of the test build: SEEDS=FIRST:END runs those seeds, otherwise
# PROGEN_NEW programs of seeds not used before.  Findings, each with its
# reduced program, go to $(BUILD_DIR)/progen/findings/.
PROGEN_NEW ?= 200
SEEDS ?=
progen: build
	python3 scripts/progen-campaign.py --build $(BUILD_DIR) --out $(BUILD_DIR)/progen -j $(JOBS) \
	  $(if $(SEEDS),--seeds $(SEEDS),--new $(PROGEN_NEW))

# Builds the fuzz targets and the seed writer without running them (CI does
# this, so that the clang build keeps working).
fuzz-build: setup-fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DZEK_FUZZ=ON
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target $(FUZZ_TARGETS) fuzz_unit_file_seeds

# The compile-speed benchmark: the release build of the compiler (the one
# `make install` installs), then scripts/bench.py (BENCH_FLAGS are passed on, e.g.
# BENCH_FLAGS="--form=while --sizes=1000,10000"; --form=records and
# --form=strings measure deeply nested record types and long folded string
# constants).  It times the whole compile per size, then zek compiling and
# linking a program of about 100,000 lines against clang -O0 -c on the same
# program in C (--lines, --linker=external for -Xe), and gives the size of
# hello.wasm (also with -XX); then it runs the kernels of tests/bench/
# compiled by zek -O2 and clang -O2 under Node, and a program of large files
# on WASI preview 1 against preview 2.  It prints numbers and fails
# only when a compile or a run fails.
BENCH_FLAGS ?=
bench: setup-bench release
	python3 scripts/bench.py --build $(RELEASE_BUILD_DIR) $(BENCH_FLAGS)

setup:
	@ZEK_BUILD_DIR=$(BUILD_DIR) scripts/setup.sh

setup-fuzz:
	@scripts/setup.sh fuzz

setup-bench:
	@scripts/setup.sh bench

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR) $(RELEASE_BUILD_DIR) \
	  $(PROFILE_BUILD_DIR)
