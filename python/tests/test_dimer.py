"""How two strands pair from Python: reaction.dimer() and dimers() give what the veltrane
program gives, the pairing scores the same through duplex(), and the one-call functions."""

import json
import math

import pytest

import veltrane

PCR = dict(na="50mM", mg="1.5mM", dntp="0.2mM", oligo="250nM")
FORWARD, REVERSE = "GTAAAACGACGGCCAGT", "CAGGAAACAGCTATGAC"
PROBE, TARGET = "GCATGCAAGTCAGTCGATGC", "TTAGCATCGACTGACTTGCATGCAAT"


@pytest.mark.parametrize("a,b,mode", [(FORWARD, None, "any"), (FORWARD, REVERSE, "end1"),
                                      (REVERSE, FORWARD, "end1"), (PROBE, TARGET, "any"),
                                      ("AAAA", "AAAA", "any")])
def test_dimer_equals_the_program(cli, a, b, mode):
    with veltrane.Reaction(**PCR) as r:
        d = r.dimer(a, b, mode=mode)
    args = ["dimer", "--na", "50mM", "--mg", "1.5mM", "--dntp", "0.2mM", "--oligo", "250nM",
            "--mode", mode, "--format", "json", a] + ([b] if b else [])
    rc, out, _ = cli(*args)
    p = json.loads(out)
    assert rc == (0 if d.valid else 1)
    assert d.valid == bool(p["valid"])
    for field in ("dG", "dH", "Tm"):
        assert (getattr(d, field) is None) == (p[field] is None)
        if p[field] is not None:
            assert round(getattr(d, field), 2) == p[field]
    assert (d.aligned1, d.aligned2) == (p["aligned1"], p["aligned2"])
    assert (d.start1, d.end1, d.start2, d.end2) == (p["start1"], p["end1"], p["start2"],
                                                    p["end2"])
    assert d.reason == p["reason"]


def test_pairing_scores_the_same_as_a_duplex_and_the_batch_forms():
    with veltrane.Reaction(**PCR) as r:
        d = r.dimer(PROBE, TARGET)
        back = r.duplex(d.aligned1, d.aligned2)
        assert back.dG == pytest.approx(d.dG, abs=1e-4)
        assert back.dH == pytest.approx(d.dH, abs=1e-4)
        assert (d.start2, d.end2) == (4, 23)
        many = r.dimers([(PROBE, TARGET), FORWARD, ("AAAA", "AAAA")])
        assert [x.valid for x in many] == [True, True, False]
        assert many[0] == d
        assert many[2].reason == "no pair between the strands" and many[2].dG is None
        for mode in ("any", "end1", "end2"):  # one library call gives what one call each does
            pairs = [(FORWARD, REVERSE), (REVERSE, FORWARD), (PROBE, TARGET), ("ACGT", "NNNN")]
            assert r.dimers(pairs + [FORWARD], mode=mode) == \
                [r.dimer(a, b, mode=mode) for a, b in pairs] + [r.dimer(FORWARD, mode=mode)]
        arr = r.dimers([(PROBE, TARGET), ("AAAA", "AAAA")], as_array=True)
        assert arr["Tm"][0] == pytest.approx(d.Tm, abs=1e-4) and math.isnan(arr["Tm"][1])
        folds = r.folds(["GGGCTTTTGCCC", FORWARD])
        assert [f.structure for f in folds] == ["((((....))))", "." * 17]
        farr = r.folds(["GGGCTTTTGCCC", FORWARD], as_array=True)
        assert farr["pairs"].tolist() == [4, 0] and math.isnan(farr["Tm"][1])
    assert "na=0.05" in repr(d) and "mg=0.0015" in repr(d)
    with pytest.raises(ValueError, match="unknown mode"):
        veltrane.heterodimer(PROBE, TARGET, mode="both")


def test_one_call_functions():
    with veltrane.Reaction(**PCR) as r:
        primer_tm = r.duplex(FORWARD).Tm
        self_dimer = r.dimer(FORWARD)
        cross = r.dimer(FORWARD, REVERSE, mode="end1")
        probe_tm = r.dimer(PROBE, TARGET).Tm
        fold = r.fold(FORWARD)
    assert veltrane.tm(FORWARD, **PCR) == primer_tm
    assert veltrane.tm(PROBE, TARGET, **PCR) == probe_tm
    assert veltrane.homodimer(FORWARD, **PCR) == self_dimer
    assert veltrane.heterodimer(FORWARD, REVERSE, mode="end1", **PCR) == cross
    assert veltrane.hairpin(FORWARD, **PCR) == fold
