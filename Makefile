# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DKV_WERROR=ON
endif

.PHONY: all deps configure build link run check-display test bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@$(MAKE) --no-print-directory link

# `korvane` from any terminal: a link in ~/.local/bin, made only when that
# folder is on the PATH and never over a file that is not such a link.
LINK := $(HOME)/.local/bin/korvane
link:
	@case ":$$PATH:" in *":$(HOME)/.local/bin:"*) \
	  if [ -x $(BUILD_DIR)/bin/korvane ] && { [ -L "$(LINK)" ] || [ ! -e "$(LINK)" ]; }; then \
	    mkdir -p "$(HOME)/.local/bin" && ln -sfn "$(abspath $(BUILD_DIR))/bin/korvane" "$(LINK)" && \
	    echo "make: $(LINK) -> $(abspath $(BUILD_DIR))/bin/korvane"; fi ;; esac

# The program and what it needs, not the tests: and only where it can show.
run: check-display
	@$(MAKE) --no-print-directory configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target korvane
	@$(MAKE) --no-print-directory link
	$(BUILD_DIR)/bin/korvane $(ARGS)

check-display:
	@if [ -z "$$DISPLAY" ]; then \
	  echo "make run: no X display (DISPLAY is not set): run it inside an X11 session"; exit 1; fi
	@if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then \
	  echo "make run: cannot open the X display $$DISPLAY"; exit 1; fi

test: build
	scripts/run-tests.sh $(BUILD_DIR)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=ON -DKV_BUILD_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	scripts/run-bench.sh $(BENCH_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
