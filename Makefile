# Thin wrapper over the CMake presets (CMakePresets.json: default, ci,
# sanitize, fuzz, bench). `make example` builds the simulator alone and runs
# it on examples/datap.txt (it needs only a compiler, CMake and make);
# `make test` installs the Debian packages that are missing
# (scripts/install-packages; INSTALL=no leaves that out), builds everything
# and runs all tests; `make bench` runs the benchmark of the potential search.
# `make python` builds the Python package into $(BUILD)/python (use it with
# PYTHONPATH=$(BUILD)/python /usr/bin/python3). `make sanitize-test` runs all tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer; `make fuzz` fuzzes datap.txt and resp.txt (fuzz/README.md).
# Compiler warnings are errors, as in CI, so that they show before anything
# lands; WERROR=OFF builds with a compiler that warns about more.
BUILD ?= build
WERROR ?= ON
JOBS ?= $(shell nproc)
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_JOBS ?= $(shell n=$$(nproc); echo $$(( n < 8 ? n : 8 )))
# Further arguments for CMake's configure step (e.g. -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON).
CMAKE_ARGS ?=
INSTALL ?= yes

.PHONY: all configure build example python packages test bench sanitize-test fuzz-build fuzz clean

all: build

configure:
	cmake --preset default -B $(BUILD) -DCELLBALANCE_WERROR=$(WERROR) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

example: configure
	cmake --build $(BUILD) -j $(JOBS) --target cellbalance
	rm -rf $(BUILD)/example && mkdir -p $(BUILD)/example
	cp examples/datap.txt $(BUILD)/example/datap.txt
	cd $(BUILD)/example && ../cellbalance; status=$$?; \
	  cat resp.txt 2>/dev/null; echo "(written to $(BUILD)/example/resp.txt, exit status $$status)"

python: configure
	cmake --build $(BUILD) -j $(JOBS) --target cellbalance-python
	@echo "the package is in $(BUILD)/python: PYTHONPATH=$(BUILD)/python /usr/bin/python3 -c 'import cellbalance'"

packages:
	@if [ "$(INSTALL)" != no ]; then scripts/install-packages || \
	  { echo "make test INSTALL=no runs the tests of what is installed"; exit 1; }; fi

test: packages
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	cmake --preset bench -B $(BUILD) -DCELLBALANCE_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target cellbench
	$(BUILD)/bench/cellbench

# Sanitizer reports go to files as well, because the end-to-end tests discard
# the program's standard error; any report fails the target.
sanitize-test: packages
	cmake --preset sanitize -B $(SANITIZE_BUILD) -DCELLBALANCE_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	rm -rf $(SANITIZE_BUILD)/sanitizer-reports && mkdir -p $(SANITIZE_BUILD)/sanitizer-reports
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:log_path=$(abspath $(SANITIZE_BUILD))/sanitizer-reports/asan \
	  UBSAN_OPTIONS=print_stacktrace=1:log_path=$(abspath $(SANITIZE_BUILD))/sanitizer-reports/ubsan \
	  ctest --output-on-failure -j $(JOBS)
	@if [ -n "$$(ls -A $(SANITIZE_BUILD)/sanitizer-reports)" ]; then \
	  cat $(SANITIZE_BUILD)/sanitizer-reports/*; echo "sanitizer reports found"; exit 1; fi

fuzz-build:
	cmake --preset fuzz -B $(FUZZ_BUILD) -DCELLBALANCE_WERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target datap_fuzzer resp_fuzzer

fuzz: fuzz-build
	fuzz/run-fuzzer $(FUZZ_BUILD)/fuzz/datap_fuzzer $(FUZZ_TIME) $(FUZZ_JOBS)
	fuzz/run-fuzzer $(FUZZ_BUILD)/fuzz/resp_fuzzer $(FUZZ_TIME) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
