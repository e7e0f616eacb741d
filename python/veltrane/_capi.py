"""The library's C interface as ctypes declarations: identifiers, records and the
tables of function pointers (include/veltrane/veltrane.h). Interface pointers are
passed as plain addresses; every table starts with QueryInterface, AddRef, Release.
tests/test_capi.py checks every constant, record offset and table slot here against the
header, through a C probe compiled with it."""

import ctypes
from ctypes import (CFUNCTYPE, POINTER, Structure, c_char_p, c_float, c_int32, c_uint8,
                    c_uint32, c_void_p)

HRESULT = c_int32

S_OK = 0
S_FALSE = 1
E_NOINTERFACE = -0x7FFFBFFE  # 0x80004002 as a signed 32-bit result


class GUID(Structure):
    """16-byte interface or class identifier."""
    _fields_ = [("Data1", c_uint32), ("Data2", ctypes.c_uint16), ("Data3", ctypes.c_uint16),
                ("Data4", c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        """The identifier written as 8-4-4-4-12 hexadecimal digits."""
        h = text.strip("{}").replace("-", "")
        return cls(int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16),
                   (c_uint8 * 8)(*bytes.fromhex(h[16:32])))

    def __str__(self):
        d = bytes(self.Data4)
        return "{%08x-%04x-%04x-%s-%s}" % (self.Data1, self.Data2, self.Data3, d[:2].hex(),
                                           d[2:].hex())


CLSID_MeltReaction_DNA = GUID.parse("3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415")
IID_IClassFactory = GUID.parse("00000001-0000-0000-c000-000000000046")
IID_IMeltReaction = GUID.parse("7c1e5a93-2d48-4f0b-a6e3-91b04d2c8f57")
IID_IMeltReaction2 = GUID.parse("39198b6e-f72f-4601-bdd1-31ca9f3027b6")
IID_IMeltBatch = GUID.parse("cb82f520-0720-4be9-a225-615f091025ac")
IID_IMeltBatch2 = GUID.parse("84f69a2d-4254-45c7-9719-6a9aaf01e398")
IID_IMeltConditions = GUID.parse("c8d25e48-c2ba-42bc-8bc4-d0bb0ce163a5")
IID_IMeltBatch3 = GUID.parse("5d0e2b74-96a3-4c1f-8e27-3bd16f40a9c5")
IID_IMeltBatch4 = GUID.parse("5aed2de1-8887-456a-88f1-253fcc98d405")
IID_IMeltRules = GUID.parse("a4c37f19-2b6e-4d80-9f15-e27a0c58b36d")

# Quantities of IMeltConditions, by the keywords of Reaction.
QUANTITIES = {"na": 0, "mg": 1, "dntp": 2, "oligo": 3, "top": 4, "bottom": 5}
# The end of a low-identity refusal whose strand 2 pairs as the partner strand.
PARTNER_HINT = "strand 2 reads like the partner strand 5'->3'"
# What IMeltConditions answers.
CONDITIONS_OK, CONDITIONS_WARNING, CONDITIONS_REFUSED = 0, 1, 2
IID_IVeltraneRegistrar = GUID.parse("7dd07c2b-a955-4a14-83cd-72fbca9f88e9")
CLSID_VeltraneRegistrar = GUID.parse("78336029-7e6e-4e59-8eb1-9ec5b5888f28")
IID_IMeltFold = GUID.parse("2ff7d983-841f-439b-b472-1f8ed58463ec")
IID_IMeltFold2 = GUID.parse("523b4258-2c92-4f40-8993-a4b95bde2ac4")
IID_IMeltDimer = GUID.parse("800088a1-cc33-475b-a826-0fbafb2a1efc")
# Modes of IMeltDimer, by the names the veltrane program gives them.
DIMER_MODES = {"any": 0, "end1": 1, "end2": 2}

# Flags of IMeltBatch2.compute_duplexes2.
DUPLEX_PARTNER = 1      # strand 2 is the partner strand written 5' to 3'
DUPLEX_AUTO_FACTOR = 2  # factor 1 when strand 1 is its own partner, else the conditions' factor
DUPLEX_COMPLEMENT = 4   # no strand 2: the perfect complement of strand 1 (inosine refused)

# Salt models of IMeltReaction2, by the names the veltrane program gives them.
SALT_MODELS = {"default": 0, "owczarzy2008": 1}
FOLD_MODELS = {"fitted": 0, "published": 1}  # IMeltFold2 folding models

INPROC_KEY = "CLSID\\{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}\\InprocServer32"


class TReactionConditions(Structure):
    """Reaction conditions, the 28-byte record of set_conditions (mol/l)."""
    _fields_ = [("Na", c_float), ("Mg", c_float), ("Olig", c_float), ("OligCFactor", c_uint8),
                ("reserved", c_uint8 * 3), ("dNTP", c_float), ("OligTop", c_float),
                ("OligBot", c_float)]


class TDuplexChoice(Structure):
    """How IMeltBatch2 read one duplex: factor used, self-complementary, refusal code."""
    _fields_ = [("factor", c_uint8), ("self_complementary", c_uint8), ("refused", c_uint8),
                ("reserved", c_uint8)]


class TFoldRecord(Structure):
    """One folded strand, the 40-byte record of IMeltFold (kcal/mol, kcal/(mol K), C)."""
    _fields_ = [("valid", c_int32), ("pairs", c_int32), ("dG", ctypes.c_double),
                ("dH", ctypes.c_double), ("dS", ctypes.c_double), ("Tm", ctypes.c_double)]


class TDimerRecord(Structure):
    """One dimer search, the 56-byte record of IMeltDimer: the duplex record of the pairing
    found, then the paired letters of each strand and the aligned length."""
    _fields_ = [("valid", c_uint8), ("reserved", c_uint8 * 3), ("dG", c_float), ("dH", c_float),
                ("dG_corrected", c_float), ("dH_corrected", c_float), ("dS", c_float),
                ("Tm", c_float), ("columns", c_uint32), ("messages", c_int32),
                ("start1", c_int32), ("end1", c_int32), ("start2", c_int32), ("end2", c_int32),
                ("aligned_length", c_uint32)]


RECORD_SIZE = 36  # bytes of one TDuplexRecord
# TDuplexRecord without its message count: valid, 3 reserved bytes, six reals, columns.
RECORD_HEAD = "<?3x6fI4x"
# The record's dG is the model's value at 1 mol/l Na+: dG_1M where a Duplex shows it.
RECORD_FIELDS = ("valid", "dG_1M", "dH", "dG_corrected", "dH_corrected", "dS", "Tm", "columns",
                 "messages")
RECORD_FORMATS = ("?", "<f4", "<f4", "<f4", "<f4", "<f4", "<f4", "<u4", "<i4")
RECORD_OFFSETS = (0, 4, 8, 12, 16, 20, 24, 28, 32)

# Exported server functions.
DllGetClassObject = (HRESULT, POINTER(GUID), POINTER(GUID), POINTER(c_void_p))
DllCanUnloadNow = (HRESULT,)
DllRegisterServer = (HRESULT,)
DllUnregisterServer = (HRESULT,)


def _slots(*signatures):
    """A table of function pointers: the three IUnknown slots, then the given ones."""
    unknown = [("QueryInterface", (HRESULT, c_void_p, POINTER(GUID), POINTER(c_void_p))),
               ("AddRef", (c_uint32, c_void_p)),
               ("Release", (c_uint32, c_void_p))]
    fields = [(name, CFUNCTYPE(*types)) for name, types in unknown + list(signatures)]
    return type("Vtbl", (Structure,), {"_fields_": fields})


IClassFactoryVtbl = _slots(
    ("CreateInstance", (HRESULT, c_void_p, c_void_p, POINTER(GUID), POINTER(c_void_p))),
    ("LockServer", (HRESULT, c_void_p, c_int32)))

_MELT_REACTION_SLOTS = (
    ("set_conditions", (c_int32, c_void_p, POINTER(TReactionConditions))),
    ("reset_all", (c_int32, c_void_p, c_char_p)),
    ("get_conditions", (c_void_p, c_void_p, POINTER(TReactionConditions))),
    ("setMChip_corrections", (None, c_void_p, c_uint8)),
    ("setMChip_user_corrections", (None, c_void_p, c_void_p, c_void_p)),
    ("getMChip_corrections", (c_uint8, c_void_p, c_void_p, c_void_p)),
    ("compute_duplex", (c_int32, c_void_p, c_char_p, c_char_p, c_uint32, c_int32, c_int32,
                        POINTER(c_void_p))),
    ("reset", (None, c_void_p)),
    ("is_valid", (c_int32, c_void_p)),
    ("get_dGdH", (c_int32, c_void_p, c_void_p)),
    ("get_corrected_dGdH", (c_int32, c_void_p, c_void_p)),
    ("getTm", (c_float, c_void_p, c_void_p)),
    ("get_dGm_net", (HRESULT, c_void_p, c_void_p, c_void_p, c_float, c_void_p)),
    ("getTm_net", (HRESULT, c_void_p, c_void_p, c_void_p, c_void_p)))
IMeltReactionVtbl = _slots(*_MELT_REACTION_SLOTS)
IMeltReaction2Vtbl = _slots(*_MELT_REACTION_SLOTS,
                            ("set_salt_model", (HRESULT, c_void_p, c_int32)),
                            ("get_salt_model", (HRESULT, c_void_p, POINTER(c_int32))))

_MELT_BATCH_SLOTS = (
    ("compute_duplexes", (HRESULT, c_void_p, c_uint32, c_char_p, c_void_p, c_char_p, c_void_p,
                          c_void_p, c_void_p)),)
IMeltBatchVtbl = _slots(*_MELT_BATCH_SLOTS)
_MELT_BATCH2_SLOTS = (
    *_MELT_BATCH_SLOTS,
    ("compute_duplexes2", (HRESULT, c_void_p, c_uint32, c_uint32, c_char_p, c_void_p, c_char_p,
                           c_void_p, c_void_p, c_void_p, c_void_p)),
    ("aligned_strand", (HRESULT, c_void_p, c_char_p, c_uint32, c_void_p)),
    ("keep_error_text", (HRESULT, c_void_p, c_int32)),
    ("get_error_text", (c_uint32, c_void_p, c_void_p, c_uint32)))
IMeltBatch2Vtbl = _slots(*_MELT_BATCH2_SLOTS)
_MELT_BATCH3_SLOTS = (
    *_MELT_BATCH2_SLOTS,
    ("compute_duplexes3", (HRESULT, c_void_p, c_uint32, c_uint32, c_char_p, c_void_p, c_char_p,
                           c_void_p, c_void_p, c_void_p, c_void_p, c_void_p, c_uint32)),
    ("get_reason", (c_uint32, c_void_p, c_void_p, c_uint32)))
IMeltBatch3Vtbl = _slots(*_MELT_BATCH3_SLOTS)
IMeltBatch4Vtbl = _slots(
    *_MELT_BATCH3_SLOTS,
    ("compute_duplexes4", (HRESULT, c_void_p, c_uint32, c_uint32, c_char_p, c_void_p, c_char_p,
                           c_void_p, c_void_p, c_void_p, c_void_p, c_void_p, c_void_p, c_uint32)))
IMeltRulesVtbl = _slots(
    ("check_factor", (c_int32, c_void_p, c_int32, c_char_p, c_uint32)),
    ("check_strand_concentrations", (c_int32, c_void_p, c_float, c_float, c_char_p, c_uint32)),
    ("check_lengths", (c_int32, c_void_p, c_uint32, c_uint32, c_char_p, c_uint32)),
    ("max_fold_length", (c_uint32, c_void_p)))

IMeltConditionsVtbl = _slots(
    ("read_concentration", (c_int32, c_void_p, c_int32, c_char_p, POINTER(c_float), c_char_p,
                            c_uint32)),
    ("check_concentration", (c_int32, c_void_p, c_int32, c_float, c_char_p, c_uint32)),
    ("read_parameter_file", (c_int32, c_void_p, c_char_p, c_char_p, c_uint32)))
IVeltraneRegistrarVtbl = _slots(
    ("register_server", (HRESULT, c_void_p, c_char_p)),
    ("unregister_server", (HRESULT, c_void_p, c_char_p)),
    ("get_text", (c_uint32, c_void_p, c_void_p, c_uint32)))

IMeltFoldVtbl = _slots(
    ("fold", (HRESULT, c_void_p, c_char_p, c_uint32, POINTER(TFoldRecord), c_void_p)),
    ("getTm_net_folded", (HRESULT, c_void_p, c_char_p, c_char_p, c_uint32, POINTER(c_float),
                          POINTER(TFoldRecord), POINTER(TFoldRecord), c_void_p, c_void_p)))

IMeltFold2Vtbl = _slots(
    ("fold", (HRESULT, c_void_p, c_char_p, c_uint32, POINTER(TFoldRecord), c_void_p)),
    ("getTm_net_folded", (HRESULT, c_void_p, c_char_p, c_char_p, c_uint32, POINTER(c_float),
                          POINTER(TFoldRecord), POINTER(TFoldRecord), c_void_p, c_void_p)),
    ("set_fold_model", (HRESULT, c_void_p, c_int32)),
    ("get_fold_model", (HRESULT, c_void_p, POINTER(c_int32))))
IMeltDimerVtbl = _slots(
    ("search_dimer", (HRESULT, c_void_p, c_char_p, c_uint32, c_char_p, c_uint32, c_int32,
                      POINTER(TDimerRecord), c_void_p, c_void_p, c_uint32, POINTER(c_void_p))),
    ("search_dimers", (HRESULT, c_void_p, c_uint32, c_int32, c_char_p, c_void_p, c_char_p,
                       c_void_p, c_void_p, c_void_p, c_void_p, c_uint32, c_void_p, c_void_p,
                       c_uint32)))

INemMessagePacketVtbl = _slots(
    ("is_empty", (c_int32, c_void_p)),
    ("count", (c_int32, c_void_p)),
    ("get_message", (c_int32, c_void_p, c_int32, POINTER(c_void_p))))

INemMessageVtbl = _slots(
    ("get_state", (c_uint8, c_void_p)),
    ("get_coordinates", (None, c_void_p, c_void_p, c_void_p, c_void_p, c_void_p)),
    ("message_is_ok", (c_int32, c_void_p)),
    ("has_flag", (c_int32, c_void_p, c_uint8)),
    ("get_text_length", (c_int32, c_void_p)),
    ("get_text", (c_int32, c_void_p, ctypes.c_char_p, c_uint32)))


def table(address, vtbl):
    """The table of function pointers of the interface pointer at address."""
    return ctypes.cast(ctypes.cast(address, POINTER(c_void_p))[0], POINTER(vtbl))[0]


def release(address, vtbl):
    """Releases one reference on the interface pointer at address (none for 0/None)."""
    if address:
        table(address, vtbl).Release(address)
