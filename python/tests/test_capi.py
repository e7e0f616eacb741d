"""_capi.py against the header it copies: every constant, identifier, record offset and table
slot as a C compiler reads include/veltrane/veltrane.h (tests/capi_probe.c prints them)."""

import ctypes
import os
import struct
import subprocess

import pytest

from veltrane import _capi


@pytest.fixture(scope="module")
def header():
    """name -> value printed by the C probe."""
    probe = os.environ.get("VELTRANE_TEST_CAPI_PROBE")
    if not probe:
        pytest.exit("VELTRANE_TEST_CAPI_PROBE is not set; run these tests through ctest",
                    returncode=2)
    out = subprocess.run([probe], capture_output=True, text=True, check=True).stdout
    return dict(line.split(" ", 1) for line in out.splitlines())


def test_constants_are_the_headers(header):
    pairs = [
        (_capi.S_OK, "S_OK"), (_capi.S_FALSE, "S_FALSE"), (_capi.E_NOINTERFACE, "E_NOINTERFACE"),
        (_capi.DUPLEX_PARTNER, "VELTRANE_DUPLEX_PARTNER"),
        (_capi.DUPLEX_AUTO_FACTOR, "VELTRANE_DUPLEX_AUTO_FACTOR"),
        (_capi.SALT_MODELS["default"], "VELTRANE_SALT_MODEL_DEFAULT"),
        (_capi.SALT_MODELS["owczarzy2008"], "VELTRANE_SALT_MODEL_OWCZARZY2008"),
        (_capi.CONDITIONS_OK, "VELTRANE_CONDITIONS_OK"),
        (_capi.CONDITIONS_WARNING, "VELTRANE_CONDITIONS_WARNING"),
        (_capi.CONDITIONS_REFUSED, "VELTRANE_CONDITIONS_REFUSED"),
        (_capi.DIMER_MODES["any"], "VELTRANE_DIMER_ANY"),
        (_capi.DIMER_MODES["end1"], "VELTRANE_DIMER_END1"),
        (_capi.DIMER_MODES["end2"], "VELTRANE_DIMER_END2"),
    ] + [(_capi.QUANTITIES[k], "VELTRANE_QUANTITY_" + q) for k, q in
         (("na", "NA"), ("mg", "MG"), ("dntp", "DNTP"), ("oligo", "OLIGO"), ("top", "TOP"),
          ("bottom", "BOT"))]
    for value, name in pairs:
        assert value == int(header[name]), name
    assert len(_capi.SALT_MODELS) == 2 and len(_capi.QUANTITIES) == 6
    assert len(_capi.DIMER_MODES) == 3
    assert _capi.PARTNER_HINT == header["VELTRANE_PARTNER_HINT"]
    assert _capi.INPROC_KEY == header["VELTRANE_INPROC_KEY"]


def test_identifiers_are_the_headers(header):
    names = [n for n in header if n.startswith(("IID_", "CLSID_"))]
    assert len(names) == 14
    for name in names:
        assert str(getattr(_capi, name)) == "{%s}" % header[name], name


@pytest.mark.parametrize("record", ["TReactionConditions", "TDuplexChoice", "TFoldRecord",
                                    "TDimerRecord"])
def test_records_have_the_headers_layout(header, record):
    cls = getattr(_capi, record)
    assert ctypes.sizeof(cls) == int(header["sizeof." + record])
    for name, _ in cls._fields_:
        assert getattr(cls, name).offset == int(header["%s.%s" % (record, name)]), name
    assert len(cls._fields_) == sum(1 for n in header if n.startswith(record + "."))


def test_duplex_record_has_the_headers_layout(header):
    assert _capi.RECORD_SIZE == int(header["sizeof.TDuplexRecord"])
    assert struct.calcsize(_capi.RECORD_HEAD) == _capi.RECORD_SIZE  # the count skipped as 4x
    # The record's dG is the model's value at 1 mol/l Na+, which the package names dG_1M.
    in_header = {"dG_1M": "dG"}
    for name, offset in zip(_capi.RECORD_FIELDS, _capi.RECORD_OFFSETS):
        assert offset == int(header["TDuplexRecord." + in_header.get(name, name)]), name
    assert len(_capi.RECORD_FIELDS) == sum(1 for n in header if n.startswith("TDuplexRecord."))


@pytest.mark.parametrize("table", ["IClassFactoryVtbl", "IMeltReaction2Vtbl", "IMeltBatch3Vtbl",
                                   "IMeltBatch4Vtbl", "IMeltRulesVtbl", "IMeltConditionsVtbl",
                                   "IVeltraneRegistrarVtbl", "IMeltFoldVtbl", "IMeltDimerVtbl",
                                   "INemMessagePacketVtbl", "INemMessageVtbl"])
def test_tables_have_the_headers_slots(header, table):
    fields = [name for name, _ in getattr(_capi, table)._fields_]
    assert len(fields) == int(header["slots." + table])
    slots = {n.split(".", 1)[1]: int(v) for n, v in header.items() if n.startswith(table + ".")}
    assert slots, table
    for name, slot in slots.items():
        assert fields.index(name) == slot, name
    # The shorter tables are the longer ones cut: IMeltReaction in IMeltReaction2, IMeltBatch,
    # IMeltBatch2 and IMeltBatch3 in IMeltBatch4.
    for short, long in (("IMeltReactionVtbl", "IMeltReaction2Vtbl"),
                        ("IMeltBatchVtbl", "IMeltBatch4Vtbl"),
                        ("IMeltBatch2Vtbl", "IMeltBatch4Vtbl"),
                        ("IMeltBatch3Vtbl", "IMeltBatch4Vtbl")):
        a = [n for n, _ in getattr(_capi, short)._fields_]
        assert a == [n for n, _ in getattr(_capi, long)._fields_][:len(a)]
