# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README, and a few more for developers.
#   make run      install what is missing, build, start the program
#   make test     the same, then the whole test suite
#   make deb      the Debian source package and the packages tervane and tervane-run
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# ON makes every compiler warning an error, as CI builds.
WERROR ?= OFF

.PHONY: all run test build deps-run deps-test deps-bench configure-run configure-test display install uninstall deb bench clean

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
  -DTERVANE_WERROR=$(WERROR)

all: build

deps-run:
	@tools/install-deps.sh run

deps-test:
	@tools/install-deps.sh test

deps-bench:
	@tools/install-deps.sh bench

# A build directory made by `make run` has the tests off, so that it needs no test package; one made
# or used by `make test` has them on. Either leaves an existing choice alone where it suffices.
configure-run:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) -DTERVANE_TESTS=OFF

configure-test:
	@{ grep -qx 'TERVANE_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt && grep -qx 'TERVANE_WERROR:BOOL=$(WERROR)' $(BUILD)/CMakeCache.txt; } \
	  2>/dev/null || $(CONFIGURE) -DTERVANE_TESTS=ON

build: deps-run configure-run
	cmake --build $(BUILD) -j $(JOBS)

display:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: there is no display to show Tervane Backup on (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Start it from a desktop session, or build and use the headless runner: make build && $(BUILD)/tervane-run --help"; \
	  exit 1; \
	fi

# The display is checked first, so that a session without one learns it before a long build.
run: display
	@$(MAKE) --no-print-directory deps-run configure-run
	cmake --build $(BUILD) -j $(JOBS) --target tervane tervane-run
	$(abspath $(BUILD))/tervane

test: deps-test configure-test
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what the last `make install` from this build laid out, and the folders of its own it left
# empty.
uninstall:
	cmake --build $(BUILD) --target uninstall

# The Debian source package and the packages of the two programs and of their debug information,
# in $(BUILD)/deb, built by dpkg-buildpackage from debian/. It works on a copy of the tree in
# $(BUILD)/deb/tervane-VERSION, the folder that the source package's tarball holds and that
# dpkg-source -x makes of it, so that what it writes to the copy's parent lands in $(BUILD)/deb and
# its own build files stay out of the work tree.
DEB_SOURCE = $(BUILD)/deb/tervane-$(shell sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)

deb:
	@tools/install-deps.sh deb
	rm -rf $(BUILD)/deb
	mkdir -p $(DEB_SOURCE)
	git ls-files -z --cached --others --exclude-standard \
	  | tar --null -T - --ignore-failed-read -c | tar -x -C $(DEB_SOURCE)
	cd $(DEB_SOURCE) && dpkg-buildpackage -us -uc
	rm -rf $(DEB_SOURCE)
	@ls $(BUILD)/deb/*.dsc $(BUILD)/deb/*.tar.* $(BUILD)/deb/*.changes $(BUILD)/deb/*.deb

bench: deps-bench configure-test
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench_dos
	$(BUILD)/bench_scripts
	bench/backup_bench.sh $(BUILD)
	bench/tree_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
