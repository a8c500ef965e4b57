# SPDX-License-Identifier: BSD-2-Clause
"""Builds the gnssrec Python package through the project's CMake build.

setuptools (python3-setuptools) supplies the packaging and the wheel; the
extension _gnssrec is compiled by CMake with only what the module needs (the
library and the toolkit, with pybind11-dev and nlohmann-json3-dev): no tool,
no maps, no tests. The version is the one of project() in CMakeLists.txt.

Environment:
  GNSSREC_CMAKE_BUILD_DIR  the CMake build folder (default
                           build/python-<interpreter tag>), kept between runs
                           so that a second build is incremental; setuptools'
                           own build files and the egg-info go below it too
  CMAKE_BUILD_PARALLEL_LEVEL, CMAKE_GENERATOR   as CMake reads them
"""

import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(gnssrec\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if match is None:
        raise RuntimeError("CMakeLists.txt: no project(gnssrec VERSION x.y.z)")
    return match.group(1)


def build_dir():
    tag = sysconfig.get_config_var("SOABI") or "python%d%d" % sys.version_info[:2]
    return os.environ.get("GNSSREC_CMAKE_BUILD_DIR") or os.path.join(ROOT, "build", "python-" + tag)


def setuptools_dirs():
    """setuptools' build folder and egg-info beside the CMake build, not in
    the source tree."""
    base = os.path.join(build_dir(), "setuptools")
    os.makedirs(base, exist_ok=True)
    return {"build": {"build_base": base}, "egg_info": {"egg_base": base}}


class CMakeBuild(build_ext):
    """Configures and builds the target gnssrec_python, then copies the
    extension it makes to where setuptools packs it."""

    def build_extension(self, ext):
        folder = build_dir()
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("gnssrec: cmake not found (Debian: apt-get install cmake)")
        configure = [
            cmake,
            "-S",
            ROOT,
            "-B",
            folder,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DGNSSREC_BUILD_PYTHON=ON",
            "-DGNSSREC_BUILD_TOOLS=OFF",
            "-DGNSSREC_BUILD_TESTS=OFF",
            "-DGNSSREC_BUILD_BENCH=OFF",
            "-DGNSSREC_BUILD_FUZZ=OFF",
            "-DGNSSREC_BUILD_MQTT=OFF",
            "-DGNSSREC_INSTALL=OFF",
            "-DBUILD_SHARED_LIBS=OFF",
            "-DPython3_EXECUTABLE=" + sys.executable,
        ]
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", folder, "--target", "gnssrec_python"], check=True)
        built = os.path.join(folder, "python", "gnssrec")
        names = [n for n in os.listdir(built) if n.startswith("_gnssrec.") and n.endswith(".so")]
        if len(names) != 1:
            raise RuntimeError("gnssrec: expected one extension in %s, found %r" % (built, names))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(built, names[0]), target)


setup(
    version=project_version(),
    packages=["gnssrec"],
    package_dir={"": "python"},
    package_data={"gnssrec": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("gnssrec._gnssrec", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    options=setuptools_dirs(),
)
