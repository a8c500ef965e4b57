#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages of the named groups that are missing, and only
# those. Each make target names the groups it needs:
#
#   scripts/install-deps.sh [--for TARGET] GROUP...   install what is missing
#   scripts/install-deps.sh --list                   print the group table
#
# Nothing missing: silent, exit 0. Something missing and root: one line
# "gnssrec: installing <packages> for <target>", then apt-get (its output goes
# to a log that is shown only when it fails). Not root: the exact
# "sudo apt-get install" line on standard error and exit 1. No dpkg or no
# apt-get: the package names and a hint on standard error and exit 0, so the
# build goes on and CMake decides whether what it needs is there.
#
# GNSSREC_SKIP_DEPS=1 skips the check altogether.
set -euo pipefail

# group: packages. A new group is one more line here.
readonly GROUP_TABLE="
build:  g++ cmake ninja-build pkg-config
tool:   libcli11-dev nlohmann-json3-dev libproj-dev zlib1g-dev liblzma-dev libzstd-dev
run:    python3
man:    help2man man-db
tests:  libgtest-dev libgmock-dev gpsd-clients xz-utils zstd
fuzz:   clang libclang-rt-14-dev
bench:  libbenchmark-dev
ci:     ccache
peers:  gpsd-clients time
mqtt:   libmosquitto-dev mosquitto mosquitto-clients openssl
ntrip:  rtklib
monitor: libcpp-httplib-dev prometheus curl
maps:   proj-data proj-bin gpsbabel gdal-bin libxml2-utils chromium
python: pybind11-dev python3-dev nlohmann-json3-dev python3-numpy python3-pandas python3-pytest python3-nmea2 python3-setuptools python3-wheel python3-venv python3-mypy
"

die_usage() {
  echo "gnssrec: $*" >&2
  echo "usage: $0 [--for TARGET] GROUP... | --list" >&2
  exit 2
}

group_packages() {  # group_packages NAME: prints the group's packages
  local line
  while read -r line; do
    [ -z "$line" ] && continue
    if [ "${line%%:*}" = "$1" ]; then
      echo "${line#*:}"
      return 0
    fi
  done <<<"$GROUP_TABLE"
  return 1
}

target=""
groups=()
while [ $# -gt 0 ]; do
  case "$1" in
    --list)
      sed '/^$/d' <<<"$GROUP_TABLE"
      exit 0
      ;;
    --for)
      [ $# -ge 2 ] || die_usage "--for needs a target name"
      target="$2"
      shift 2
      ;;
    -*) die_usage "unknown option $1" ;;
    *)
      groups+=("$1")
      shift
      ;;
  esac
done
[ ${#groups[@]} -gt 0 ] || die_usage "no group given"
[ -n "$target" ] || target="${groups[*]}"

wanted=()
for group in "${groups[@]}"; do
  pkgs=$(group_packages "$group") || die_usage "unknown group '$group'"
  for pkg in $pkgs; do
    case " ${wanted[*]-} " in
      *" $pkg "*) ;;
      *) wanted+=("$pkg") ;;
    esac
  done
done

[ "${GNSSREC_SKIP_DEPS:-}" = 1 ] && exit 0

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "gnssrec: no dpkg/apt-get here, so nothing is installed for $target;" \
    "it needs: ${wanted[*]} (or your system's equivalents): install them by hand" \
    "if the build cannot find them" >&2
  exit 0
fi

# One query for all of them. A package dpkg has never heard of is not listed,
# and then dpkg-query exits 1: that is an answer (missing), not a failure.
listed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
installed=" $(awk '$2 == "installed" { printf "%s ", $1 }' <<<"$listed") "
need=()
for pkg in "${wanted[@]}"; do
  case "$installed" in
    *" $pkg "*) ;;
    *) need+=("$pkg") ;;
  esac
done
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "gnssrec: $target needs packages that are missing; run:" >&2
  echo "  sudo apt-get install -y ${need[*]}" >&2
  exit 1
fi

echo "gnssrec: installing ${need[*]} for $target"
log=$(mktemp "${TMPDIR:-/tmp}/gnssrec-apt.XXXXXX")
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt_install() { apt-get install -y -q "${need[@]}" >>"$log" 2>&1; }
# The package lists may be stale or absent on a fresh machine: refresh them
# only when the first attempt fails.
if ! apt_install && ! { apt-get update -q >>"$log" 2>&1 && apt_install; }; then
  cat "$log" >&2
  echo "gnssrec: installing ${need[*]} failed (apt-get's output above)" >&2
  exit 1
fi
