#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Configures and builds every combination of the tests, tools, bench and fuzz
# options (fuzzers with clang++), each in its own folder under build/options/,
# and names every combination that fails. The MQTT and Python options follow
# from the other four (mqtt: odd count of them on; python: tests differs from
# tools), so that each value of every option meets each value of every other
# one without doubling the builds four times. Debug builds without
# sanitizers: this checks that the build files hang together, not the code.
#
# Then the build a distribution's packager runs: a plain Release configure
# with the tests on, none of the developers' presets (so no GNSSREC_WERROR)
# and the default generator, with g++ and with clang++, the tool on and off.
# Each must build without one warning (its log is searched, since such a
# build does not stop at a warning) and pass ctest.
#
#   scripts/check-options.sh [--packager] [BUILD_ROOT]   (--packager: only those)
set -uo pipefail
cd "$(dirname "$0")/.."
options=1
if [ "${1:-}" = --packager ]; then
  options=0
  shift
fi
root=${1:-build/options}
mkdir -p "$root"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
failed=()

# The builds compile much the same sources with the same flags: with ccache
# (group ci of scripts/install-deps.sh) they share one cache under the build
# root, keyed on paths relative to the tree, so each is compiled once. The
# compiler's output is the same as without it.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${CCACHE_DIR:-$(cd "$root" && pwd)/ccache} CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ "$options" = 1 ]; then
  for tests in ON OFF; do
    for tools in ON OFF; do
      for bench in ON OFF; do
        for fuzz in ON OFF; do
          on=0
          for v in $tests $tools $bench $fuzz; do [ "$v" = ON ] && on=$((on + 1)); done
          mqtt=OFF python=OFF
          [ $((on % 2)) = 1 ] && mqtt=ON
          [ "$tests" != "$tools" ] && python=ON
          name="tests-$tests.tools-$tools.bench-$bench.fuzz-$fuzz.mqtt-$mqtt.python-$python"
          args=("${launcher[@]}" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGNSSREC_WERROR=ON -DGNSSREC_BUILD_TESTS=$tests
                -DGNSSREC_BUILD_TOOLS=$tools -DGNSSREC_BUILD_BENCH=$bench -DGNSSREC_BUILD_FUZZ=$fuzz
                -DGNSSREC_BUILD_MQTT=$mqtt -DGNSSREC_BUILD_PYTHON=$python)
          [ "$fuzz" = ON ] && args+=(-DCMAKE_CXX_COMPILER=clang++)
          log="$root/$name.log"
          if cmake -S . -B "$root/$name" "${args[@]}" >"$log" 2>&1 &&
             cmake --build "$root/$name" >>"$log" 2>&1; then
            echo "ok      $name"
          else
            echo "FAILED  $name (log: $log)"
            failed+=("$name")
          fi
        done
      done
    done
  done
fi

for cxx in g++ clang++; do
  command -v "$cxx" >/dev/null || { echo "skipped packager.$cxx (not installed)"; continue; }
  for tools in ON OFF; do
    name="packager.$cxx.tools-$tools"
    log="$root/$name.log"
    if ! { CXX=$cxx cmake -S . -B "$root/$name" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
             -DGNSSREC_BUILD_TESTS=ON -DGNSSREC_BUILD_TOOLS=$tools && cmake --build "$root/$name"; } >"$log" 2>&1; then
      echo "FAILED  $name: the build (log: $log)"
      failed+=("$name")
    elif grep -q "warning:" "$log"; then
      echo "FAILED  $name: warnings (log: $log)"
      grep "warning:" "$log" | sort -u | head -20
      failed+=("$name")
    elif ! ctest --test-dir "$root/$name" -j"$jobs" --output-on-failure >>"$log" 2>&1; then
      echo "FAILED  $name: ctest (log: $log)"
      failed+=("$name")
    else
      echo "ok      $name: $(grep -E '^[0-9]+% tests passed' "$log")"
    fi
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do
    echo "--- $name"
    tail -20 "$root/$name.log"
  done
  exit 1
fi
