# Wraps the CMake build.  `make run` and `make test` are the two commands a
# fresh machine needs; both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build setup clean

run: build
	$(BUILD_DIR)/zek

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

setup:
	@scripts/setup.sh

clean:
	rm -rf $(BUILD_DIR)
