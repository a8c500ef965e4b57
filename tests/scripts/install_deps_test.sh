#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs scripts/install-deps.sh against stand-in dpkg-query, apt-get and id
# commands, so every branch (nothing missing, root, not root, stale package
# lists, a failing apt-get, no dpkg) is seen without touching the machine;
# and against the machine's real dpkg-query (only apt-get and id stood in),
# which answers for a package it has never heard of as a fresh machine does.
#
#   install_deps_test.sh SCRIPT
set -uo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-ins. FAKE_INSTALLED lists "package status" pairs; apt-get appends
# each call to $work/apt.calls and fails "install" while FAKE_STALE is set and
# no "update" has run; FAKE_APT_FAIL makes every install fail.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
shift 2  # -W -f=FORMAT
for pkg in "$@"; do
  status=$(printf '%s\n' $FAKE_INSTALLED | awk -v p="$pkg" -F= '$1 == p { print $2 }')
  if [ -n "$status" ]; then echo "$pkg $status"; else echo "dpkg-query: no packages found matching $pkg" >&2; fi
done
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_WORK/apt.calls"
case " $* " in
  *" update "*) touch "$FAKE_WORK/updated"; echo "Reading package lists..." ;;
  *" install "*)
    if [ -n "${FAKE_APT_FAIL:-}" ] || { [ -n "${FAKE_STALE:-}" ] && [ ! -e "$FAKE_WORK/updated" ]; }; then
      echo "E: Unable to locate package ${@: -1}"; exit 100
    fi ;;
esac
EOF
cat >"$work/bin/id" <<'EOF'
#!/usr/bin/env bash
echo "${FAKE_UID:-0}"
EOF
chmod +x "$work/bin/"*

# For the real dpkg-query: a copy of the script with two more groups, one
# with a package no machine has, one with dpkg itself (on every Debian
# machine); a PATH whose first folder has only the apt-get and id stand-ins.
sed -e 's/^build: /nosuch: dpkg gnssrec-no-such-package\ninstalled: dpkg\nbuild: /' "$script" >"$work/real-dpkg.sh"
mkdir -p "$work/real"
ln -s "$work/bin/apt-get" "$work/bin/id" "$work/real/"
have_dpkg=$(command -v dpkg-query || true)

# A PATH with the basic tools but neither dpkg-query nor apt-get.
mkdir -p "$work/bare"
for tool in bash env sed awk mktemp cat rm; do ln -s "$(command -v $tool)" "$work/bare/$tool"; done
ln -s "$work/bin/id" "$work/bare/id"

