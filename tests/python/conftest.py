# SPDX-License-Identifier: BSD-2-Clause
"""Shared pieces of the Python tests: the built tool, the source tree, and
reading the tool's JSON Lines."""

import json
import os
import struct
import subprocess
import sys

import pytest

SOURCE_DIR = os.environ.get("GNSSREC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.environ.get("GNSSREC_TOOL", "")


def source_path(*parts):
    return os.path.join(SOURCE_DIR, *parts)


def tool_double(value):
    """A double as the tool writes it: a number, "inf", "-inf" or
    "nan:0x<bits>"."""
    if isinstance(value, str):
        if value.startswith("nan:0x"):
            return struct.unpack("<d", struct.pack("<Q", int(value[6:], 16)))[0]
        return float(value)
    return float(value)


def run_tool(*args, check=True, whole=False):
    """The tool's JSON Lines output of `args`, one dict per line (whole: the
    output as one JSON document)."""
    if not TOOL:
        pytest.skip("GNSSREC_TOOL is not set (run through ctest)")
    done = subprocess.run([TOOL, *args], capture_output=True, check=False)
    if check:
        assert done.returncode == 0, (args, done.stderr)
    if whole:
        return json.loads(done.stdout)
    return [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]


def generated_session(path, seconds, seed):
    """Writes the sample generator's session of `seconds` at 1 Hz to `path`."""
    with open(path, "wb") as out:
        subprocess.run(
            [sys.executable, source_path("examples", "make_rover_session.py"), "--seconds", str(seconds), "--seed", str(seed)],
            stdout=out,
            check=True,
        )
    return path
