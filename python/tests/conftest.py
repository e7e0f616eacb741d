"""Fixtures of the package tests: the built library registered in a private store, and
the built command-line program as the independent reference."""

import os
import subprocess

import pytest

import veltrane


def _need(name):
    value = os.environ.get(name)
    if not value:
        pytest.exit("%s is not set; run these tests through ctest" % name, returncode=2)
    return value


@pytest.fixture(scope="session")
def library():
    """Path of the built libveltrane.so."""
    return _need("VELTRANE_TEST_LIBRARY")


@pytest.fixture(scope="session", autouse=True)
def registry(tmp_path_factory, library):
    """A private registry store, named in VELTRANE_REGISTRY, with the library registered."""
    path = str(tmp_path_factory.mktemp("registry") / "registry")
    os.environ["VELTRANE_REGISTRY"] = path
    veltrane.register(library=library)
    return path


@pytest.fixture(scope="session")
def cli():
    """Runs the built veltrane program: cli(*args) gives (exit status, stdout, stderr)."""
    program = _need("VELTRANE_TEST_CLI")

    def run(*args, stdin=None):
        p = subprocess.run([program, *args], input=stdin, capture_output=True, text=True)
        return p.returncode, p.stdout, p.stderr
    return run


def library_mapped(path):
    """True when the library file at path is mapped into this process."""
    real = os.path.realpath(path)
    with open("/proc/self/maps") as maps:
        return any(line.rstrip("\n").endswith(" " + real) for line in maps)
