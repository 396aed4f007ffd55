# SPDX-License-Identifier: MIT
# Tidalix: `make` builds, `make test` runs every test under ASan and UBSan, `make demo` shows the
# main job on a fresh sample machine, `make bench` and `make fuzz` run benchmarks and fuzz targets
# (`make fuzz-long` each target to ten million executions), `make windows` cross-builds the
# Windows programs into build-win32/bin (32-bit) and build-win64/bin (64-bit), `make readme`
# writes README.md's walkthrough from a real run.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 10000000
PLATFORM ?= nt
PREFIX ?= /usr/local

.PHONY: all build deps test demo readme bench fuzz fuzz-long windows install uninstall dist clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

# The tests also check and run the Windows build, so it is built first.
test: windows
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

# The demo needs only the programs; the build's own output stays out of the way.
demo: deps
	@cmake --preset default >/dev/null
	@echo "building remover, tidalix, the command interpreter, REGSVR32.EXE and the sample server in build/ ..."
	@cmake --build --preset default -j $(JOBS) --target remover tidalix cmd regsvr sample_server > build/demo-build.log 2>&1 || \
	  { cat build/demo-build.log; exit 1; }
	@echo "building the 32-bit Windows programs in build-win32/ ..."
	@{ cmake --preset windows && cmake --build --preset windows -j $(JOBS); } >> build/demo-build.log 2>&1 || \
	  { cat build/demo-build.log; exit 1; }
	@bash scripts/demo.sh $(PLATFORM)

# The walkthrough in README.md, from a run of its commands with the programs of build/bin;
# `make test` fails while README.md holds another.
readme: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target remover tidalix cmd regsvr sample_server
	@bash scripts/readme.sh --write build/bin

windows: deps
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)
	@cmake --preset windows64 >/dev/null
	@cmake --build --preset windows64 -j $(JOBS)

bench: deps windows
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@bash scripts/bench.sh build-bench
	@echo "REMOVER.EXE for 32-bit Windows: $$(stat -c %s build-win32/bin/REMOVER.EXE) bytes (at most 40960)"

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/fuzz.sh --jobs $(JOBS) build-fuzz $(FUZZ_SECONDS)

# Each fuzz target to FUZZ_RUNS executions, side by side.
fuzz-long: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash scripts/fuzz.sh --jobs $(JOBS) --runs $(FUZZ_RUNS) build-fuzz

# The Linux tool as people install tools (scripts/install.sh says where each file goes);
# DESTDIR stages the files for a package.
install: build
	@bash scripts/install.sh install build/bin "$(PREFIX)" "$(DESTDIR)"

uninstall:
	@bash scripts/install.sh uninstall "$(PREFIX)" "$(DESTDIR)"

# The release archives in dist/: the Windows programs of both architectures with the docs as a
# zip, and the Linux tool as a Debian package (checked with lintian).
dist: build windows
	@bash scripts/dist.sh build/bin build-win32/bin build-win64/bin dist

clean:
	rm -rf build build-asan build-fuzz build-bench build-win32 build-win64 dist
