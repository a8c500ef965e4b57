# SPDX-License-Identifier: BSD-2-Clause
"""The type stubs: mypy finds no error in them, and stubtest finds them true
to the built module (names, kinds, signatures of the Python layer)."""

import os
import subprocess
import sys
import tempfile

import gnssrec

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(os.path.abspath(gnssrec.__file__))


# mypy and stubtest run in a folder of their own, so that their cache never
# lands in the source tree (which the package test checks is left as it was).
WORK = tempfile.mkdtemp(prefix="gnssrec-mypy-")


def run(*args):
    done = subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, cwd=WORK)
    return done.returncode, done.stdout + done.stderr


def test_mypy_finds_no_error_in_the_stubs():
    code, out = run("mypy", "--strict", os.path.join(PACKAGE, "__init__.pyi"), os.path.join(PACKAGE, "_gnssrec.pyi"))
    assert code == 0, out


def test_stubtest_finds_the_stubs_true_to_the_module():
    allowlist = os.path.join(HERE, "stubtest-allowlist.txt")
    code, out = run("mypy.stubtest", "--allowlist", allowlist, "gnssrec")
    assert code == 0, out


def test_a_user_of_the_stubs_is_checked(tmp_path):
    # A wrong use is an error, a right one is not: the stubs are read.
    good = tmp_path / "good.py"
    good.write_text(
        "import gnssrec\n"
        "t: gnssrec.Time = gnssrec.Time(2024, 5, 17) + 1.5\n"
        "d: float = t - gnssrec.Time(2024, 5, 17)\n"
        "v: str = gnssrec.__version__\n"
    )
    bad = tmp_path / "bad.py"
    bad.write_text("import gnssrec\nd: str = gnssrec.Time(2024, 5, 17) - gnssrec.Time(2024, 5, 17)\n")
    assert run("mypy", "--strict", str(good))[0] == 0
    code, out = run("mypy", "--strict", str(bad))
    assert code == 1 and "Incompatible types in assignment" in out, out
