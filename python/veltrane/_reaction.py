"""Reaction: one reaction object of the library, its conditions, and duplexes computed
one at a time or many per call through IMeltBatch."""

import array
import collections
import ctypes
import operator
import struct
import threading
from itertools import compress, repeat

from . import _capi
from ._library import SERVER, LibraryError, captured_stderr

E_INPUT_NM = 7  # message code: input strands rejected
E_LOWID_NM = 8  # message code: identity of the two strands too low

_FIELDS = _capi.RECORD_FIELDS


class Duplex(collections.namedtuple("Duplex", _FIELDS)):
    """Result of one duplex (immutable).

    valid: True when the values are usable; dG, dH: free energy and enthalpy, kcal/mol;
    dG_corrected, dH_corrected: the same with the MChip correction (equal to dG, dH without
    one); dS: entropy, kcal/(mol K); Tm: melting temperature, degrees C (-273.15 when not
    valid); columns: columns of the given alignment, gap-only columns left out; messages:
    tuple of the library's message texts (each without its leading line feed)."""
    __slots__ = ()


# Complement of a partner strand letter (a<->t, c<->g, upper case lowered, others kept).
_PARTNER = bytes.maketrans(b"acgtACGTBDEFHIJKLMNOPQRSUVWXYZ", b"tgcatgcabdefhijklmnopqrsuvwxyz")
# The same in a batch, where a gap in a partner strand becomes a letter the library refuses.
_PARTNER_BATCH = bytes.maketrans(b"acgtACGTBDEFHIJKLMNOPQRSUVWXYZ-",
                                 b"tgcatgcabdefhijklmnopqrsuvwxyz?")
# The same on text, for telling self-complementary duplexes.
_PARTNER_TEXT = str.maketrans("acgtACGTBDEFHIJKLMNOPQRSUVWXYZ", "tgcatgcabdefhijklmnopqrsuvwxyz")
_HEAD = struct.Struct(_capi.RECORD_HEAD)
_RECORD_INTS = _capi.RECORD_SIZE // 4  # 32-bit words of a record
_COUNT_INDEX = _capi.RECORD_OFFSETS[-1] // 4  # word of the message count
_FIRST, _SECOND = operator.itemgetter(0), operator.itemgetter(1)
_NO_MESSAGES = ((),)


def _encode(strands):
    """The strands written one after the other, one byte per letter ('?' for a letter
    outside ASCII, which the library refuses)."""
    return "".join(strands).encode("ascii", "replace")


def record_dtype():
    """numpy dtype of the structured array of duplexes() (fields as Duplex; messages is
    the number of messages)."""
    import numpy
    return numpy.dtype({"names": list(_FIELDS), "formats": list(_capi.RECORD_FORMATS),
                        "offsets": list(_capi.RECORD_OFFSETS), "itemsize": _capi.RECORD_SIZE})


