"""One table of edge duplexes through the program's single and batch modes, the Duplex
objects and the numpy array: the library reads both strand forms, judges self-complementary
pairs and counts the columns once, so every form shows the same values."""

import json

import pytest

import veltrane

# (strand 1, strand 2, partner form, factor the library should choose, columns; None for
# input it refuses before computing)
EDGES = [
    ("gcgcatatgcgc", "gcgcatatgcgc", False, 1, 12),              # strand 1 is its own partner
    ("GCGCatatgcgc", "gcgcATATGCGC", False, 1, 12),              # case ignored
    ("gcgcat-atgcgc", "gcgcat-atgcgc", False, 1, 12),            # gap-only column: not counted
    ("gcgcat-atgcgc", "gcgcatatgcgc-", False, 1, 13),            # one species, misaligned: low identity
    ("cgcgaattcgcg", "CGCGAATTCGCG", True, 1, 12),               # partner form, self-complementary
    ("gcatgcaagtcagtcgatgc", "gcatcgactgacttgcatgc", True, 4, 20),  # partner form
    ("gcgcaaatgcgc", "gcgcatttgcgc", False, 1, 12),              # one species, two mismatches
    ("gcgcaaatgcgc", "gcgcaaatgcgc", False, 4, 12),              # perfect pair of two species
    ("agcatgcaagtcagtcgatgct", "-gcatgcaagtcagtcgatgc-", False, 4, 22),  # overhangs
    ("gcatgcaiitcagtcgatgc", "gcatgcaggtcagtcgatgc", False, 4, 20),  # inosine: messages
    ("acgtnacgt", "acgtaacgt", False, 4, 9),                     # a refused letter
    ("aaaaaaaaaa", "acgtgcgtgc", False, 4, 10),                  # too low identity
    ("", "", False, 4, 0),                                       # empty
    ("---", "---", False, 4, 0),                                 # gaps only: no letter, not one species
    ("acgtacgt", "acg-acgt", True, 4, 8),                        # a gap in a partner strand
]
IDS = ["self", "case", "gap column", "misaligned", "partner self", "partner", "mismatches", "two species", "overhangs",
       "inosine", "bad letter", "low identity", "empty", "gaps only", "partner gap"]


def shown(valid, dG, dH, dGc, dHc, dS, Tm, messages):
    """The values as the program's reports print them: NA for a value that is missing (None,
    NaN); a result that is not valid has none."""
    def text(v, decimals):
        return "NA" if v is None or v != v else "%.*f" % (decimals, v)
    values = (text(dG, 2), text(dH, 2), text(dGc, 2), text(dHc, 2), text(dS, 5), text(Tm, 2))
    assert bool(valid) == all(v != "NA" for v in values)
    return (int(valid),) + values + (int(messages),)


def program_batch(cli, partner):
    """The batch table of the program for the table's rows of one strand form."""
    rows = [(k, e) for k, e in enumerate(EDGES) if e[2] == partner]
    lines = "".join("e%d\t%s\t%s\n" % (k, e[0], e[1]) for k, e in rows)
    rc, out, err = cli("tm", "--na", "0.05", "--batch", "-", *(["--partner"] if partner else []),
                       stdin=lines)
    assert rc == 0, err
    return {int(r["id"][1:]): row_values(r) for r in table_rows(out)}


def table_rows(out):
    """The rows of the program's batch table, by column name."""
    header = out.splitlines()[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in out.splitlines()[1:]]


def row_values(r):
    """A table row's values in the order shown() gives them."""
    return (int(r["valid"]), *(r[k] for k in ("dG", "dH", "dG_corrected", "dH_corrected", "dS",
                                               "Tm")), int(r["messages"]))


