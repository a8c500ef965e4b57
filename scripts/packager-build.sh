#!/usr/bin/env bash
# The build a distribution's packager runs: a plain Release configure with the
# tests on, none of the developers' presets (so no GNSSREC_WERROR) and the
# default generator, with g++ and with clang++, the tool on and off. Each must
# build without one warning (the build log is searched, since such a build
# does not stop at a warning) and pass ctest. Each build in its own folder
# under build/packager/; the failing ones are named with their logs.
#
#   scripts/packager-build.sh [BUILD_ROOT]
set -uo pipefail
cd "$(dirname "$0")/.."
root=${1:-build/packager}
mkdir -p "$root"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
failed=()
for cxx in g++ clang++; do
  command -v "$cxx" >/dev/null || { echo "skipped $cxx (not installed)"; continue; }
  for tools in ON OFF; do
    name="$cxx.tools-$tools"
    dir="$root/$name"
    log="$root/$name.log"
    if ! { CXX=$cxx cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DGNSSREC_BUILD_TESTS=ON \
             -DGNSSREC_BUILD_TOOLS=$tools && cmake --build "$dir"; } >"$log" 2>&1; then
      echo "FAILED  $name: the build (log: $log)"
      failed+=("$name")
    elif grep -q "warning:" "$log"; then
      echo "FAILED  $name: warnings (log: $log)"
      grep "warning:" "$log" | sort -u | head -20
      failed+=("$name")
    elif ! ctest --test-dir "$dir" -j"$jobs" --output-on-failure >>"$log" 2>&1; then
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
    tail -30 "$root/$name.log"
  done
  exit 1
fi