class _Context:
    """One reaction object of the library under fixed conditions: its IMeltReaction and
    IMeltBatch tables (IMeltReaction2 for the salt model)."""

    def __init__(self, conditions, salt_model):
        self.reaction = SERVER.acquire()
        self.batch = None
        try:
            vt = _capi.table(self.reaction, _capi.IMeltReactionVtbl)
            self.batch = _query(self.reaction, _capi.IID_IMeltBatch)
            if not self.batch:
                raise LibraryError("the library does not offer IMeltBatch; it is older than "
                                   "this package")
            self.compute = _capi.table(self.batch, _capi.IMeltBatchVtbl).compute_duplexes
            with captured_stderr() as said:
                accepted = vt.set_conditions(self.reaction, ctypes.byref(conditions))
            if not accepted:
                raise ValueError(said[0] or "the library refused the reaction conditions")
            kept = self.conditions()
            if kept.OligCFactor != conditions.OligCFactor:
                raise ValueError("the library does not know strand factor %d (it would take %d)"
                                 % (conditions.OligCFactor, kept.OligCFactor))
            self._set_salt_model(salt_model)
        except BaseException:
            self.close()
            raise

    def _set_salt_model(self, name):
        reaction2 = _query(self.reaction, _capi.IID_IMeltReaction2)
        if not reaction2:
            if name == "default":
                return
            raise LibraryError("the library does not offer IMeltReaction2 (salt models)")
        try:
            vt2 = _capi.table(reaction2, _capi.IMeltReaction2Vtbl)
            if vt2.set_salt_model(reaction2, _capi.SALT_MODELS[name]) != _capi.S_OK:
                raise ValueError("the library refused the salt model %r" % (name,))
        finally:
            _capi.release(reaction2, _capi.IMeltReaction2Vtbl)

    def conditions(self):
        """The library's record of the conditions."""
        c = _capi.TReactionConditions()
        _capi.table(self.reaction, _capi.IMeltReactionVtbl).get_conditions(self.reaction,
                                                                           ctypes.byref(c))
        return c

    def close(self):
        """Releases the object and this user of the library."""
        _capi.release(self.batch, _capi.IMeltBatchVtbl)
        _capi.release(self.reaction, _capi.IMeltReactionVtbl)
        self.batch = self.reaction = None
        SERVER.release()


