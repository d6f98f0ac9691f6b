"""Builds the extension module cellbalance._core with the project's CMake
(target cellbalance-python of python/CMakeLists.txt) for the interpreter
that runs pip; pyproject.toml holds the rest of the package's description."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    """The version of project() in CMakeLists.txt, the programs' version."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(cellbalance VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DCELLBALANCE_TESTS=OFF", "-DCELLBALANCE_BENCH=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "cellbalance-python", "-j", jobs], check=True)
        built = sorted((build / "python" / "cellbalance").glob("_core*.so"))
        if not built:
            raise RuntimeError(f"the build made no module in {build / 'python' / 'cellbalance'}: "
                               "is pybind11 installed (pybind11-dev python3-pybind11 python3-dev)?")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    ext_modules=[Extension("cellbalance._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Out of build/, the CMake build folder of `make`.
    options={"build": {"build_base": "build-pip"}},
)
