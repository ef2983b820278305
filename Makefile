# The suite's two entry points: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build test run clean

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

clean:
	rm -rf $(BUILD)
