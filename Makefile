# SPDX-License-Identifier: MIT
# Shortcuts for developers. The set-up commands are script/run and
# script/test, which also install what is missing; `make run` and `make test`
# call them. The other targets install nothing.
# The builds are configure presets of CMakePresets.json, as script/test's
# parts are (warnings are errors when CI is set); CMAKE_FLAGS adds more
# configure flags.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The sanitizer build, the preset `sanitize`: everything under
# AddressSanitizer and UndefinedBehaviorSanitizer with clang, the fuzz
# target included, whose bounded run of FUZZ_SECONDS is one of that build's
# tests.
SANITIZE_DIR ?= build-asan
FUZZ_SECONDS ?= 60
# Where `make fuzz` keeps what it learns and finds.
FUZZ_DIR ?= fuzz-out

.PHONY: all build build-sanitize run test windows package fuzz bench clean

all: build

run:
	script/run

test:
	script/test

# The Windows program, build-windows/kontoverwaltung.exe.
windows:
	script/windows

# The Debian package, the Windows zip and their SHA256SUMS, in dist/.
package:
	script/package

# The program and the tests, in BUILD_DIR.
build:
	cmake --preset normal -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-sanitize:
	@command -v clang++ >/dev/null || \
	  { echo "clang++ not found: install the Debian package clang (apt-get install clang)" >&2; exit 1; }
	cmake --preset sanitize -B $(SANITIZE_DIR) -DKONTO_FUZZ_SECONDS=$(FUZZ_SECONDS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

fuzz: build-sanitize
	fuzz/run $(SANITIZE_DIR)/program_fuzzer $(FUZZ_SECONDS) $(FUZZ_DIR)

# Times scripted sessions of 10,000 to 1,000,000 accounts against cat, on one
# processor; needs python3 and GNU time (Debian packages python3, time).
# Takes about a minute after the build and up to 6 GB in TMPDIR (or /tmp).
# Then the account file: changes a second against bare SQLite, and the
# loading of 1,000,000 accounts, with and without 5,000,000 further
# bookings (a C++ compiler and libsqlite3-dev; about a minute and 700 MB
# in TMPDIR). Last the server store: changes a second at 1 and 8 desks
# against bare libpq, on a PostgreSQL server of its own (libpq-dev and
# postgresql; about half a minute). Not part of the tests.
bench: build
	python3 bench/bench.py --program $(BUILD_DIR)/kontoverwaltung
	python3 bench/file_bench.py --program $(BUILD_DIR)/kontoverwaltung
	python3 bench/server_bench.py --program $(BUILD_DIR)/kontoverwaltung

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) build-run build-windows build-windows-test \
	  build-package build-package-test dist
