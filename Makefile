# The suite's two entry points: `make run` and `make test`; CI also runs
# `make check-sanitizers` and `make check-fuzz`.
BUILD ?= build
JOBS  ?= $(shell nproc)
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz

.PHONY: all deps configure build test run clean check-sanitizers check-fuzz

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Opens the sample project examples/HelloC in a project window.
RUN_PROJECT ?= examples/HelloC/BW.project
run: build
	$(BUILD)/apps/Brimwork/Brimwork $(RUN_PROJECT)

# The whole tree with AddressSanitizer and UndefinedBehaviorSanitizer, then
# every test. Leaks of the libraries we use, not ours, are listed in
# scripts/lsan-suppressions.txt; the resource step of the build runs our own
# programs, so the options hold for the build too.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
check-sanitizers: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DBW_SANITIZE=ON -DBW_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	$(SANITIZER_ENV) cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600

# The fuzz targets built with clang, each run once over every input under
# fuzz/corpus/<target>/ (the seeds and every input that ever crashed it).
FUZZ_TARGETS = $(notdir $(wildcard fuzz/corpus/*))
check-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DBW_FUZZ=ON -DBW_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  echo "check-fuzz: $$t over $$(ls fuzz/corpus/$$t | wc -l) inputs"; \
	  ASAN_OPTIONS=detect_leaks=1 $(FUZZ_BUILD)/bin/$$t -runs=0 fuzz/corpus/$$t/* >$(FUZZ_BUILD)/$$t.log 2>&1 \
	    || { cat $(FUZZ_BUILD)/$$t.log; exit 1; }; \
	done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
