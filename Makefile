# Thin wrapper over CMake. `make example` builds the simulator and runs it on
# examples/datap.txt; `make test` builds everything and runs all tests;
# `make bench` runs the benchmark of the potential search.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build example test bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

example: build
	rm -rf $(BUILD)/example && mkdir -p $(BUILD)/example
	cp examples/datap.txt $(BUILD)/example/datap.txt
	cd $(BUILD)/example && ../cellbalance; status=$$?; \
	  cat resp.txt 2>/dev/null; echo "(written to $(BUILD)/example/resp.txt, exit status $$status)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/cellbench

clean:
	rm -rf $(BUILD)
