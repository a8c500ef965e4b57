# SPDX-License-Identifier: BSD-2-Clause
# Thin wrapper over the CMake presets. Each target first installs the Debian
# packages of the groups it needs, when some are missing
# (scripts/install-deps.sh --list shows the groups).
.PHONY: all build run test test-default test-asan tsan bench fuzz clean

DEPS = @scripts/install-deps.sh --for $@

all: build

build:
	$(DEPS) build tool man tests
	cmake --preset default
	cmake --build --preset default

# The first run: only the library and the tool, built quietly (the log is
# shown when the build fails), then one screen of what gnssrec does with the
# sample data. The full outputs are written to build/run/.
RUN_DIR = build/run
GNSSREC = build/tool/tools/gnssrec/gnssrec
GNSSREC_RELEASE = build/release/tools/gnssrec/gnssrec
# "report --help" alone exits 0 even without the subcommand (the top-level
# --help answers), so look for it in the subcommand list.
HAS_REPORT = $(GNSSREC) --help | grep -qE '^ +report( |$$)'
run:
	$(DEPS) build tool run
	@mkdir -p $(RUN_DIR)
	@{ cmake --preset tool && cmake --build --preset tool; } >$(RUN_DIR)/build.log 2>&1 || \
	  { cat $(RUN_DIR)/build.log; echo "gnssrec: the build failed (log: $(RUN_DIR)/build.log)" >&2; exit 1; }
	@python3 scripts/first_run.py $(GNSSREC) $(RUN_DIR)
	@if $(HAS_REPORT); then $(GNSSREC) report examples/rover.nmea -o $(RUN_DIR)/report.html && echo "Report: $(RUN_DIR)/report.html"; fi

test: test-default test-asan

test-default:
	$(DEPS) build tool man tests mqtt ntrip monitor maps fuzz python
	cmake --workflow --preset default

test-asan:
	$(DEPS) build tool man tests mqtt ntrip monitor maps fuzz python
	cmake --workflow --preset asan

tsan:
	$(DEPS) build tool tests mqtt
	cmake --workflow --preset tsan

FUZZ_SECONDS ?= 60
fuzz:
	$(DEPS) build tool fuzz
	fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

# MINMEA_DIR=DIR: a folder with minmea.h and a libminmea.a built from it, for
# the rows that compare classification and GGA decoding with minmea's.
# Real receiver captures for the decode rows, when a folder of them is there
# (make bench NMEA_LOGS=DIR); without one those rows are skipped.
# BENCH_BEFORE=OLD_GNSSREC also times pack and a mixed dump of another build
# of the tool in the same runs.
BENCH_REPETITIONS ?= 5
NMEA_LOGS ?= $(wildcard ../shared/corpus/nmea)
PEER_LINES ?= 1000000
# Messages of the MQTT rows: fewer than 65536, since mosquitto_pub -l -q 1
# stops early once its message ids wrap.
MQTT_MESSAGES ?= 50000
# RTCM 3 captures for the rtcm row, besides the synthetic station stream.
RTCM_LOGS ?= $(wildcard ../shared/corpus/rtcm3)
RTCM_SECONDS ?= 36000
bench:
	$(DEPS) build tool bench peers python
	cmake --preset release -DGNSSREC_MINMEA_DIR=$(if $(MINMEA_DIR),$(abspath $(MINMEA_DIR)))
	cmake --build --preset release
	GNSSREC_NMEA_LOGS="$(NMEA_LOGS)" build/release/bench/gnssrec_bench \
	  --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_display_aggregates_only=true --benchmark_min_time=0.2 \
	  --benchmark_enable_random_interleaving=true \
	  --benchmark_out=build/release/bench/last.json --benchmark_out_format=json
	rm -f build/release/bench/gpsdecode.json build/release/bench/dump.json
	python3 bench/gpsdecode_compare.py $(GNSSREC_RELEASE) build/release/bench/peers \
	  --lines $(PEER_LINES) --runs $(BENCH_REPETITIONS) --json build/release/bench/gpsdecode.json
	python3 bench/dump_rate.py $(GNSSREC_RELEASE) build/release/bench/peers \
	  --records $(PEER_LINES) --runs $(BENCH_REPETITIONS) --json build/release/bench/dump.json \
	  $(if $(BENCH_BEFORE),--before $(BENCH_BEFORE))
	python3 bench/compressed_rate.py $(GNSSREC_RELEASE) build/release/bench/peers \
	  --lines $(PEER_LINES) --runs $(BENCH_REPETITIONS) --json build/release/bench/compressed.json
	python3 bench/ratios.py build/release/bench/last.json build/release/bench/gpsdecode.json \
	  build/release/bench/dump.json
	python3 bench/peak_memory.py $(GNSSREC_RELEASE)
	python3 bench/rtcm_rate.py $(GNSSREC_RELEASE) build/release/bench/peers \
	  --seconds $(RTCM_SECONDS) --runs $(BENCH_REPETITIONS) $(if $(RTCM_LOGS),--logs $(RTCM_LOGS)) \
	  --json build/release/bench/rtcm.json
	$(DEPS) mqtt
	python3 bench/mqtt_compare.py $(GNSSREC_RELEASE) build/release/bench/peers \
	  --messages $(MQTT_MESSAGES) --runs $(BENCH_REPETITIONS) --json build/release/bench/mqtt.json
	@if [ -d build/release/python/gnssrec ] && /usr/bin/python3 -c "import numpy, pynmea2" 2>/dev/null; then \
	  PYTHONPATH=build/release/python /usr/bin/python3 bench/py_decode_bench.py --tool build/release/tools/gnssrec/gnssrec; \
	fi
	@if [ -d build/release/python/gnssrec ] && /usr/bin/python3 -c "import pandas" 2>/dev/null; then \
	  PYTHONPATH=build/release/python /usr/bin/python3 bench/py_pandas_memory.py; \
	fi
	@if [ -x build/release/bench/gnssrec_mqtt_bench ]; then \
	  build/release/bench/gnssrec_mqtt_bench --benchmark_min_time=0.5; \
	fi

clean:
	rm -rf build
