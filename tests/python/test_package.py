# SPDX-License-Identifier: BSD-2-Clause
"""pip on the source tree, as a data person runs it on a machine that reaches
only Debian's packages: a fresh venv that sees the system's setuptools,
`pip install --no-build-isolation .`, `pip wheel`, the installed metadata, and
an uninstall that leaves the venv as it was.

Slow (a CMake build of the module): run by its own ctest, python.package,
which sets GNSSREC_PACKAGE_BUILD_DIR to a folder kept between runs.
"""

import os
import subprocess
import sys
import zipfile

import pytest

from conftest import SOURCE_DIR, source_path

BUILD_DIR = os.environ.get("GNSSREC_PACKAGE_BUILD_DIR")
pytestmark = pytest.mark.skipif(not BUILD_DIR, reason="run by the ctest python.package")


def pip(venv, *args, env):
    done = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", *args], capture_output=True, text=True, env=env)
    assert done.returncode == 0, (args, done.stdout[-3000:], done.stderr[-3000:])
    return done.stdout


def tree(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, dirs, files in os.walk(folder) for n in dirs + files)


def test_pip_install_wheel_and_uninstall(tmp_path):
    venv = tmp_path / "venv"
    # The interpreter the module is built for, not whichever python3 runs pytest.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    site = subprocess.run(
        [str(venv / "bin" / "python"), "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.strip()
    before = tree(site)
    env = dict(os.environ, GNSSREC_CMAKE_BUILD_DIR=BUILD_DIR, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    status_before = subprocess.run(["git", "-C", SOURCE_DIR, "status", "--porcelain", "--ignored"], capture_output=True, text=True).stdout

    pip(venv, "install", "--no-build-isolation", SOURCE_DIR, env=env)
    script = (
        "import gnssrec, importlib.metadata as m, sys\n"
        "assert gnssrec.__file__.startswith(sys.argv[1]), gnssrec.__file__\n"
        "assert m.version('gnssrec') == gnssrec.__version__, (m.version('gnssrec'), gnssrec.__version__)\n"
        "files = sorted(str(f) for f in m.files('gnssrec') if f.parts[0] == 'gnssrec' and f.suffix != '.pyc')\n"
        "print(gnssrec.__version__, len(gnssrec.decode_nmea(sys.argv[2])['line']), *files)\n"
    )
    # From a folder outside the source tree, so that only the installed
    # package can be imported.
    done = subprocess.run(
        [str(venv / "bin" / "python"), "-c", script, site, source_path("examples", "rover.nmea")],
        capture_output=True,
        text=True,
        env=env,
        cwd=str(tmp_path),
    )
    assert done.returncode == 0, done.stderr
    version, rows, *files = done.stdout.split()
    with open(source_path("CMakeLists.txt")) as f:
        assert "project(gnssrec VERSION %s " % version in f.read()
    assert int(rows) == 295
    assert [f for f in files if not f.startswith("gnssrec/_gnssrec.cpython")] == [
        "gnssrec/__init__.py",
        "gnssrec/__init__.pyi",
        "gnssrec/_gnssrec.pyi",
        "gnssrec/py.typed",
    ]
    assert len(files) == 5, files
    assert "Name: gnssrec" in pip(venv, "show", "gnssrec", env=env)

    wheels = tmp_path / "wheels"
    pip(venv, "wheel", "--no-build-isolation", "--no-deps", "-w", str(wheels), SOURCE_DIR, env=env)
    (wheel,) = os.listdir(wheels)
    assert wheel.startswith("gnssrec-%s-cp" % version) and not wheel.endswith("-none-any.whl"), wheel
    with zipfile.ZipFile(wheels / wheel) as z:
        names = z.namelist()
        metadata = z.read("gnssrec-%s.dist-info/METADATA" % version).decode()
    for name in ("gnssrec/__init__.py", "gnssrec/__init__.pyi", "gnssrec/_gnssrec.pyi", "gnssrec/py.typed"):
        assert name in names, names
    assert any(n.startswith("gnssrec/_gnssrec.cpython") and n.endswith(".so") for n in names), names
    assert "Version: %s" % version in metadata

    pip(venv, "uninstall", "-y", "gnssrec", env=env)
    assert tree(site) == before
    # Nothing was written into the source tree either (build files go below
    # GNSSREC_CMAKE_BUILD_DIR).
    assert subprocess.run(["git", "-C", SOURCE_DIR, "status", "--porcelain", "--ignored"], capture_output=True, text=True).stdout == status_before
