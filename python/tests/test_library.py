"""Loading the library as a COM client does: through the registry entry, unloaded when
the last reaction is closed; registration into the store VELTRANE_REGISTRY names."""

import os
import re
import subprocess
import sys

import pytest

import veltrane
from veltrane import _capi, _registry

from conftest import library_mapped

S = "gcatgcaagtcagtcgatgc"


def test_library_unloaded_after_the_last_reaction(library):
    assert not library_mapped(library)
    first = veltrane.Reaction()
    assert library_mapped(library)
    with veltrane.Reaction() as second:
        assert second.duplex(S, S).valid
    assert library_mapped(library), "the first reaction is still open"
    first.close()
    assert not library_mapped(library)
    with veltrane.Reaction() as again:  # loaded afresh, and works
        assert again.duplex(S, S).valid


def test_library_unloaded_also_after_registering_while_a_reaction_is_open(tmp_path, library):
    store = tmp_path / "registry"
    with veltrane.Reaction() as r:
        veltrane.register(registry=store, library=library)
        veltrane.unregister(registry=store, library=library)
        assert r.duplex(S, S).valid
    assert not library_mapped(library)


def test_refused_reaction_leaves_the_library_unloaded(library):
    with pytest.raises(ValueError):
        veltrane.Reaction(oligo=0)
    assert not library_mapped(library)


def test_unregistered_library_is_reported_not_loaded(tmp_path, monkeypatch, library):
    monkeypatch.setenv("VELTRANE_REGISTRY", str(tmp_path / "empty"))
    with pytest.raises(veltrane.LibraryError, match="not registered; call veltrane.register()"):
        veltrane.Reaction()
    assert not library_mapped(library)


def test_register_and_unregister_honour_the_store(tmp_path, monkeypatch, library, capfd):
    store = tmp_path / "store"
    environment = dict(os.environ)
    veltrane.register(registry=store, library=library)  # an explicit store
    assert dict(os.environ) == environment, "the process environment is left alone"
    assert capfd.readouterr().err == "", "the library's messages come to the caller"
    assert str(store) != os.environ["VELTRANE_REGISTRY"]
    text = store.read_text()
    assert text.startswith("VELTRANE-REGISTRY 1\n")
    assert "InprocServer32\t" + os.path.realpath(library) in text
    monkeypatch.setenv("VELTRANE_REGISTRY", str(store))  # the store the reactions read
    with veltrane.Reaction() as r:
        assert r.duplex(S, S).valid
    veltrane.unregister()
    assert _capi.INPROC_KEY not in store.read_text()
    with pytest.raises(veltrane.LibraryError, match="not registered, or not completely"):
        veltrane.unregister(library=library)
    with pytest.raises(veltrane.LibraryError, match="cannot load"):
        veltrane.register(library=str(tmp_path / "missing.so"))
    # A store that cannot be written: the library's own words in the exception.
    (tmp_path / "file").write_text("x")
    with pytest.raises(veltrane.LibraryError) as e:
        veltrane.register(registry=tmp_path / "file" / "store", library=library)
    assert "cannot open the lock file" in str(e.value)
    assert "Cannot succefully register Veltrane server !" in str(e.value)
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("text,fault", [
    (b"", "incomplete"),
    (b"VELTRANE-REGISTRY 1", "incomplete"),
    (b"VELTRANE-REGISTRY 2\n", "unknown header"),
    (b"VELTRANE-REGISTRY 1\nCLSID\ta\tb\n", "more than one tab"),
    (b"VELTRANE-REGISTRY 1\nCLSID%4\n", "malformed key"),
    (b"VELTRANE-REGISTRY 1\nCLSID\ta\x01b\n", "malformed value"),
    (b"VELTRANE-REGISTRY 1\nCLSID\\\\x\n", "empty key"),
    (b"VELTRANE-REGISTRY 1\nCLSID\nclsid\n", "listed twice"),
    (b"VELTRANE-REGISTRY 1\nCLSID\\x\n", "parent of key"),
], ids=["empty", "no final line feed", "header", "tabs", "key escape", "control byte",
        "empty component", "twice", "no parent"])
