#!/usr/bin/env bash
# Installs the Debian packages the build needs when some are missing: the
# compilers and CMake, GoogleTest for the tests, Google Benchmark, CLI11 and
# nlohmann/json for the tool, clang's runtime for the fuzzers, libmosquitto,
# the mosquitto broker and openssl for the MQTT component and its tests. Needs root only
# when something is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libcli11-dev nlohmann-json3-dev libbenchmark-dev
          libmosquitto-dev mosquitto openssl)
need=()
for pkg in "${packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${need[*]}; run: sudo apt-get install ${need[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}"
