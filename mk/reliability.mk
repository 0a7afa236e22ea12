# SPDX-License-Identifier: MIT
# Reliability: fuzzing and the sanitizer builds.
#
#   make fuzz          each fuzz target for FUZZ_SECONDS (default 60) in build-fuzz (clang)
#   make asan-test     the whole test suite under AddressSanitizer + UBSan (build-asan)
#   make tsan-test     the real-time host's tests under ThreadSanitizer (build-tsan)
#   make ci-reliability  all three, the fuzz targets briefly (CI_FUZZ_SECONDS, default 30)
#
# FUZZ_TARGETS picks targets (gif config sprite music), FUZZ_WORKERS runs
# several processes per target on a shared corpus.

FUZZ_BUILD      ?= build-fuzz
ASAN_BUILD      ?= build-asan
TSAN_BUILD      ?= build-tsan
FUZZ_SECONDS    ?= 60
CI_FUZZ_SECONDS ?= 30
FUZZ_TARGETS    ?= gif config sprite music
FUZZ_WORKERS    ?= 1
SAN_JOBS        ?= $(JOBS)

# Reports stop the test that caused them; leaks count as errors.
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/tests/faults/lsan.supp:print_suppressions=0 \
          TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/faults/tsan.supp

# The thread sanitiser delivers signals to its own schedule (and re-raising a
# fatal signal from a handler under it may end in SIGSEGV), so the tests of how
# the player ends on signals run in the plain and ASan builds only.

# Tests of the player on a real X server: SDL's X11 path leaks inside
# libraries it loads and unloads again (no name to suppress them by), so these
# run without the leak check.
NO_LEAK_CHECK = PlayerOnX

.PHONY: fuzz fuzz-build asan-test tsan-test ci-reliability

fuzz-build: setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DVZDEMO_FUZZ=ON -DVZDEMO_TESTS=OFF -DVZDEMO_BENCH=OFF >/dev/null
	@$(CMAKE) --build $(FUZZ_BUILD) --target fuzzers -j $(SAN_JOBS)

fuzz: fuzz-build
	@status=0; for t in $(FUZZ_TARGETS); do \
	  sh scripts/fuzz-run.sh $(FUZZ_BUILD) $$t $(FUZZ_SECONDS) $(FUZZ_WORKERS) || status=1; \
	done; exit $$status

asan-test: setup
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVZDEMO_SANITIZE=address,undefined -DVZDEMO_BENCH=OFF >/dev/null
	@$(CMAKE) --build $(ASAN_BUILD) -j $(SAN_JOBS)
	@cd $(ASAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(SAN_JOBS) -E '$(NO_LEAK_CHECK)'
	@cd $(ASAN_BUILD) && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=0 \
	  ctest --output-on-failure -j $(SAN_JOBS) -R '$(NO_LEAK_CHECK)'

tsan-test: setup
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVZDEMO_SANITIZE=thread -DVZDEMO_BENCH=OFF >/dev/null
	@$(CMAKE) --build $(TSAN_BUILD) -j $(SAN_JOBS)
	@cd $(TSAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(SAN_JOBS) -R 'kit_setup|RealtimeHost|PlayerOnX' \
	  -E '^Signals/'

ci-reliability: asan-test tsan-test
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(CI_FUZZ_SECONDS)
