# SPDX-License-Identifier: BSD-2-Clause
"""The installed package: cmake --install puts it into the platform
site-packages folder below the prefix, and it works from there alone."""

import os
import subprocess
import sys

import pytest

from conftest import source_path


def test_installed_package_imports_and_decodes(tmp_path):
    site = os.environ.get("GNSSREC_PYTHON_INSTALL_DIR")
    if not site:
        pytest.skip("install rules not generated")
    prefix = tmp_path / "prefix"
    subprocess.run(
        [os.environ["GNSSREC_CMAKE"], "--install", os.environ["GNSSREC_BUILD_DIR"], "--prefix", str(prefix)],
        check=True,
        capture_output=True,
    )
    package = prefix / site / "gnssrec"
    assert sorted(os.listdir(package)) == sorted(
        ["__init__.py", "__init__.pyi", "_gnssrec.pyi", "py.typed"]
        + [n for n in os.listdir(package) if n.startswith("_gnssrec.") and n.endswith(".so")]
    )
    env = dict(os.environ, PYTHONPATH=str(prefix / site))
    script = (
        "import gnssrec, sys; "
        "assert gnssrec.__file__.startswith(sys.argv[1]), gnssrec.__file__; "
        "print(len(gnssrec.decode_nmea(sys.argv[2])['line']))"
    )
    done = subprocess.run(
        [sys.executable, "-c", script, str(package), source_path("examples", "rover.nmea")],
        env=env,
        capture_output=True,
        check=True,
    )
    assert int(done.stdout) == 295
