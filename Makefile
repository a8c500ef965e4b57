# Thin wrapper over the CMake presets.
.PHONY: all build run test test-default test-asan tsan bench fuzz clean

all: build

build:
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
	cmake --workflow --preset default

test-asan:
	cmake --workflow --preset asan

tsan:
	cmake --workflow --preset tsan

FUZZ_SECONDS ?= 60
fuzz:
	fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

BENCH_REPETITIONS ?= 5
bench:
	cmake --preset release
	cmake --build --preset release
	build/release/bench/gnssrec_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
	  --benchmark_out=build/release/bench/last.json --benchmark_out_format=json
	python3 bench/ratios.py build/release/bench/last.json

clean:
	rm -rf build