# name | environment | arguments | status | stdout | stderr contains | apt-get calls
cases=(
  "all installed|FAKE_INSTALLED='g++=installed cmake=installed ninja-build=installed pkg-config=installed'|--for run build|0|||"
  "root installs only what is missing, once each|FAKE_INSTALLED='libmosquitto-dev=installed openssl=installed clang=installed'|--for test mqtt fuzz mqtt|0|gnssrec: installing mosquitto mosquitto-clients libclang-rt-14-dev for test||install -y -q mosquitto mosquitto-clients libclang-rt-14-dev"
  "removed package with its configuration left counts as missing|FAKE_INSTALLED='libbenchmark-dev=config-files'|--for bench bench|0|gnssrec: installing libbenchmark-dev for bench||install -y -q libbenchmark-dev"
  "stale lists are refreshed, then installed|FAKE_INSTALLED= FAKE_STALE=1|--for fuzz fuzz|0|gnssrec: installing clang libclang-rt-14-dev for fuzz||install -y -q clang libclang-rt-14-dev;update -q;install -y -q clang libclang-rt-14-dev"
  "failing apt-get shows its output|FAKE_INSTALLED= FAKE_APT_FAIL=1|--for bench bench|1|gnssrec: installing libbenchmark-dev for bench|E: Unable to locate package libbenchmark-dev|install -y -q libbenchmark-dev;update -q;install -y -q libbenchmark-dev"
  "not root prints the sudo line|FAKE_INSTALLED='libcli11-dev=installed libproj-dev=installed zlib1g-dev=installed liblzma-dev=installed libzstd-dev=installed' FAKE_UID=1000|--for run tool|1||sudo apt-get install -y nlohmann-json3-dev|"
  "not root and nothing missing is fine|FAKE_INSTALLED='libcli11-dev=installed nlohmann-json3-dev=installed libproj-dev=installed zlib1g-dev=installed liblzma-dev=installed libzstd-dev=installed' FAKE_UID=1000|--for run tool|0|||"
  "target defaults to the group names|FAKE_INSTALLED=|tests|0|gnssrec: installing libgtest-dev libgmock-dev gpsd-clients xz-utils zstd for tests||install -y -q libgtest-dev libgmock-dev gpsd-clients xz-utils zstd"
  "unknown group is a usage error|FAKE_INSTALLED=|--for run build toool|2||unknown group 'toool'|"
  "no group is a usage error|FAKE_INSTALLED=|--for run|2||no group given|"
  "skip switch|FAKE_INSTALLED= GNSSREC_SKIP_DEPS=1|--for run build|0|||"
  "real dpkg-query: a package it never heard of reaches apt-get|REAL=1|--for fresh nosuch|0|gnssrec: installing gnssrec-no-such-package for fresh||install -y -q gnssrec-no-such-package"
  "real dpkg-query, not root: the sudo line names it|REAL=1 FAKE_UID=1000|--for fresh nosuch|1||sudo apt-get install -y gnssrec-no-such-package|"
  "real dpkg-query: an installed package is nothing to do|REAL=1|--for fresh installed|0|||"
  "no dpkg: names and a hint, and go on|BARE=1 FAKE_INSTALLED=|--for run build tool|0||g++ cmake ninja-build pkg-config libcli11-dev nlohmann-json3-dev libproj-dev zlib1g-dev liblzma-dev libzstd-dev (or your system's equivalents): install them by hand|"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name envs args want_status want_out want_err want_calls <<<"$row"
  rm -f "$work/apt.calls" "$work/updated"
  BARE= REAL=
  eval "export $envs"
  under_test=$script path="$work/bin:$PATH"
  if [ -n "$BARE" ]; then path="$work/bare"; fi
  if [ -n "$REAL" ]; then
    if [ -z "$have_dpkg" ]; then
      echo "skipped (no dpkg-query on this machine): $name"
      for var in $envs; do unset "${var%%=*}"; done
      continue
    fi
    under_test=$work/real-dpkg.sh path="$work/real:$PATH"
  fi
  # shellcheck disable=SC2086
  env PATH="$path" FAKE_WORK="$work" bash "$under_test" $args >"$work/out" 2>"$work/err"
  status=$?
  calls=$(paste -sd';' "$work/apt.calls" 2>/dev/null)
  problems=()
  [ "$status" = "$want_status" ] || problems+=("status $status, want $want_status")
  [ "$(cat "$work/out")" = "$want_out" ] || problems+=("stdout '$(cat "$work/out")', want '$want_out'")
  if [ -n "$want_err" ]; then
    grep -qF -- "$want_err" "$work/err" || problems+=("stderr lacks '$want_err'")
  elif [ "$want_status" = 0 ] && [ -s "$work/err" ]; then
    problems+=("unexpected stderr")
  fi
  [ "$calls" = "$want_calls" ] || problems+=("apt-get calls '$calls', want '$want_calls'")
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAIL: $name"
    printf '  %s\n' "${problems[@]}"
    sed 's/^/  stderr: /' "$work/err"
  fi
  for var in $envs; do unset "${var%%=*}"; done
done

[ "$failures" -eq 0 ] && echo "install-deps: all cases pass"
exit $((failures > 0))
