# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
BUILD_ASAN ?= build-asan

.PHONY: run test build build-asan deps deps-test site-db clean bench

run: deps build site-db
	cd site && ../$(BUILD)/jade-server

test: deps-test build build-asan
	JADE_REQUIRE_PG=1 scripts/with-postgres.sh sh -c 'cd $(BUILD) && ctest --output-on-failure -j$(JOBS) && cd ../$(BUILD_ASAN) && ctest --output-on-failure -j$(JOBS)'

deps:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build-asan:
	@cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DJADE_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j$(JOBS)

site-db:
	@test -f site/jade.db || (cd site && ../$(BUILD)/jade-server init-db)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
