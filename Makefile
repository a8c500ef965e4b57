# Thin wrapper over the CMake presets.
.PHONY: all deps build run test test-default test-asan tsan bench fuzz clean

all: build

# The Debian packages the build needs (installed only when missing).
deps:
	@scripts/install-deps.sh

build: deps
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

test-default: deps
	cmake --workflow --preset default

test-asan: deps
	cmake --workflow --preset asan

tsan: deps
	cmake --workflow --preset tsan

FUZZ_SECONDS ?= 60
fuzz: deps
	fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

BENCH_REPETITIONS ?= 5
bench: deps
	cmake --preset release
	cmake --build --preset release
	build/release/bench/gnssrec_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
	  --benchmark_out=build/release/bench/last.json --benchmark_out_format=json
	python3 bench/ratios.py build/release/bench/last.json
	@if [ -d build/release/python/gnssrec ] && /usr/bin/python3 -c "import numpy, pynmea2" 2>/dev/null; then \
	  PYTHONPATH=build/release/python /usr/bin/python3 bench/py_decode_bench.py --tool build/release/tools/gnssrec/gnssrec; \
	fi

clean:
	rm -rf build