def test_every_form_gives_the_same_duplex(cli):
    batch = {**program_batch(cli, False), **program_batch(cli, True)}
    with veltrane.Reaction(na=0.05) as r:
        listed = {}
        arrays = {}
        for partner in (False, True):
            keys = [k for k, e in enumerate(EDGES) if e[2] == partner]
            pairs = [EDGES[k][:2] for k in keys]
            listed.update(zip(keys, r.duplexes(pairs, partner=partner)))
            arrays.update(zip(keys, r.duplexes(pairs, partner=partner, as_array=True)))
        for k, (s1, s2, partner, factor, columns) in enumerate(EDGES):
            d = listed[k]
            values = shown(d.valid, d.dG, d.dH, d.dG_corrected, d.dH_corrected, d.dS, d.Tm,
                           len(d.messages))
            a = arrays[k]
            assert values == shown(a["valid"], a["dG"], a["dH"], a["dG_corrected"],
                                   a["dH_corrected"], a["dS"], a["Tm"], a["messages"]), IDS[k]
            assert d.columns == a["columns"] == columns, IDS[k]
            assert batch[k] == values, IDS[k]
            rc, out, err = cli("tm", "--na", "0.05", "--format", "json",
                               *(["--partner"] if partner else []), "--", s1, s2)
            if IDS[k] == "partner gap":  # single mode refuses it with the reason
                assert rc == 1 and "the partner strand holds a gap" in err and not out
                with pytest.raises(ValueError, match="the partner strand holds a gap"):
                    r.duplex(s1, s2, partner=True)
                assert not d.valid and any("E_INPUT_NM" in t for t in d.messages)
                continue
            j = json.loads(out)
            assert rc == (0 if d.valid else 1), IDS[k]
            assert shown(j["valid"], *(j[f] if j[f] is not None else float("nan") for f in
                                       ("dG", "dH", "dG_corrected", "dH_corrected", "dS", "Tm")),
                         len(j["messages"])) == values, IDS[k]
            assert (j["columns"], j["factor"], j["self_complementary"]) == \
                (columns, factor, factor == 1), IDS[k]
            assert tuple(m.lstrip("\n") for m in j["messages"]) == d.messages, IDS[k]
            if d.valid:
                assert r.duplex(s1, s2, partner=partner) == d, IDS[k]
            else:
                with pytest.raises(ValueError, match="the library rejected the duplex"):
                    r.duplex(s1, s2, partner=partner)


def test_random_short_pairs_are_numbers_only_when_valid(cli):
    # Short random pairs (2 to 20 columns, a strand and a mutated copy): about one in a hundred
    # gives off no heat on forming or would melt below 0 K. Such a result is not valid, and
    # every form shows its values as missing: NA in the program's table, None in Duplex, NaN
    # in the array; the valid ones agree to the printed digits.
    import random
    rng = random.Random(22)
    pairs = []
    for _ in range(600):
        s1 = "".join(rng.choice("acgt") for _ in range(rng.randint(2, 20)))
        s2 = "".join(c if rng.random() < 0.75 else rng.choice("acgt") for c in s1)
        pairs.append((s1, s2))
    lines = "".join("r%d\t%s\t%s\n" % (k, s1, s2) for k, (s1, s2) in enumerate(pairs))
    rc, out, err = cli("tm", "--na", "50mM", "--oligo", "250nM", "--factor", "4", "--batch", "-",
                       stdin=lines)
    assert rc == 0 and err == ""
    table = table_rows(out)
    with veltrane.Reaction(na="50mM", oligo="250nM", factor=4) as r:
        listed = r.duplexes(pairs)
        arr = r.duplexes(pairs, as_array=True)
    unstable = 0
    for row, d, a in zip(table, listed, arr):
        assert shown(d.valid, d.dG, d.dH, d.dG_corrected, d.dH_corrected, d.dS, d.Tm,
                     len(d.messages)) == row_values(row), row["id"]
        assert shown(a["valid"], a["dG"], a["dH"], a["dG_corrected"], a["dH_corrected"], a["dS"],
                     a["Tm"], a["messages"]) == row_values(row), row["id"]
        # dG at the conditions is dH - 310.15 dS in every form, and dG_1M the model's value.
        if d.valid:
            assert abs(d.dG - (d.dH_corrected - 310.15 * d.dS)) < 1e-3
            assert "%.2f" % d.dG_1M == row["dG_1M"] == "%.2f" % a["dG_1M"]
        if not d.valid and any("Reason=no stable duplex" in m for m in d.messages):
            unstable += 1
    assert unstable > 0, "the pairs never met a duplex that does not form"
