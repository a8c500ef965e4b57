# Thin wrapper over the CMake presets. Each target first installs the Debian
# packages of the groups it needs, when some are missing
# (scripts/install-deps.sh --list shows the groups).
.PHONY: all build run test test-default test-asan tsan bench fuzz clean

DEPS = @scripts/install-deps.sh --for $@

all: build

build:
	$(DEPS) build tool tests
	cmake --preset default
	cmake --build --preset default

run: build
	@if [ -x build/default/tools/gnssrec/gnssrec ]; then \
	  build/default/tools/gnssrec/gnssrec nmea --format table examples/rover.nmea; \
	  build/default/tools/gnssrec/gnssrec dump --format table examples/records.bin; \
	else \
	  echo "the gnssrec tool is not built yet"; exit 1; \
	fi

test: test-default test-asan

test-default:
	$(DEPS) build tool tests mqtt maps fuzz
	cmake --workflow --preset default

test-asan:
	$(DEPS) build tool tests mqtt maps fuzz
	cmake --workflow --preset asan

tsan:
	$(DEPS) build tool tests
	cmake --workflow --preset tsan

FUZZ_SECONDS ?= 60
fuzz:
	$(DEPS) build tool fuzz
	fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

BENCH_REPETITIONS ?= 5
bench:
	$(DEPS) build tool bench
	cmake --preset release
	cmake --build --preset release
	build/release/bench/gnssrec_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
	  --benchmark_out=build/release/bench/last.json --benchmark_out_format=json
	python3 bench/ratios.py build/release/bench/last.json

clean:
	rm -rf build