class Reaction:
    """One melting reaction: conditions, and the duplexes computed under them.

    Concentrations in mol/l: na [Na+], mg [Mg++], dntp dNTP, oligo total oligonucleotide.
    factor: 4 strands at equal concentration, 2 one strand in twofold excess, 1 one
    self-complementary strand; None (the default) takes 1 for a duplex whose strand 1 is
    its partner strand read 5' to 3' (gaps and case ignored) and 4 for any other, as the
    veltrane program does when no --factor is given. top, bottom: concentrations of
    strand 1 and strand 2 when known (None: not given). salt_model: "default" or
    "owczarzy2008" (Owczarzy et al. 2008, magnesium and sodium). Conditions the library
    refuses raise ValueError with its message; LibraryError when the library is not
    registered or cannot be loaded.

    Use it as a context manager (or call close()): the library stays loaded while a
    reaction is open and is unloaded after the last one is closed.

    Threads: give each thread its own Reaction; they compute in parallel (the library is
    called without the interpreter lock). Calls on one shared Reaction are serialised."""

    def __init__(self, na=1.0, mg=0.0, dntp=0.0, oligo=1e-4, factor=None, top=None,
                 bottom=None, salt_model="default"):
        if factor is not None and (not isinstance(factor, int) or isinstance(factor, bool)
                                   or not 0 <= factor <= 255):
            raise ValueError("factor must be a whole number (4 equal strands, 2 one strand in "
                             "twofold excess, 1 self-complementary) or None; got %r" % (factor,))
        if salt_model not in _capi.SALT_MODELS:
            raise ValueError("unknown salt model %r; known: %s"
                             % (salt_model, ", ".join(map(repr, _capi.SALT_MODELS))))
        conditions = _capi.TReactionConditions(
            Na=na, Mg=mg, Olig=oligo, OligCFactor=4 if factor is None else factor, dNTP=dntp,
            OligTop=0.0 if top is None else top, OligBot=0.0 if bottom is None else bottom)
        self._lock = threading.Lock()
        self._contexts = []
        self._factor = factor
        self._salt_model = salt_model
        try:
            self._main = self._open(conditions, salt_model)
            self._self_complementary = None
            if factor is None:
                conditions.OligCFactor = 1
                self._self_complementary = self._open(conditions, salt_model)
        except BaseException:
            self.close()
            raise

    def _open(self, conditions, salt_model):
        context = _Context(conditions, salt_model)
        self._contexts.append(context)
        return context

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # interpreter shutdown: the library goes with the process
            pass

    def close(self):
        """Releases the reaction's objects; the library is unloaded after the last reaction.
        Closing twice does nothing."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
            while self._contexts:
                self._contexts.pop().close()

    @property
    def closed(self):
        """True once close() was called."""
        return not self._contexts

    def conditions(self):
        """The reaction's conditions as the library holds them: dict of na, mg, dntp, oligo,
        factor (None when chosen per duplex), top, bottom (mol/l; top and bottom 0 when not
        given) and salt_model."""
        with self._lock:
            self._check_open()
            c = self._main.conditions()
        return {"na": c.Na, "mg": c.Mg, "dntp": c.dNTP, "oligo": c.Olig,
                "factor": None if self._factor is None else c.OligCFactor, "top": c.OligTop,
                "bottom": c.OligBot, "salt_model": self._salt_model}

    def duplex(self, strand1, strand2, partner=False):
        """Thermodynamics of one duplex: a Duplex.

        strand2 is aligned under strand1 as the complement of the partner strand (a
        Watson-Crick pair shows as the same letter on both, '-' marks a gap); with
        partner=True give the partner strand itself, 5' to 3'. Letters a c g t i in either
        case. Input the library rejects (bad letters, unequal lengths, an empty or too long
        alignment, too low identity) raises ValueError with the library's message."""
        if partner:
            if "-" in strand2:
                raise ValueError("the partner strand holds a gap; give the aligned strand 2 "
                                 "without partner=True")
            strand2 = strand2.encode("ascii", "replace")[::-1].translate(_PARTNER).decode()
        if len(strand1) != len(strand2):
            raise ValueError("the two strands differ in length (%d and %d)"
                             % (len(strand1), len(strand2)))
        context = self._main
        if self._self_complementary and _same_sequence([strand1], [strand2], False)[0]:
            context = self._self_complementary
        records, packets = self._run(context, [strand1], [strand2], False, True)
        texts, codes = _read_packet(packets[0]) if packets[0] else ((), set())
        if codes & {E_INPUT_NM, E_LOWID_NM}:
            raise ValueError("the library rejected the duplex: " +
                             "; ".join(t.replace("\n", " ") for t in texts))
        return Duplex._make(_HEAD.unpack_from(records, 0) + (texts,))

    def duplexes(self, pairs, partner=False, as_array=False):
        """Many duplexes in one library call: a list of Duplex, one per (strand1, strand2)
        pair, in order (strands as in duplex()). Rejected input does not raise here: its
        Duplex has valid False and the library's messages (a gap in a partner strand is
        rejected as a bad letter). With as_array=True, a numpy structured array (fields as
        Duplex, messages holding the number of messages), filled by the library in place.
        Python does no work per duplex beyond building the result objects of the list."""
        pairs = pairs if isinstance(pairs, (list, tuple)) else list(pairs)
        if not pairs:
            return _empty_array() if as_array else []
        strands1 = list(map(_FIRST, pairs))
        strands2 = list(map(_SECOND, pairs))
        chosen = []  # indices of the self-complementary duplexes, when the factor is chosen
        if self._self_complementary:
            chosen = list(compress(range(len(pairs)),
                                   _same_sequence(strands1, strands2, partner)))
        if chosen:
            others1 = [strands1[k] for k in chosen]
            others2 = [strands2[k] for k in chosen]
        if as_array:
            import numpy
            out = numpy.zeros(len(pairs), dtype=record_dtype())
            self._run(self._main, strands1, strands2, partner, False, out)
            if chosen:
                sub = numpy.zeros(len(chosen), dtype=record_dtype())
                self._run(self._self_complementary, others1, others2, partner, False, sub)
                out[chosen] = sub
            return out
        results = _duplex_list(*self._run(self._main, strands1, strands2, partner, True))
        if chosen:
            sub = _duplex_list(*self._run(self._self_complementary, others1, others2, partner,
                                          True))
            for k, d in zip(chosen, sub):
                results[k] = d
        return results

    def _run(self, context, strands1, strands2, partner, want_packets, out=None):
        """Calls compute_duplexes of context on the strands; the records (a bytearray, or
        out filled in place) and, when wanted, the packet addresses (0 for none)."""
        n = len(strands1)
        if n >= 1 << 32:
            raise ValueError("too many duplexes for one call")
        lengths1 = array.array("I", map(len, strands1))
        lengths2 = array.array("I", map(len, strands2))
        text1 = _encode(strands1)
        if partner:
            text2 = _encode(reversed(strands2))[::-1].translate(_PARTNER_BATCH)
        else:
            text2 = _encode(strands2)
        records = bytearray(0 if out is not None else n * _capi.RECORD_SIZE)
        address = out.ctypes.data if out is not None else _address(records)
        packets = memoryview(bytearray(n * ctypes.sizeof(ctypes.c_void_p))).cast("P") \
            if want_packets else None
        with self._lock:
            self._check_open()
            hr = context.compute(context.batch, n, text1, lengths1.buffer_info()[0], text2,
                                 lengths2.buffer_info()[0], address,
                                 _address(packets) if packets is not None else None)
        if hr != _capi.S_OK:
            raise LibraryError("the library could not compute the duplexes (0x%08X)"
                               % (hr & 0xFFFFFFFF))
        return records, packets

    def _check_open(self):
        if not self._contexts:
            raise ValueError("the reaction is closed")


