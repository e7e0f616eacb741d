"""Folding from Python: reaction.fold() and duplex(..., net=True) give what the veltrane
program gives, and the hand-worked hairpin."""

import json
import math

import pytest

import veltrane

HAIRPIN = "GGGCTTTTGCCC"
PRIMER = "acgtcagtgcgcgcttttgcgcgc"  # a stable hairpin at its 3' end


def test_hand_worked_hairpin():
    # Published rules: GG/CC x2 -1.83 each, GC/CG -2.23, loop of 4 3.5, C.G closing T.T -0.86:
    # -3.25; dH -8.0 x 2 - 9.8 - 6.1 = -31.9 (1 mol/l Na+).
    with veltrane.Reaction(fold_model="published") as r:
        f = r.fold(HAIRPIN)
    assert f.structure == "((((....))))"
    assert f.pairs == 4
    assert f.dG == pytest.approx(-3.25, abs=1e-5)
    assert f.dH == pytest.approx(-31.9, abs=1e-5)
    assert f.dS == pytest.approx((f.dH - f.dG) / 310.15)
    assert f.Tm == pytest.approx(f.dH / f.dS - 273.15)


@pytest.mark.parametrize("strand", [HAIRPIN, "T" * 30, PRIMER, "gcatgcaagtcagtcgatgc"])
def test_fold_equals_the_program(cli, strand):
    with veltrane.Reaction(na=0.05, mg=0.0015) as r:
        f = r.fold(strand)
    rc, out, _ = cli("fold", "--na", "0.05", "--mg", "0.0015", "--format", "json", strand)
    assert rc == 0
    p = json.loads(out)
    assert f.structure == p["structure"]
    assert round(f.dG, 2) == p["dG"] and round(f.dH, 2) == p["dH"]
    assert (f.Tm is None) == (p["Tm"] is None)
    if f.Tm is not None:
        assert round(f.Tm, 2) == p["Tm"]


@pytest.mark.parametrize("model", [None, "fitted", "published"])
def test_fold_model_equals_the_program(cli, model):
    # the loop CCGG, whose first and last letters pair: the models disagree on it
    strand = "GCGACCGGTCGC"
    kw = {} if model is None else {"fold_model": model}
    with veltrane.Reaction(na="63mM", **kw) as r:
        f = r.fold(strand)
        d = r.duplex(PRIMER, PRIMER, net=True)
    args = [] if model is None else ["--model", model]
    rc, out, _ = cli("fold", *args, "--na", "63mM", "--format", "json", strand)
    assert rc == 0
    p = json.loads(out)
    assert (f.structure, round(f.dG, 2), round(f.dH, 2)) == (p["structure"], p["dG"], p["dH"])
    # the net melting temperature folds the strands with the same model
    with veltrane.Reaction(na="63mM", fold_model=model or "fitted") as r:
        assert r.duplex(PRIMER, PRIMER, net=True).fold1 == d.fold1


def test_fold_models_differ_and_unknown_ones_are_refused():
    with veltrane.Reaction(fold_model="fitted") as a, \
            veltrane.Reaction(fold_model="published") as b:
        assert a.fold("GCGACCGGTCGC").dG < b.fold("GCGACCGGTCGC").dG
        assert a.fold_model == "fitted" and b.fold_model == "published"
    with pytest.raises(ValueError, match="folding model"):
        veltrane.Reaction(fold_model="nupack")


def test_poly_t_and_bad_strands():
    with veltrane.Reaction() as r:
        f = r.fold("t" * 25)
        assert (f.structure, f.dG, f.dH, f.Tm, f.pairs) == ("." * 25, 0.0, 0.0, None, 0)
        for bad in ("acgtn", "", "ac-gt", "a" * 2001):
            with pytest.raises(ValueError):
                r.fold(bad)


def test_net_duplex_equals_the_program(cli):
    with veltrane.Reaction(na=0.05) as r:
        d = r.duplex(PRIMER, PRIMER, net=True)
        plain = r.duplex(PRIMER, PRIMER)
        # the partner form gives the same duplex and the same folds
        p = r.duplex(PRIMER, PRIMER[::-1].translate(str.maketrans("acgt", "tgca")), partner=True,
                     net=True)
    assert isinstance(plain, veltrane.Duplex) and d[:len(plain)] == plain
    assert d.Tm_net < d.Tm - 1
    assert d.fold1.pairs > 0 and d.fold2.pairs > 0
    assert p.Tm_net == d.Tm_net and p.fold2 == d.fold2
    rc, out, _ = cli("tm", "--net", "--na", "0.05", "--format", "json", PRIMER)
    j = json.loads(out)
    assert rc == 0
    assert round(d.Tm_net, 2) == j["Tm_net"]
    assert d.fold1.structure == j["structure1"] and d.fold2.structure == j["structure2"]
    assert round(d.fold2.dG, 2) == j["dG_fold2"]


def test_net_without_structures_is_the_two_state_tm():
    with veltrane.Reaction(na=0.05) as r:
        d = r.duplex("t" * 20, "t" * 20, net=True)
        assert d.Tm_net == d.Tm
        assert d.fold1.pairs == d.fold2.pairs == 0
        # a strand with inosine cannot be folded: no net value
        ino = r.duplex("gcatgcaiitcagtcgatgc", "gcatgcaggtcagtcgatgc", net=True)
        assert ino.valid and ino.Tm_net is None and ino.fold1 is None and ino.fold2 is not None


def test_refused_strands_say_why_and_cost_nothing():
    with veltrane.Reaction() as r:
        cases = [
            ("GGGCNTTGCCC", "the strand cannot be folded: 'N' at column 5 is not one of A, C, G, T"),
            ("ACGTACGT\u00e9ACGT", "the strand cannot be folded: '\u00e9' at column 9 is not one of"),
            ("", "the strand cannot be folded: the strand is empty"),
            # refused before the strand is copied (it once took 209 MB to refuse)
            ("A" * 50_000_000, "the strand cannot be folded: 50000000 letters; at most 2000"),
        ]
        for strand, message in cases:
            with pytest.raises(ValueError) as e:
                r.fold(strand)
            assert str(e.value).startswith(message), str(e.value)


def test_fold_values_are_shortened_like_duplex_values():
    with veltrane.Reaction(fold_model="published") as r:
        f = r.fold("GCGCTTTTTGCGC")
    assert (f.dG, f.dH) == (-4.18, -36.3), repr(f)  # not -4.180000185966492
    for value in (f.dS, f.Tm):  # at most the nine digits of a single-precision number
        assert len(repr(abs(value)).replace(".", "").lstrip("0")) <= 9, repr(f)
