# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan

.PHONY: run test build build-asan deps deps-test deps-bench site-db clean bench fuzz fuzz-build browser-test faults hostile soak

run: deps build site-db
	cd site && ../$(BUILD)/jade-server

test: deps-test build build-asan
	JADE_REQUIRE_PG=1 JADE_REQUIRE_ODBC=1 JADE_REQUIRE_PROMTOOL=1 scripts/with-postgres.sh scripts/with-odbc.sh sh -c 'cd $(BUILD) && ctest --output-on-failure -j$(JOBS) && cd ../$(BUILD_ASAN) && ctest --output-on-failure -j$(JOBS)'
	@$(MAKE) --no-print-directory browser-test
	@$(MAKE) --no-print-directory fuzz

# The fast fault suite alone (it also runs in make test): databases taken away, servers killed.
faults: deps-test build
	cd $(BUILD) && ctest -L faults --output-on-failure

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

# The fuzz targets (clang's libFuzzer with ASan and UBSan; each file in fuzz/ says what it feeds):
# built in build-fuzz from a GB18030 copy of the sources, then run one after the other
# for FUZZ_SECONDS each on a copy of their seed corpus (fuzz/corpus/<target>). A finding stays
# in build-fuzz/<target>/ and makes the run fail.
FUZZ_SECONDS ?= 40
FUZZ_TARGETS ?= request say ini definitions

fuzz-build:
	@fuzz/transcode.sh $(CURDIR)/build-fuzz/gb
	@cmake -S fuzz -B build-fuzz/cmake -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
	  -DGB_TREE=$(CURDIR)/build-fuzz/gb >/dev/null
	@cmake --build build-fuzz/cmake -j$(JOBS) > build-fuzz/build.log 2>&1 || (tail -n 30 build-fuzz/build.log; exit 1)

fuzz: fuzz-build
	@status=0; for t in $(FUZZ_TARGETS); do fuzz/run.sh $$t $(FUZZ_SECONDS) || status=1; done; exit $$status