def _query(reaction, iid):
    """The interface iid of a reaction object (a new reference), or None."""
    out = ctypes.c_void_p()
    vt = _capi.table(reaction, _capi.IMeltReactionVtbl)
    if vt.QueryInterface(reaction, ctypes.byref(iid), ctypes.byref(out)) != _capi.S_OK:
        return None
    return out.value


def _same_sequence(strands1, strands2, partner):
    """For each pair: True when strand 1 is the partner strand read 5' to 3', gaps and case
    ignored (strand 2 aligned, or the partner itself when partner is true)."""
    a = "\n".join(strands1).lower().replace("-", "").split("\n")
    if partner:
        b = "\n".join(strands2).lower().replace("-", "").split("\n")
    else:
        b = "\n".join(reversed(strands2)).translate(_PARTNER_TEXT)[::-1].replace("-", "")
        b = b.split("\n")
    if len(a) != len(strands1) or len(b) != len(strands2):  # a line feed inside a strand
        return [_same_sequence([x], [y], partner)[0] if "\n" not in x + y else False
                for x, y in zip(strands1, strands2)]
    return list(map(operator.eq, a, b))


def _duplex_list(records, packets):
    """Duplex objects of the records, with the texts of the packets (released)."""
    n = len(records) // _capi.RECORD_SIZE
    messages = [_NO_MESSAGES] * n
    counts = memoryview(records).cast("i")[_COUNT_INDEX::_RECORD_INTS]
    for k in compress(range(n), counts):  # only the duplexes with messages
        messages[k] = (_read_packet(packets[k])[0],)
    return list(map(tuple.__new__, repeat(Duplex),
                    map(operator.add, _HEAD.iter_unpack(records), messages)))


def _address(buffer):
    """Address of the first byte of a writable buffer."""
    return ctypes.addressof(ctypes.c_char.from_buffer(buffer))


def _empty_array():
    import numpy
    return numpy.zeros(0, dtype=record_dtype())


def _read_packet(packet):
    """Message texts of a packet and the codes flagged in them; releases the packet."""
    texts, codes = [], set()
    try:
        pt = _capi.table(packet, _capi.INemMessagePacketVtbl)
        for k in range(pt.count(packet)):
            message = ctypes.c_void_p()
            if not pt.get_message(packet, k, ctypes.byref(message)):
                continue
            try:
                mt = _capi.table(message.value, _capi.INemMessageVtbl)
                size = mt.get_text_length(message.value) + 1
                buf = ctypes.create_string_buffer(size)
                if mt.get_text(message.value, buf, size):
                    texts.append(buf.value.decode("latin-1").lstrip("\n"))
                codes.update(c for c in (E_INPUT_NM, E_LOWID_NM) if mt.has_flag(message.value, c))
            finally:
                _capi.release(message.value, _capi.INemMessageVtbl)
    finally:
        _capi.release(packet, _capi.INemMessagePacketVtbl)
    return tuple(texts), codes
