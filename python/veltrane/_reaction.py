"""Reaction: one reaction object of the library, its conditions, and duplexes computed
one at a time or many per call through IMeltBatch4, which reads either strand form, chooses
the strand factor of each duplex, says why a duplex is not valid and gives its free energy at
the reaction's conditions."""

import array
import collections
import ctypes
import numbers
import operator
import struct
import threading
import warnings
from itertools import compress, repeat

from . import _capi
from ._library import SERVER, LibraryError

# A Duplex: the record's fields with the free energy at the conditions first, the messages and
# the conditions in words.
_FIELDS = ("valid", "dG") + _capi.RECORD_FIELDS[1:] + ("conditions",)


class Duplex(collections.namedtuple("Duplex", _FIELDS)):
    """Result of one duplex (immutable).

    valid: True when the values are usable; dG: free energy at 37 C at the reaction's
    conditions, dH - 310.15 * dS (salt, strand symmetry and MChip terms included), kcal/mol;
    dG_1M: the model's free energy at 1 mol/l Na+, kcal/mol; dH: enthalpy, kcal/mol;
    dG_corrected, dH_corrected: the 1 mol/l values with the MChip correction (equal to dG_1M,
    dH without one); dS: entropy at the conditions, kcal/(mol K); Tm: melting temperature,
    degrees C; all seven None when the result is not valid (the veltrane program prints NA);
    columns: columns of the given alignment, gap-only columns left out; messages: tuple of the
    library's message texts (each without its leading line feed; the last one says why a
    result is not valid); conditions: the conditions computed at, in words."""
    __slots__ = ()


class Fold(collections.namedtuple("Fold", ("structure", "dG", "dH", "dS", "Tm", "pairs",
                                           "conditions"))):
    """One strand folded on its own (immutable): its minimum-free-energy secondary structure.

    structure: dot-bracket text, one character per letter (all dots when the strand does
    not fold); dG: free energy at 37 C with the salt term of its pairs, kcal/mol; dH:
    enthalpy, kcal/mol; dS: (dH - dG) / 310.15, kcal/(mol K); Tm: the structure's own
    melting temperature dH / dS, degrees C (None when the strand does not fold); pairs: base
    pairs of the structure (0, with dG and dH 0, when the strand does not fold); conditions:
    the salt of the folding, in words."""
    __slots__ = ()


class NetDuplex(collections.namedtuple("NetDuplex", _FIELDS + ("Tm_net", "fold1", "fold2"))):
    """A Duplex with the net melting temperature (duplex(..., net=True)): Tm_net, degrees C,
    the duplex melting with strand 1 and the partner strand each free to fold on its own
    (None when there is none); fold1, fold2: the two strands' Fold (None when a strand holds
    letters other than a c g t)."""
    __slots__ = ()


_HEAD = struct.Struct(_capi.RECORD_HEAD)
_DG = struct.Struct("<f")
_RECORD_INTS = _capi.RECORD_SIZE // 4  # 32-bit words of a record
_COUNT_INDEX = _capi.RECORD_OFFSETS[-1] // 4  # word of the message count
_FIRST, _SECOND = operator.itemgetter(0), operator.itemgetter(1)
_NO_MESSAGES = ((),)
# The fields of a result that are missing (None, NaN) when it is not valid.
_VALUE_FIELDS = ("dG", "dG_1M", "dH", "dG_corrected", "dH_corrected", "dS", "Tm")
_MISSING = (None,) * len(_VALUE_FIELDS)


_FLOAT32 = struct.Struct("<f")


def _tidy(value):
    """The shortest decimal that reads back to the same single-precision number as value
    (-161.6, not -161.60000610351562): the library computes in single precision. Six
    significant digits hold the shortest form whenever it has six or fewer."""
    for digits in (6, 7, 8, 9):
        shorter = float("%.*g" % (digits, value))
        if _FLOAT32.unpack(_FLOAT32.pack(shorter))[0] == value:
            return shorter
    return value


