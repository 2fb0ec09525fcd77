# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan

.PHONY: run test build build-asan deps deps-test deps-bench site-db clean bench fuzz browser-test hostile soak

run: deps build site-db
	cd site && ../$(BUILD)/jade-server

test: deps-test build build-asan
	JADE_REQUIRE_PG=1 scripts/with-postgres.sh sh -c 'cd $(BUILD) && ctest --output-on-failure -j$(JOBS) && cd ../$(BUILD_ASAN) && ctest --output-on-failure -j$(JOBS)'
	@$(MAKE) --no-print-directory browser-test
	@$(MAKE) --no-print-directory fuzz

# The web client in headless Chromium against the real server (tests/browser).
browser-test: build
	@if [ -x tests/browser/run.sh ]; then tests/browser/run.sh $(BUILD)/jade-server; fi

# Benchmarks side by side with their peers; not part of make test.
bench: deps-bench build
	bench/run.sh $(BUILD)/jade-server

# The server under hostile clients, and a long run of visitors coming and going; neither
# is part of make test.
hostile: deps build
	bench/hostile.sh $(BUILD)/jade-server

SOAK_SECONDS ?= 3600
SOAK_VISITORS ?= 10000
soak: deps build
	SOAK_SECONDS=$(SOAK_SECONDS) SOAK_VISITORS=$(SOAK_VISITORS) bench/soak.sh $(BUILD)/jade-server

deps:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

deps-bench:
	@scripts/install-deps.sh bench

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build-asan:
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DJADE_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j$(JOBS)

site-db:
	@test -f site/jade.db || (cd site && ../$(BUILD)/jade-server init-db)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) build-fuzz

# The request fuzzer (clang's libFuzzer), run for FUZZ_SECONDS on a copy of the seed corpus.
FUZZ_SECONDS ?= 60
FUZZ_SOURCES = fuzz/request_fuzzer.cpp src/http/request.cpp src/platform/encoding.cpp src/platform/ini_file.cpp src/platform/files.cpp
build-fuzz/request-fuzzer: $(FUZZ_SOURCES) src/http/request.h src/platform/encoding.h
	@mkdir -p build-fuzz
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc $(FUZZ_SOURCES) -o $@

fuzz: build-fuzz/request-fuzzer
	@rm -rf build-fuzz/corpus && cp -r fuzz/corpus build-fuzz/corpus
	@build-fuzz/request-fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 build-fuzz/corpus \
	  > build-fuzz/fuzz.log 2>&1; status=$$?; tail -n 6 build-fuzz/fuzz.log; exit $$status
