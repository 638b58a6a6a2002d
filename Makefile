# Two commands on a fresh Debian 12 machine: `make run` and `make test`.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
ifeq ($(CI),true)
CMAKE_ARGS += -DDODORE_WERROR=ON
endif

.PHONY: deps build run test asan bench package clean format-check

deps:
	@./scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/dodore

test: build
	cd $(BUILD) && ctest --output-on-failure -j 2

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDODORE_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	cmake --build build-asan -j $(JOBS) --target unit_tests
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -L unit -j 2

# The Debian package $(BUILD)/dodore_<version>_<arch>.deb, its dependencies computed from the binary.
package: build
	cd $(BUILD) && cpack -G DEB

# The benchmarks, by hand only (several minutes; figures in bench/README.md).
bench: build
	./scripts/deps.sh bench/packages.txt
	/usr/bin/python3 bench/startup.py $(BUILD) 40
	sh bench/writer.sh
	sh bench/clipboard.sh
	/usr/bin/python3 bench/automatic.py $(BUILD) all

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan
