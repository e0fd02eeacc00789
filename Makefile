# The two commands of the README, and a few more for developers.
#   make run      install what is missing, build, start the program
#   make test     the same, then the whole test suite
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all run test build deps-run deps-test install bench clean

all: build

deps-run:
	@tools/install-deps.sh run

deps-test:
	@tools/install-deps.sh test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: there is no display to show Tervane Backup on (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Start it from a desktop session, or use the headless runner: $(BUILD)/tervane-run --help"; \
	  exit 1; \
	fi
	./$(BUILD)/tervane

test: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	$(BUILD)/bench_dos
	$(BUILD)/bench_scripts
	bench/backup_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
