#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the libFuzzer targets (clang) and runs each for SECONDS (default 60),
# all at once, each on a scratch copy of its seed corpus. Prints, per target,
# the executions, the coverage reached and the findings; exits 1 on any
# finding (the inputs are kept under build/fuzz/findings/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=(records nmea_sentence time dump pack_json rtcm3 input ntrip)
# The record loader covers every registered class, seeded by each one's corpus.
corpus_of() {
  case "$1" in
    records) echo station_list nmea_archive online_status vrp_status ;;
    *) echo "$1" ;;
  esac
}
[ -x build/fuzz/fuzz/fuzz_mqtt_payload ] && targets+=(mqtt_payload)
work=build/fuzz/run
rm -rf "$work"
mkdir -p "$work" build/fuzz/findings
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "build/fuzz/findings/$t"
  for c in $(corpus_of "$t"); do
    for f in fuzz/corpus/$c/*; do cp "$f" "$work/$t/corpus/$c-$(basename "$f")"; done
  done
  ( build/fuzz/fuzz/fuzz_$t -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
      -artifact_prefix="build/fuzz/findings/$t/" "$work/$t/corpus" >"$work/$t/log" 2>&1
    echo $? >"$work/$t/rc" ) &
done
wait
status=0
printf '%-15s %12s %8s %9s\n' target executions coverage findings
for t in "${targets[@]}"; do
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$t/log" | awk '{print $2}' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$t/log" | tail -1 | awk '{print $2}')
  found=$(find "build/fuzz/findings/$t" -type f | wc -l)
  printf '%-15s %12s %8s %9s\n' "$t" "${execs:-?}" "${cov:-?}" "$found"
  if [ "$found" -gt 0 ] || [ "$(cat "$work/$t/rc")" != 0 ]; then
    status=1
    grep -m3 -E 'ERROR|property failed|runtime error' "$work/$t/log" || true
  fi
done
exit $status