def _tidy_sum(value):
    """A sum of single-precision table values (held in double precision) without the noise
    beyond single precision: the shortest decimal within its single-precision resolution."""
    for digits in (6, 7, 8, 9):
        shorter = float("%.*g" % (digits, value))
        if abs(shorter - value) <= abs(value) * 2.0 ** -24:
            return shorter
    return value


def _shown(head, dG):
    """A record's fields (and the free energy at the conditions dG) as a Duplex holds them: the
    values without single-precision noise, and None for the values of a result that is not
    valid, never the library's placeholders 0 and -273.15."""
    n = len(_MISSING) - 1
    if not head[0] or dG != dG:
        return (False,) + _MISSING + head[1 + n:]
    return (True, _tidy(dG)) + tuple(map(_tidy, head[1:1 + n])) + head[1 + n:]


def _words(value):
    """A concentration in mol/l with the unit that keeps it readable: 50 mM, 250 nM, 1 M."""
    for unit, scale in (("M", 1), ("mM", 1e-3), ("uM", 1e-6)):
        if value >= scale * (1 - 1e-6):
            break
    else:
        unit, scale = "nM", 1e-9
    return "%.4g %s" % (value / scale, unit)


def _conditions_text(c, salt_model, with_strands=True):
    """The conditions of a library record in words, as the veltrane program names them."""
    out = _words(c.Na) + " Na+"
    if c.Mg > 0:
        out += ", " + _words(c.Mg) + " Mg2+"
    if c.dNTP > 0:
        out += ", " + _words(c.dNTP) + " dNTP"
    if not with_strands:
        return out
    if c.OligTop > 0 and c.OligBot > 0:
        out += ", %s strand 1, %s strand 2" % (_words(c.OligTop), _words(c.OligBot))
    else:
        out += ", " + _words(c.Olig) + " strands"
    return out + ", salt model " + salt_model
# Reaction keywords and the fields of the library's conditions record they set.
_CONDITION_FIELDS = (("na", "Na"), ("mg", "Mg"), ("dntp", "dNTP"), ("oligo", "Olig"),
                     ("top", "OligTop"), ("bottom", "OligBot"))


def _encode(strands):
    """The strands written one after the other, one byte per letter ('?' for a letter
    outside ASCII, which the library refuses)."""
    return "".join(strands).encode("ascii", "replace")


def _library_dtype():
    """numpy dtype of the library's own records."""
    import numpy
    return numpy.dtype({"names": list(_capi.RECORD_FIELDS), "formats": list(_capi.RECORD_FORMATS),
                        "offsets": list(_capi.RECORD_OFFSETS), "itemsize": _capi.RECORD_SIZE})


def record_dtype():
    """numpy dtype of the structured array of duplexes() (fields as Duplex without the
    conditions; messages is the number of messages)."""
    import numpy
    return numpy.dtype([("valid", "?"), ("dG", "<f4")] +
                       list(zip(_capi.RECORD_FIELDS[1:], _capi.RECORD_FORMATS[1:])))


