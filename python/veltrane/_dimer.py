"""How two strands of any lengths pair (IMeltDimer), strands folded in batches, and the
one-call functions of the package (tm, hairpin, homodimer, heterodimer)."""

import collections
import ctypes

from . import _capi
from ._library import LibraryError


class Dimer(collections.namedtuple(
        "Dimer", ("valid", "dG", "dH", "dS", "Tm", "aligned1", "aligned2", "start1", "end1",
                  "start2", "end2", "mode", "reason", "conditions"))):
    """The most stable pairing of two strands (immutable).

    valid: True when the values are usable; dG, dH: kcal/mol (dG at 37 C under the conditions,
    as for a Duplex); dS: kcal/(mol K); Tm: degrees C at the conditions (all four None when not
    valid); aligned1, aligned2: the pairing as an aligned pair that Reaction.duplex() scores
    the same (strand 1 5'->3' over the complement of strand 2, '-' for gaps and overhangs;
    None when nothing pairs); start1, end1, start2, end2: the first and last paired letters
    of each strand from 1, strand 2 numbered 5'->3' as given (None when nothing pairs); mode:
    "any", "end1" or "end2"; reason: why the result is not valid (None when valid);
    conditions: the reaction's conditions it was computed at."""
    __slots__ = ()

    def __repr__(self):
        shown = ", ".join("%s=%r" % (k, v) for k, v in zip(self._fields[:-1], self[:-1]))
        c = self.conditions or {}
        at = ", ".join("%s=%r" % (k, v) for k, v in c.items() if v not in (None, 0))
        return "Dimer(%s; at %s)" % (shown, at)


def _dimer_of(record, a1, a2, mode, reason, conditions):
    ok = bool(record.valid)
    paired = record.aligned_length > 0

    def value(x):
        return float("%.6g" % x) if ok else None

    def place(x):
        return x if paired else None
    # dG at 37 C under the reaction's conditions, as a Duplex shows it.
    return Dimer(ok, value(record.dH_corrected - 310.15 * record.dS), value(record.dH), value(record.dS), value(record.Tm),
                 a1 if paired else None, a2 if paired else None, place(record.start1),
                 place(record.end1), place(record.start2), place(record.end2), mode,
                 None if ok else reason, conditions)


def search(reaction, strand1, strand2, mode):
    """One search on a Reaction (strand2 None: the self-dimer)."""
    from ._reaction import _encode, _read_packet, _refusal, _query
    if mode not in _capi.DIMER_MODES:
        raise ValueError("unknown mode %r; known: any, end1, end2" % (mode,))
    if not isinstance(strand1, str) or not (strand2 is None or isinstance(strand2, str)):
        raise TypeError("the strands are texts")
    t1 = _encode([strand1])
    t2 = _encode([strand2]) if strand2 is not None else b""
    capacity = len(t1) + (len(t2) if t2 else len(t1)) + 1
    a1 = ctypes.create_string_buffer(capacity)
    a2 = ctypes.create_string_buffer(capacity)
    record = _capi.TDimerRecord()
    packet = ctypes.c_void_p()
    conditions = reaction.conditions()
    with reaction._lock:
        reaction._check_open()
        context = reaction._main
        dimer = _query(context.reaction, _capi.IID_IMeltDimer)
        if not dimer:
            raise LibraryError("the library does not offer IMeltDimer; it is older than this "
                               "package")
        try:
            dt = _capi.table(dimer, _capi.IMeltDimerVtbl)
            hr = dt.search_dimer(dimer, t1, len(t1), t2 or None, len(t2),
                                 _capi.DIMER_MODES[mode], ctypes.byref(record), a1, a2, capacity,
                                 ctypes.byref(packet))
            # The pairing is the reaction's last duplex: the library says why it is not valid.
            said = context.reason() if hr == _capi.S_OK and not record.valid else ""
        finally:
            _capi.release(dimer, _capi.IMeltDimerVtbl)
    if hr != _capi.S_OK:
        raise LibraryError("the library could not search the pair (0x%08X)" % (hr & 0xFFFFFFFF))
    texts = _read_packet(packet.value) if packet.value else ()
    reason = _refusal(said, texts) if not record.valid else None
    return _dimer_of(record, a1.value.decode("ascii"), a2.value.decode("ascii"), mode, reason,
                     conditions)