def test_broken_store_is_refused_before_loading(tmp_path, monkeypatch, library, text, fault):
    store = tmp_path / "registry"
    store.write_bytes(text)
    monkeypatch.setenv("VELTRANE_REGISTRY", str(store))
    with pytest.raises(veltrane.LibraryError, match=re.escape(fault)):
        veltrane.Reaction()
    assert not library_mapped(library)


def test_store_reader_escapes_and_case(tmp_path):
    store = tmp_path / "registry"
    store.write_bytes(b"VELTRANE-REGISTRY 1\nA\na\\B%25c\t/x%09y%0A\n")
    assert _registry.query("A\\b%C", str(store)) == "/x\ty\n"
    with pytest.raises(_registry.StoreError, match="no entry A"):
        _registry.query("A", str(store))  # a key without a default value


def test_identifiers_match_the_public_header(library):
    header = os.path.join(os.path.dirname(__file__), "..", "..", "include", "veltrane",
                          "veltrane.h")
    text = open(header).read()
    for name in ("IID_IClassFactory", "IID_IMeltReaction", "IID_IMeltBatch", "IID_IMeltBatch2",
                 "IID_IVeltraneRegistrar", "CLSID_MeltReaction_DNA", "CLSID_VeltraneRegistrar"):
        m = re.search(r"GUID %s = \{\s*(0x\w+)u, (0x\w+)u, (0x\w+)u, \{([^}]*)\}" % name, text)
        parts = [int(v.strip().rstrip("u"), 0) for v in m.group(4).split(",")]
        g = getattr(_capi, name)
        assert (g.Data1, g.Data2, g.Data3, list(g.Data4)) == \
            (int(m.group(1), 0), int(m.group(2), 0), int(m.group(3), 0), parts), name
    clsid = re.search(r'#define VELTRANE_CLSID_TEXT "(\{[^}]*\})"', text).group(1)
    assert clsid == str(_capi.CLSID_MeltReaction_DNA)
    assert _capi.INPROC_KEY == "CLSID\\" + clsid + "\\InprocServer32"
    for name in ("DUPLEX_PARTNER", "DUPLEX_AUTO_FACTOR"):
        value = re.search(r"#define VELTRANE_%s (\w+)u" % name, text).group(1)
        assert getattr(_capi, name) == int(value, 0), name


def test_installed_package_finds_the_installed_library(tmp_path):
    build = os.environ["VELTRANE_TEST_BUILD_DIR"]
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--component", "veltrane", "--prefix",
                    str(prefix)], check=True, capture_output=True)
    site = prefix / os.environ["VELTRANE_TEST_SITEDIR"]
    script = ("import veltrane; veltrane.register()\n"
              "with veltrane.Reaction() as r: print(veltrane.__file__, r.duplex(%r, %r).valid)"
              % (S, S))
    env = dict(os.environ, PYTHONPATH=str(site), VELTRANE_REGISTRY=str(tmp_path / "registry"))
    out = subprocess.run([sys.executable, "-c", script], env=env, check=True,
                         capture_output=True, text=True).stdout
    assert out == "%s True\n" % (site / "veltrane" / "__init__.py")
    assert str(prefix) in (tmp_path / "registry").read_text()


def test_pip_installs_a_working_package(tmp_path, registry):
    # `pip install ./python` as a Python user installs things, with the setuptools already on the
    # machine and nothing fetched; the package installed that way finds the library through the
    # registry.
    import shutil
    import subprocess
    import sys
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    copy = tmp_path / "src"  # pip builds in the source folder: keep the checkout clean
    shutil.copytree(source, copy, ignore=shutil.ignore_patterns("tests", "bench", "build",
                                                                "*.egg-info", "__pycache__"))
    site = tmp_path / "site"
    done = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index",
                           "--no-build-isolation", "--no-deps", "--target", str(site), str(copy)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    probe = ("import veltrane; "
             "print(veltrane.__file__); "
             "print(veltrane.Reaction(na='50mM').duplex('gcatgcaagtcagtcgatgc').valid)")
    env = dict(os.environ, PYTHONPATH=str(site), VELTRANE_REGISTRY=registry)
    ran = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, env=env,
                         cwd=str(tmp_path))
    assert ran.returncode == 0, ran.stderr
    where, valid = ran.stdout.split()
    assert where.startswith(str(site)) and valid == "True"
