# Thin wrapper around CMake: `make run` starts the system in its workspace,
# `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=

.PHONY: all build run test sanitize bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The system starts in build/workspace, made on the first run; a rebuild
# never overwrites what it holds.
run: build
	cmake --build $(BUILD) --target workspace
	./$(BUILD)/vorne --root $(BUILD)/workspace

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_ARGS="-DVORNE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# BASELINE=DIR: bench-forth also runs the build folder DIR (made by
# bench/build-baseline) side by side and prints the ratios.
bench: build
	VORNE_BASELINE=$(BASELINE) cmake --build $(BUILD) --target bench

clean:
	rm -rf $(BUILD) build-sanitize