class _Context:
    """One reaction object of the library under fixed conditions: its IMeltReaction,
    IMeltBatch4 and IMeltRules tables (IMeltReaction2 for the salt model). The library keeps
    its messages for the caller instead of writing them on standard error."""

    def __init__(self, values, factor, salt_model, fold_model="fitted"):
        self.reaction = SERVER.acquire()
        self.batch = None
        self.rules = None
        self.fold = None
        try:
            vt = _capi.table(self.reaction, _capi.IMeltReactionVtbl)
            self.batch = _query(self.reaction, _capi.IID_IMeltBatch4)
            self.rules = _query(self.reaction, _capi.IID_IMeltRules)
            if not self.batch or not self.rules:
                raise LibraryError("the library does not offer IMeltBatch4 and IMeltRules; it is "
                                   "older than this package")
            bt = _capi.table(self.batch, _capi.IMeltBatch4Vtbl)
            self.rules_table = _capi.table(self.rules, _capi.IMeltRulesVtbl)
            self.compute = bt.compute_duplexes4
            self._get_reason = bt.get_reason
            self._aligned_strand = bt.aligned_strand
            self._get_error_text = bt.get_error_text
            bt.keep_error_text(self.batch, 1)
            self.fold = _query(self.reaction, _capi.IID_IMeltFold)  # None in older libraries
            conditions = self.conditions()  # a new reaction's: the library's defaults
            for name, field in _CONDITION_FIELDS:
                if values.get(name) is not None:
                    setattr(conditions, field, self._concentration(name, values[name]))
            message = ctypes.create_string_buffer(512)
            if self.rules_table.check_strand_concentrations(
                    self.rules, conditions.OligTop, conditions.OligBot, message,
                    len(message)) == _capi.CONDITIONS_REFUSED:
                raise ValueError("%s: %s, or oligo for the total"
                                 % ("top without bottom" if conditions.OligTop > 0
                                    else "bottom without top", message.value.decode()))
            if factor is not None:
                if self.rules_table.check_factor(self.rules, factor, message,
                                                 len(message)) == _capi.CONDITIONS_REFUSED:
                    raise ValueError("the library does not know strand factor %d: %s"
                                     % (factor, message.value.decode()))
                conditions.OligCFactor = factor
            if not vt.set_conditions(self.reaction, ctypes.byref(conditions)):
                raise ValueError(_refused_conditions(self.error_text()))
            self._set_salt_model(salt_model)
            self._set_fold_model(fold_model)
        except BaseException:
            self.close()
            raise

    def _concentration(self, name, value):
        """value (a number in mol/l, or text such as "50mM") read and checked by the library's
        rule, as the veltrane program reads its options: ValueError when refused, a
        UserWarning when far outside what melting experiments use."""
        reader = _query(self.reaction, _capi.IID_IMeltConditions)
        if not reader:
            raise LibraryError("the library does not offer IMeltConditions; it is older than "
                               "this package")
        try:
            ct = _capi.table(reader, _capi.IMeltConditionsVtbl)
            message = ctypes.create_string_buffer(512)
            quantity = _capi.QUANTITIES[name]
            if isinstance(value, numbers.Real) and not isinstance(value, bool):
                # A number is read as the text it is, so that what the library says names
                # the value given (3.5e38, 10**400), not its single-precision rounding.
                value = str(value) if isinstance(value, numbers.Integral) else repr(float(value))
            if isinstance(value, str):
                if "\0" in value:
                    raise ValueError("%s: %r holds a NUL byte; a concentration is a number with "
                                     "an optional unit" % (name, value))
                out = ctypes.c_float()
                verdict = ct.read_concentration(reader, quantity, value.encode("utf-8"),
                                                ctypes.byref(out), message, len(message))
                mol_per_l = out.value
            else:
                raise TypeError("%s must be a number in mol/l or a text with a unit such as "
                                "'50mM'; got %r" % (name, value))
        finally:
            _capi.release(reader, _capi.IMeltConditionsVtbl)
        said = "%s: %s" % (name, message.value.decode("utf-8", "replace"))
        if verdict == _capi.CONDITIONS_REFUSED:
            raise ValueError(said)
        if verdict == _capi.CONDITIONS_WARNING:
            warnings.warn(said, UserWarning, stacklevel=4)
        return mol_per_l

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

    def _set_fold_model(self, name):
        fold2 = _query(self.reaction, _capi.IID_IMeltFold2)
        if not fold2:
            if name == "fitted":
                return  # an older library: its one folding model
            raise LibraryError("the library does not offer IMeltFold2 (folding models)")
        try:
            vt = _capi.table(fold2, _capi.IMeltFold2Vtbl)
            if vt.set_fold_model(fold2, _capi.FOLD_MODELS[name]) != _capi.S_OK:
                if name == "fitted":
                    return  # a data folder without fitted terms: the published rules
                raise ValueError("the library refused the folding model %r" % (name,))
        finally:
            _capi.release(fold2, _capi.IMeltFold2Vtbl)

    def conditions(self):
        """The library's record of the conditions."""
        c = _capi.TReactionConditions()
        _capi.table(self.reaction, _capi.IMeltReactionVtbl).get_conditions(self.reaction,
                                                                           ctypes.byref(c))
        return c

    def error_text(self):
        """What the library reported in its last call (without the line breaks around it)."""
        size = self._get_error_text(self.batch, None, 0) + 1
        buf = ctypes.create_string_buffer(size)
        self._get_error_text(self.batch, buf, size)
        return buf.value.decode("utf-8", "replace").strip("\r\n")

    def reason(self):
        """Why the last duplex computed is not valid, in the library's words ("" when valid)."""
        size = self._get_reason(self.batch, None, 0) + 1
        buf = ctypes.create_string_buffer(size)
        self._get_reason(self.batch, buf, size)
        return buf.value.decode("utf-8", "replace")

    def unequal_lengths(self, length1, length2):
        """The library's reason two strands of these lengths are not one duplex, or None."""
        message = ctypes.create_string_buffer(256)
        if self.rules_table.check_lengths(self.rules, length1, length2, message,
                                          len(message)) == _capi.CONDITIONS_REFUSED:
            return message.value.decode()
        return None

    def max_fold_length(self):
        """The most letters the library folds."""
        return self.rules_table.max_fold_length(self.rules)

    def partner_holds_gap(self, strand):
        """True when the library finds a gap in a partner strand (which it refuses)."""
        text = _encode([strand])
        buf = ctypes.create_string_buffer(max(len(text), 1))
        return self._aligned_strand(self.batch, text, len(text), buf) == _capi.S_FALSE

    def close(self):
        """Releases the object and this user of the library."""
        _capi.release(self.fold, _capi.IMeltFoldVtbl)
        _capi.release(self.rules, _capi.IMeltRulesVtbl)
        _capi.release(self.batch, _capi.IMeltBatch4Vtbl)
        _capi.release(self.reaction, _capi.IMeltReactionVtbl)
        self.fold = self.rules = self.batch = self.reaction = None
        SERVER.release()