def search_many(reaction, pairs, mode, as_array):
    """Many searches in one library call (IMeltDimer.search_dimers): a list of Dimer, or a
    numpy structured array of the values."""
    from ._reaction import _query
    if mode not in _capi.DIMER_MODES:
        raise ValueError("unknown mode %r; known: any, end1, end2" % (mode,))
    items = []
    for k, pair in enumerate(pairs):
        if isinstance(pair, str):
            pair = (pair,)
        if not isinstance(pair, (tuple, list)) or not 1 <= len(pair) <= 2 or \
                not all(isinstance(x, str) for x in pair):
            raise TypeError("dimers() takes strands or pairs (strand1, strand2) of texts; item "
                            "%d is %r" % (k, pair))
        items.append((pair[0], pair[1] if len(pair) == 2 else ""))
    found = []
    if items:
        count = len(items)
        texts1 = [a.encode("ascii", "replace") for a, _ in items]
        texts2 = [b.encode("ascii", "replace") for _, b in items]
        lengths1 = (ctypes.c_uint32 * count)(*map(len, texts1))
        lengths2 = (ctypes.c_uint32 * count)(*map(len, texts2))
        stride = max(len(a) + (len(b) or len(a)) for a, b in zip(texts1, texts2)) + 1
        records = (_capi.TDimerRecord * count)()
        a1 = ctypes.create_string_buffer(count * stride)
        a2 = ctypes.create_string_buffer(count * stride)
        reason_size = 256
        reasons = ctypes.create_string_buffer(count * reason_size)
        conditions = reaction.conditions()
        with reaction._lock:
            reaction._check_open()
            dimer = _query(reaction._main.reaction, _capi.IID_IMeltDimer)
            if not dimer:
                raise LibraryError("the library does not offer IMeltDimer; it is older than "
                                   "this package")
            try:
                dt = _capi.table(dimer, _capi.IMeltDimerVtbl)
                hr = dt.search_dimers(dimer, count, _capi.DIMER_MODES[mode], b"".join(texts1),
                                      lengths1, b"".join(texts2), lengths2, records, a1, a2,
                                      stride, None, reasons, reason_size)
            finally:
                _capi.release(dimer, _capi.IMeltDimerVtbl)
        if hr != _capi.S_OK:
            raise LibraryError("the library could not search the pairs (0x%08X)"
                               % (hr & 0xFFFFFFFF))
        raw1, raw2, said = a1.raw, a2.raw, reasons.raw

        def text(raw, k, size):
            block = raw[k * size:(k + 1) * size]
            return block[:block.index(b"\0")].decode("utf-8", "replace")
        found = [_dimer_of(records[k], text(raw1, k, stride), text(raw2, k, stride), mode,
                           text(said, k, reason_size), conditions) for k in range(count)]
    if not as_array:
        return found
    import numpy
    out = numpy.zeros(len(found), dtype=[("valid", "?"), ("dG", "<f8"), ("dH", "<f8"),
                                         ("dS", "<f8"), ("Tm", "<f8"), ("start1", "<i4"),
                                         ("end1", "<i4"), ("start2", "<i4"), ("end2", "<i4")])
    for k, d in enumerate(found):
        out[k] = (d.valid,) + tuple(numpy.nan if v is None else v for v in d[1:5]) + \
            tuple(0 if v is None else v for v in d[7:11])
    return out


def folds(reaction, strands, as_array):
    """Many strands folded: a list of Fold, or a numpy structured array of the values."""
    found = [reaction.fold(s) for s in strands]
    if not as_array:
        return found
    import numpy
    out = numpy.zeros(len(found), dtype=[("dG", "<f8"), ("dH", "<f8"), ("dS", "<f8"),
                                         ("Tm", "<f8"), ("pairs", "<i4")])
    for k, f in enumerate(found):
        out[k] = (f.dG, f.dH, f.dS, numpy.nan if f.Tm is None else f.Tm, f.pairs)
    return out


def _reaction(conditions):
    from ._reaction import Reaction
    return Reaction(**conditions)


def tm(seq, partner=None, **conditions):
    """Melting temperature (degrees C, None when there is no stable duplex) of seq on its
    perfect complement, or on partner (5'->3'; of any length: the register is searched),
    at the conditions given as keywords of Reaction (na="50mM", mg=..., oligo=...)."""
    with _reaction(conditions) as r:
        if partner is None:
            return r.duplex(seq).Tm
        if len(partner) == len(seq):
            return r.duplex(seq, partner, partner=True).Tm
        return r.dimer(seq, partner).Tm


def hairpin(seq, **conditions):
    """seq folded on its own (a Fold) at the conditions given as keywords of Reaction."""
    with _reaction(conditions) as r:
        return r.fold(seq)


def homodimer(seq, **conditions):
    """The most stable pairing of seq with itself (a Dimer)."""
    with _reaction(conditions) as r:
        return r.dimer(seq)


def heterodimer(a, b, mode="any", **conditions):
    """The most stable pairing of a with b (a Dimer); mode "end1" or "end2" asks for the 3'
    end of a or of b paired."""
    with _reaction(conditions) as r:
        return r.dimer(a, b, mode=mode)
