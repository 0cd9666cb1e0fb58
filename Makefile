# Thin wrapper so that a fresh clone needs exactly two commands: `make run` and `make test`.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
# CI builds with warnings as errors.
ifneq ($(CI),)
CMAKE_FLAGS += -DKONTO_WERROR=ON
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The second build of `make test`: everything under AddressSanitizer and
# UndefinedBehaviorSanitizer with clang, the fuzz target included, whose
# bounded run of FUZZ_SECONDS is one of that build's tests.
SANITIZE_DIR ?= build-asan
SANITIZE_CXX ?= clang++
FUZZ_SECONDS ?= 60
# Where `make fuzz` keeps what it learns and finds.
FUZZ_DIR ?= fuzz-out

.PHONY: all build build-sanitize run test fuzz bench clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/kontoverwaltung

build-sanitize:
	cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
	  -DKONTO_SANITIZE=ON -DKONTO_FUZZ=ON -DKONTO_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

test: build build-sanitize
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

fuzz: build-sanitize
	fuzz/run $(SANITIZE_DIR)/program_fuzzer $(FUZZ_SECONDS) $(FUZZ_DIR)

# Times scripted sessions of 10,000 to 1,000,000 accounts against cat; takes
# a few minutes and up to 2 GB in TMPDIR (or /tmp). Not part of the tests.
bench: build
	python3 bench/bench.py --program $(BUILD_DIR)/kontoverwaltung

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
