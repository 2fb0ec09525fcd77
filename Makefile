# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan
# Ninja compiles a layer's units without waiting for the layers below it to link
# (scripts/install-deps.sh installs it); a build directory made before keeps its generator.
export CMAKE_GENERATOR ?= Ninja
# The private PostgreSQL server and ODBC data sources of the suites; without them a suite fails.
WITH_DATABASES = JADE_REQUIRE_PG=1 JADE_REQUIRE_ODBC=1 JADE_REQUIRE_PROMTOOL=1 scripts/with-postgres.sh scripts/with-odbc.sh

.PHONY: run test asan-test asan-and-fuzz build build-asan deps deps-test deps-bench site-db clean bench fuzz fuzz-build browser-test faults hostile soak

run: deps build site-db
	cd site && ../$(BUILD)/jade-server

# The release suite first, then the browser walks side by side with the ASan build, its suite
# and the fuzzing: the walks mostly wait on Chromium, so the other side takes the CPUs
# meanwhile, niced to leave the walks what they need. Each side's output comes as it ends.
test: deps-test build
	$(WITH_DATABASES) sh -c 'cd $(BUILD) && ctest --output-on-failure -j$(JOBS)'
	@$(MAKE) --no-print-directory -j2 --output-sync=target browser-test asan-and-fuzz

asan-and-fuzz:
	@nice $(MAKE) --no-print-directory asan-test
	@nice $(MAKE) --no-print-directory fuzz

# The ASan/UBSan suite alone.
asan-test: deps-test build-asan
	$(WITH_DATABASES) sh -c 'cd $(BUILD_ASAN) && ctest --output-on-failure -j$(JOBS)'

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

# Only what its suite runs (the test programs and the server they start).
build-asan:
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DJADE_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j$(JOBS) --target jade-tests jade-fault-tests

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