class Reaction:
    """One melting reaction: conditions, and the duplexes computed under them.

    Concentrations in mol/l: na [Na+], mg [Mg++], dntp dNTP, oligo total oligonucleotide;
    one left out (None) keeps the library's default (1 mol/l Na+, no Mg++ and dNTP,
    0.0001 mol/l oligonucleotide). Each is a number in mol/l or a text with a unit, as the
    veltrane program takes them ("50mM", "250 nM", "0.25uM"; units M, mM, uM, µM, nM):
    a value no solution can hold ([Na+] above 5 mol/l, [Mg++] or dNTP above 1, strands
    above 0.1) raises ValueError naming the unit probably meant, and one far outside what
    melting experiments use ([Mg++] above 0.2 mol/l, dNTP above 0.1, strands above 0.01)
    is taken with a UserWarning. factor: 4 strands at equal concentration, 2 one strand
    in twofold excess, 1 one self-complementary strand; None (the default) lets the library
    take 1 for a duplex whose strand 1 is its own partner strand and the default 4 for any
    other, as the veltrane program does when no --factor is given. top, bottom:
    concentrations of strand 1 and strand 2 when known (None: not given). salt_model:
    "default" or "owczarzy2008" (Owczarzy et al. 2008, magnesium and sodium). fold_model:
    how fold() and net=True fold single strands: "fitted" (the default: terms fitted to
    measured DNA hairpins) or "published" (the published loop rules). Conditions
    the library refuses raise ValueError with its message; LibraryError when the library is
    not registered or cannot be loaded.

    Use it as a context manager (or call close()): the library stays loaded while a
    reaction is open and is unloaded after the last one is closed.

    Threads: give each thread its own Reaction; they compute in parallel (the library is
    called without the interpreter lock). Calls on one shared Reaction are serialised."""

    def __init__(self, na=None, mg=None, dntp=None, oligo=None, factor=None, top=None,
                 bottom=None, salt_model="default", fold_model="fitted"):
        if factor is not None and (not isinstance(factor, int) or isinstance(factor, bool)
                                   or not 0 <= factor <= 255):
            raise ValueError("factor must be a whole number (4 equal strands, 2 one strand in "
                             "twofold excess, 1 self-complementary) or None; got %r" % (factor,))
        if salt_model not in _capi.SALT_MODELS:
            raise ValueError("unknown salt model %r; known: %s"
                             % (salt_model, ", ".join(map(repr, _capi.SALT_MODELS))))
        if fold_model not in _capi.FOLD_MODELS:
            raise ValueError("unknown folding model %r; known: %s"
                             % (fold_model, ", ".join(map(repr, _capi.FOLD_MODELS))))
        self._lock = threading.Lock()
        self._main = None
        self._factor = factor
        self._flags = _capi.DUPLEX_AUTO_FACTOR if factor is None else 0
        self._salt_model = salt_model
        self._main = _Context(dict(na=na, mg=mg, dntp=dntp, oligo=oligo, top=top,
                                   bottom=bottom), factor, salt_model, fold_model)
        self.fold_model = fold_model  # the folding model asked for
        held = self._main.conditions()
        self._conditions = _conditions_text(held, salt_model)
        self._fold_conditions = _conditions_text(held, salt_model, with_strands=False)

    def __repr__(self):
        return "Reaction(%s%s)" % (getattr(self, "_conditions", "not opened"),
                                   "" if self._factor is None else ", factor %d" % self._factor)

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
            if self._main is not None:
                context, self._main = self._main, None
                context.close()

    @property
    def closed(self):
        """True once close() was called."""
        return self._main is None

    def conditions(self):
        """The reaction's conditions as the library holds them: dict of na, mg, dntp, oligo,
        factor (None when chosen per duplex), top, bottom (mol/l; top and bottom 0 when not
        given) and salt_model."""
        with self._lock:
            self._check_open()
            c = self._main.conditions()
        return {"na": _tidy(c.Na), "mg": _tidy(c.Mg), "dntp": _tidy(c.dNTP),
                "oligo": _tidy(c.Olig),
                "factor": None if self._factor is None else c.OligCFactor,
                "top": _tidy(c.OligTop), "bottom": _tidy(c.OligBot),
                "salt_model": self._salt_model}

    def fold(self, strand):
        """The strand (a c g t in either case, 5' to 3', at most as many letters as the library
        folds: 2000) folded on its own at the reaction's conditions: a Fold. Other letters, an
        empty or too long strand raise ValueError saying which letter, at which column."""
        if not isinstance(strand, str):
            raise TypeError("the strand is a text; got %s" % type(strand).__name__)
        with self._lock:
            self._check_open()
            longest = self._main.max_fold_length()
        if len(strand) > longest:  # refused before anything is copied
            raise ValueError("the strand cannot be folded: %d letters; at most %d are folded"
                             % (len(strand), longest))
        record = _capi.TFoldRecord()
        bad = next((k for k, c in enumerate(strand) if c not in "acgtACGT"), None)
        if bad is not None:  # the library sees bytes; the column here counts letters
            raise ValueError("the strand cannot be folded: %r at column %d is not one of A, C, "
                             "G, T" % (strand[bad], bad + 1))
        text = _encode([strand])
        structure = ctypes.create_string_buffer(len(text) + 1)
        with self._lock:
            self._check_open()
            context = self._main
            ft = _fold_table(context)
            hr = ft.fold(context.fold, text, len(text), ctypes.byref(record), structure)
            said = context.error_text() if hr != _capi.S_OK else ""
        if hr != _capi.S_OK:
            raise ValueError("the strand cannot be folded: " + said)
        return _fold_of(record, structure, self._fold_conditions)

    def dimer(self, a, b=None, mode="any"):
        """The most stable pairing of strand a with strand b (both 5'->3', any lengths, 1 to
        2000 letters a c g t i; b None: a with itself) over every register: a Dimer. mode
        "end1" / "end2" asks for the 3' end of a / b paired (the dimer a polymerase extends).
        Strands that cannot pair give a Dimer with valid False and the reason."""
        from . import _dimer
        return _dimer.search(self, a, b, mode)

    def dimers(self, pairs, mode="any", as_array=False):
        """dimer() for many pairs (a, b) (or single strands, their self-dimers) in one library
        call: a list of Dimer, or with as_array=True a numpy structured array (valid, dG, dH, dS, Tm, start1,
        end1, start2, end2; NaN and 0 for a result that is not valid)."""
        from . import _dimer
        return _dimer.search_many(self, pairs, mode, as_array)

    def folds(self, strands, as_array=False):
        """fold() for many strands: a list of Fold, or with as_array=True a numpy structured
        array (dG, dH, dS, Tm, pairs)."""
        from . import _dimer
        return _dimer.folds(self, strands, as_array)

    def duplex(self, strand1, strand2=None, partner=False, net=False):
        """Thermodynamics of one duplex: a Duplex, or with net=True a NetDuplex, which adds
        the net melting temperature with both strands folded on their own.

        strand2 is aligned under strand1 as the complement of the partner strand (a
        Watson-Crick pair shows as the same letter on both, '-' marks a gap); with
        partner=True give the partner strand itself, 5' to 3'. Without strand2 the partner
        is strand1's perfect complement, as for the veltrane program with one strand.
        Letters a c g t i in either case. Input the library rejects (bad letters, unequal lengths, an empty or too long
        alignment, too low identity, a gap in a partner strand) raises ValueError with the
        library's message."""
        alone = strand2 is None
        if alone:
            if partner:
                raise ValueError("partner=True needs the partner strand as strand2")
            strand2 = strand1
        if not isinstance(strand1, str) or not isinstance(strand2, str):
            raise TypeError("the strands are texts; got %s and %s"
                            % (type(strand1).__name__, type(strand2).__name__))
        with self._lock:
            self._check_open()
            unequal = self._main.unequal_lengths(len(strand1), len(strand2))
        if unequal:
            raise ValueError(unequal)
        choices = (_capi.TDuplexChoice * 1)()
        reasons = ctypes.create_string_buffer(4096)
        after = _NetFolding(strand1, strand2, partner, self._fold_conditions) if net else None
        records, packets, dGs = self._run([strand1], [strand2], partner, True, choices=choices,
                                          after=after, complement=alone, reasons=reasons)
        texts = _read_packet(packets[0]) if packets[0] else ()
        if choices[0].refused:
            with self._lock:
                self._check_open()
                gap = partner and self._main.partner_holds_gap(strand2)
            if gap:
                raise ValueError("the partner strand holds a gap; give the aligned strand 2 "
                                 "without partner=True")
            raise ValueError("the library rejected the duplex: " +
                             _refusal(reasons.value.decode("utf-8", "replace"), texts))
        values = _shown(_HEAD.unpack_from(records, 0), dGs[0]) + (texts, self._conditions)
        if net:
            return NetDuplex._make(values + after.result())
        return Duplex._make(values)

    def duplexes(self, pairs, partner=False, as_array=False):
        """Many duplexes in one library call: a list of Duplex, one per (strand1, strand2)
        pair, in order (strands as in duplex()). Rejected input does not raise here: its
        Duplex has valid False, None values and the library's messages (a gap in a partner
        strand is rejected as bad input). With as_array=True, a numpy structured array (fields
        as Duplex, NaN for the values of a result that is not valid, messages holding the
        number of messages), filled by the library in place.
        Python does no work per duplex beyond building the result objects of the list."""
        if isinstance(pairs, str):
            raise TypeError("duplexes() takes pairs (strand1, strand2), not one text")
        pairs = pairs if isinstance(pairs, (list, tuple)) else list(pairs)
        for k, pair in enumerate(pairs):
            if not isinstance(pair, (tuple, list)) or len(pair) != 2 or \
                    not isinstance(pair[0], str) or not isinstance(pair[1], str):
                raise TypeError("duplexes() takes pairs (strand1, strand2) of texts; item %d is "
                                "%r" % (k, pair))
        if not pairs:
            return _empty_array() if as_array else []
        strands1 = list(map(_FIRST, pairs))
        strands2 = list(map(_SECOND, pairs))
        if as_array:
            import numpy
            raw = numpy.zeros(len(pairs), dtype=_library_dtype())
            _, _, dGs = self._run(strands1, strands2, partner, False, raw)
            out = numpy.empty(len(pairs), dtype=record_dtype())
            for field in _capi.RECORD_FIELDS:
                out[field] = raw[field]
            out["dG"] = numpy.frombuffer(dGs, dtype="<f4")
            missing = ~out["valid"]
            if missing.any():
                for field in _VALUE_FIELDS:
                    out[field][missing] = numpy.nan
            return out
        return _duplex_list(*self._run(strands1, strands2, partner, True), self._conditions)

    def _run(self, strands1, strands2, partner, want_packets, out=None, choices=None,
             after=None, complement=False, reasons=None):
        """Calls compute_duplexes4 on the strands; the records (a bytearray, or out filled
        in place), when wanted the packet addresses (0 for none), and the free energies at the
        conditions (an array of single-precision reals). choices, when given, is filled with
        how the library read each duplex, and reasons (a buffer of one block per duplex) with
        why each is not valid; after, when given, is called with the context under the same
        lock, while the reaction still holds the last duplex. complement: strand 2 is not
        given, strand 1's perfect complement is its partner."""
        n = len(strands1)
        if n >= 1 << 32:
            raise ValueError("too many duplexes for one call")
        lengths1 = array.array("I", map(len, strands1))
        lengths2 = array.array("I", map(len, strands2))
        text1 = _encode(strands1)
        text2 = _encode(strands2)
        flags = self._flags | (_capi.DUPLEX_PARTNER if partner else 0) | \
            (_capi.DUPLEX_COMPLEMENT if complement else 0)
        dGs = array.array("f", bytes(4 * n))
        records = bytearray(0 if out is not None else n * _capi.RECORD_SIZE)
        address = out.ctypes.data if out is not None else _address(records)
        packets = memoryview(bytearray(n * ctypes.sizeof(ctypes.c_void_p))).cast("P") \
            if want_packets else None
        with self._lock:
            self._check_open()
            context = self._main
            hr = context.compute(context.batch, n, flags, text1, lengths1.buffer_info()[0],
                                 text2, lengths2.buffer_info()[0], address,
                                 ctypes.addressof(choices) if choices is not None else None,
                                 dGs.buffer_info()[0],
                                 _address(packets) if packets is not None else None,
                                 ctypes.addressof(reasons) if reasons is not None else None,
                                 len(reasons) // n if reasons is not None else 0)
            if hr == _capi.S_OK and after is not None:
                after(context)
        if hr != _capi.S_OK:
            raise LibraryError("the library could not compute the duplexes (0x%08X)"
                               % (hr & 0xFFFFFFFF))
        return records, packets, dGs

    def _check_open(self):
        if self._main is None:
            raise ValueError("the reaction is closed")


def _fold_table(context):
    """The IMeltFold table of a context; LibraryError when the library has none."""
    if not context.fold:
        raise LibraryError("the library does not offer IMeltFold; it is older than this package")
    return _capi.table(context.fold, _capi.IMeltFoldVtbl)


def _fold_of(record, structure, conditions):
    """The Fold of a valid record and its structure buffer, its values without
    single-precision noise (-3.25, not -3.2500001192092896)."""
    return Fold(structure.value.decode("ascii"), _tidy_sum(record.dG), _tidy_sum(record.dH),
                _tidy_sum(record.dS), _tidy_sum(record.Tm) if record.pairs > 0 else None,
                record.pairs, conditions)


class _NetFolding:
    """The net melting temperature of the duplex the reaction computed last, with both
    strands folded by the library (strand 2 in the aligned form it asks for)."""

    def __init__(self, strand1, strand2, partner, conditions):
        self.strand1, self.strand2, self.partner = strand1, strand2, partner
        self.conditions = conditions
        self.tm = self.fold1 = self.fold2 = None

    def __call__(self, context):
        ft = _fold_table(context)
        text1 = _encode([self.strand1])
        text2 = _encode([self.strand2])
        n = len(text1)
        if self.partner:
            aligned = ctypes.create_string_buffer(max(n, 1))
            if context._aligned_strand(context.batch, text2, n, aligned) != _capi.S_OK:
                return  # a gap in the partner: no duplex, no net value
            text2 = aligned.raw[:n]
        tm = ctypes.c_float()
        r1, r2 = _capi.TFoldRecord(), _capi.TFoldRecord()
        s1, s2 = ctypes.create_string_buffer(n + 1), ctypes.create_string_buffer(n + 1)
        hr = ft.getTm_net_folded(context.fold, text1, text2, n,
                                 ctypes.byref(tm), ctypes.byref(r1), ctypes.byref(r2), s1, s2)
        self.tm = _tidy(tm.value) if hr == _capi.S_OK else None
        self.fold1 = _fold_of(r1, s1, self.conditions) if r1.valid else None
        self.fold2 = _fold_of(r2, s2, self.conditions) if r2.valid else None

    def result(self):
        return (self.tm, self.fold1, self.fold2)


def _query(reaction, iid):
    """The interface iid of a reaction object (a new reference), or None."""
    out = ctypes.c_void_p()
    vt = _capi.table(reaction, _capi.IMeltReactionVtbl)
    if vt.QueryInterface(reaction, ctypes.byref(iid), ctypes.byref(out)) != _capi.S_OK:
        return None
    return out.value


def _duplex_list(records, packets, dGs, conditions):
    """Duplex objects of the records and their free energies at the conditions, with the texts
    of the packets (released) and the conditions in words."""
    n = len(records) // _capi.RECORD_SIZE
    messages = [(_NO_MESSAGES[0], conditions)] * n
    counts = memoryview(records).cast("i")[_COUNT_INDEX::_RECORD_INTS]
    for k in compress(range(n), counts):  # only the duplexes with messages
        messages[k] = (_read_packet(packets[k]), conditions)
    return list(map(tuple.__new__, repeat(Duplex),
                    map(operator.add, map(_shown, _HEAD.iter_unpack(records), dGs), messages)))


def _refused_conditions(said):
    """The package's own sentence for conditions the library refused; its kept text tells
    which rule refused them."""
    if "no free cation" in said:
        return ("no free cation: [Na+] is 0 and the dNTP bind all of the Mg2+; no melting "
                "temperature exists under these conditions")
    if "[Na+],[Mg++]" in said:
        return "no Na+ and no Mg2+: one of them is needed"
    if "[COlig]" in said:
        return "no strand concentration: oligo must be above 0"
    return ("the conditions were refused: a concentration is negative or not a number, or the "
            "strand factor is not 1, 2 or 4")


def _refusal(reason, texts):
    """Why the library refused a duplex, in its words (the reason it gives through IMeltBatch4),
    with the keyword that mends a partner strand given in the aligned form."""
    if reason:
        if reason.endswith(_capi.PARTNER_HINT):
            reason += ": give it with partner=True"
        return reason
    return "; ".join(t.replace("\n", " ") for t in texts)


def _address(buffer):
    """Address of the first byte of a writable buffer."""
    return ctypes.addressof(ctypes.c_char.from_buffer(buffer))


def _empty_array():
    import numpy
    return numpy.zeros(0, dtype=record_dtype())


def _read_packet(packet):
    """Message texts of a packet; releases the packet."""
    texts = []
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
            finally:
                _capi.release(message.value, _capi.INemMessageVtbl)
    finally:
        _capi.release(packet, _capi.INemMessagePacketVtbl)
    return tuple(texts)
