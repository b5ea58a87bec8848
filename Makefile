# Thin wrapper around CMake: `make run` starts the system in its workspace,
# `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
# The folder the system starts in: its own, at the top of the checkout,
# unless WORKSPACE names another. No build or clean step removes it.
WORKSPACE ?= workspace
WORKSPACE_PATH = $(abspath $(WORKSPACE))
RUN_LOG = $(BUILD)/run.log

WEB ?= build-web

.PHONY: all build run test sanitize bench self-kernel web clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Builds what the start needs (vorne, program.bin, the workspace's files)
# with its output in a log that is shown only when the build fails, lays
# the workspace on the first run (a file it holds is never overwritten),
# and starts the system there.
run:
	@mkdir -p $(BUILD)
	@if [ -d $(BUILD)/workspace ] && [ ! -e "$(WORKSPACE_PATH)" ]; then \
	  mv $(BUILD)/workspace "$(WORKSPACE_PATH)" && echo "Your workspace moved from $(BUILD)/workspace to $(WORKSPACE_PATH)"; fi
	@echo "Building vorne and program.bin (log: $(RUN_LOG))"
	@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORNE_WORKSPACE="$(WORKSPACE_PATH)" $(CMAKE_ARGS) && \
	   cmake --build $(BUILD) -j $(JOBS) --target vorne program workspace; } > $(RUN_LOG) 2>&1 || \
	 { tail -n 30 $(RUN_LOG); echo "The build failed; its whole log is $(RUN_LOG)"; exit 1; }
	@./$(BUILD)/vorne --root "$(WORKSPACE_PATH)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_ARGS="-DVORNE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

# BASELINE=DIR: bench-forth also runs the build folder DIR (made by
# bench/build-baseline) side by side and prints the ratios.
bench: build
	VORNE_BASELINE=$(BASELINE) cmake --build $(BUILD) --target bench

# The kernel built by the system's own metacompiler in program.bin, and
# stage 2 from it: build/self/PROGRAM.BIN must equal build/program.bin.
self-kernel: build
	cmake --build $(BUILD) --target self-kernel

# The system in a web page, in $(WEB): serve it with
# python3 -m http.server -d build-web. Needs emscripten (em++) and the
# native build, whose program.bin and workspace the page carries. Debian's
# emscripten finds its JavaScript parts (acorn) where Debian keeps node's
# modules, which a node of another origin does not search.
web: export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
web: build
	@command -v emcmake >/dev/null || { echo "make web needs emscripten (Debian: apt-get install emscripten)" >&2; exit 1; }
	cmake --build $(BUILD) --target web-charset
	emcmake cmake -S . -B $(WEB)/cmake -DCMAKE_BUILD_TYPE=Release \
		-DVORNE_NATIVE_BUILD=$(abspath $(BUILD)) -DVORNE_WEB_PAGE=$(abspath $(WEB)) >/dev/null
	cmake --build $(WEB)/cmake -j $(JOBS)

# The build trees only: the workspace stays.
clean:
	rm -rf $(BUILD) build-sanitize $(WEB)
