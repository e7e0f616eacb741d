"""Duplex results from Python equal those of the veltrane program, one at a time and in
batches; rejected input raises with the library's message."""

import math
import re

import pytest

import veltrane

PCR = dict(na=0.05, mg=0.0015, dntp=0.0002, oligo=2.5e-7)
PCR_ARGS = ["--na", "0.05", "--mg", "0.0015", "--dntp", "0.0002", "--oligo", "2.5e-7"]

# (name, strand 1, strand 2 in the aligned convention, Reaction keywords, program options)
CASES = [
    ("perfect", "gcatgcgtacgttagcctagcaagt", "gcatgcgtacgttagcctagcaagt", {}, []),
    ("perfect, PCR buffer", "gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc", PCR, PCR_ARGS),
    ("C.C mismatch", "gcatgcaagtcagtcgatgc", "gcatgcaagtgagtcgatgc", PCR, PCR_ARGS),
    ("terminal mismatch", "gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatga", {}, []),
    ("bulge in strand 1", "gcatgcaagtacagtcgatgc", "gcatgcaagt-cagtcgatgc", {}, []),
    ("two-base bulge", "gcatgcaagtcaagtcgatgcat", "gcatgcaagt--agtcgatgcat", {}, []),
    ("bulge in strand 2", "gcatgcaagtc-gtcgatgc", "gcatgcaagtcagtcgatgc", {}, []),
    ("dangling ends", "agcatgcaagtcagtcgatgct", "-gcatgcaagtcagtcgatgc-", {}, []),
    ("inosine", "gcatgcaagtiagtcgatgc", "gcatgcaagtgagtcgatgc", {}, []),
    ("inosine tandem, approximated", "gcatgcaiitcagtcgatgc", "gcatgcaggtcagtcgatgc", {}, []),
    ("upper case", "GCATGCAAGTCAGTCGATGC", "GCATGCAAGTCAGTCGATGC", {}, []),
    # Without a factor, a duplex whose strand 1 is its own partner is taken as one strand.
    ("self-complementary", "gcgcatatgcgc", "gcgcatatgcgc", {}, []),
    ("self-complementary, mismatch", "gcgcaaatgcgc", "gcgcatttgcgc", {}, []),
    ("self-complementary, factor 4", "gcgcatatgcgc", "gcgcatatgcgc", dict(factor=4),
     ["--factor", "4"]),
    ("self-complementary, factor 1", "gcgcatatgcgc", "gcgcatatgcgc", dict(factor=1),
     ["--factor", "1"]),
    ("unequal strands", "gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc",
     dict(top=1e-6, bottom=5e-7, factor=2), ["--top", "1e-6", "--bot", "5e-7", "--factor", "2"]),
]


def program_result(cli, s1, s2, args):
    """The program's answer for one duplex: {label: text} and the message texts."""
    rc, out, err = cli("tm", *args, "--", s1, s2)
    head, sep, tail = out.partition("\nmessages\t")
    fields = dict(line.split("\t")[:2] for line in head.splitlines() if "\t" in line)
    count, _, texts = tail.partition("\n")
    fields["messages"] = count
    # Each message is printed as its text (which begins with a line feed) and a line feed.
    messages = [t for t in texts.split("\n\n")] if texts else []
    if messages:
        messages[0] = messages[0][1:]
        messages[-1] = messages[-1][:-1]
    return rc, fields, messages


def assert_as_program(d, fields, messages):
    assert d.valid == (fields["valid"] == "1")
    for name in ("dG", "dH", "dG_corrected", "dH_corrected", "Tm"):
        assert "%.2f" % getattr(d, name) == fields[name], name
    assert "%.5f" % d.dS == fields["dS"]
    assert d.columns == int(fields["columns"])
    assert list(d.messages) == messages
    assert int(fields["messages"]) == len(messages)


@pytest.mark.parametrize("name,s1,s2,kw,args", CASES, ids=[c[0] for c in CASES])
def test_duplex_equals_program(cli, name, s1, s2, kw, args):
    rc, fields, messages = program_result(cli, s1, s2, args)
    assert rc == 0, fields
    with veltrane.Reaction(**kw) as r:
        d = r.duplex(s1, s2)
    assert_as_program(d, fields, messages)
    assert d.valid and -10 < d.Tm < 100


def test_cases_carry_messages():
    # The table is worth its name: the texts of messages are compared too.
    with veltrane.Reaction() as r:
        assert any(d.messages for d in r.duplexes([(c[1], c[2]) for c in CASES]))


def test_partner_form_gives_the_aligned_result(cli):
    s1, partner = "gcatgcaagtcagtcgatgc", "gcatcgactgacttgcatgc"
    rc, fields, messages = program_result(cli, s1, partner, ["--partner"] + PCR_ARGS)
    with veltrane.Reaction(**PCR) as r:
        d = r.duplex(s1, partner, partner=True)
        assert d == r.duplex(s1, s1)
        assert r.duplexes([(s1, partner), (s1, partner.upper())], partner=True) == [d, d]
    assert_as_program(d, fields, messages)


def test_batch_equals_program_batch(cli):
    pairs = [(c[1], c[2]) for c in CASES if not c[3] and not c[4]] + [
        ("acgtnacgt", "acgtaacgt"),    # a letter the library refuses
        ("aaaaaaaaaa", "acgtgcgtgc"),  # low identity
        ("acgtacgt", "acgtacg"),       # unequal lengths
        ("", ""),                      # empty
    ]
    lines = "".join("d%d\t%s\t%s\n" % (k, s1, s2) for k, (s1, s2) in enumerate(pairs))
    rc, out, err = cli("tm", "--batch", "-", stdin=lines)
    header = out.splitlines()[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in out.splitlines()[1:]]
    assert rc == 0 and len(rows) == len(pairs)
    with veltrane.Reaction() as r:
        results = r.duplexes(pairs)
    assert len(results) == len(pairs)
    for row, d in zip(rows, results):
        name, valid, dG, dH, dGc, dHc, dS, Tm, count = (row[k] for k in (
            "id", "valid", "dG", "dH", "dG_corrected", "dH_corrected", "dS", "Tm", "messages"))
        if valid == "0":  # no values: NA in the table, None in Python
            assert not d.valid and (dG, dH, dGc, dHc, dS, Tm) == ("NA",) * 6
            assert (d.dG, d.dH, d.dG_corrected, d.dH_corrected, d.dS, d.Tm) == (None,) * 6
            assert any("E_INPUT_NM" in t or "E_LOWID_NM" in t for t in d.messages), name
            continue
        assert (d.valid, "%.2f" % d.dG, "%.2f" % d.dH, "%.2f" % d.dG_corrected,
                "%.2f" % d.dH_corrected, "%.5f" % d.dS, "%.2f" % d.Tm, len(d.messages)) == \
            (valid == "1", dG, dH, dGc, dHc, dS, Tm, int(count)), name
    assert [d.valid for d in results[-4:]] == [False] * 4
    assert "E_LOWID_NM" in results[-3].messages[0]


def test_batch_equals_one_at_a_time():
    # Self-complementary duplexes among others take their own factor in a batch too.
    pairs = [(c[1], c[2]) for c in CASES if not c[3]]
    assert any("self-complementary" in c[0] for c in CASES if not c[3])
    with veltrane.Reaction(**PCR) as r:
        assert r.duplexes(pairs) == [r.duplex(*p) for p in pairs]
        partners = [(s1, s2[::-1].translate(str.maketrans("acgtACGT", "tgcatgca")))
                    for s1, s2 in pairs if "-" not in s2]
        assert r.duplexes(partners, partner=True) == [r.duplex(*p, partner=True) for p in partners]


def test_array_holds_the_list_values():
    numpy = pytest.importorskip("numpy")
    pairs = [(c[1], c[2]) for c in CASES if not c[3]] + [("acgtnacgt", "acgtaacgt")]
    with veltrane.Reaction(**PCR) as r:
        listed = r.duplexes(pairs)
        arr = r.duplexes(pairs, as_array=True)
        assert r.duplexes([], as_array=True).shape == (0,)
        assert r.duplexes([]) == []
    assert arr.dtype == veltrane.record_dtype() and arr.shape == (len(pairs),)
    for row, d in zip(arr, listed):
        assert bool(row["valid"]) == d.valid
        assert int(row["columns"]) == d.columns and int(row["messages"]) == len(d.messages)
        for name in ("dG", "dH", "dG_corrected", "dH_corrected", "dS", "Tm"):
            if d.valid:
                assert row[name] == numpy.float32(getattr(d, name)), name
            else:  # missing: NaN in the array, None in the Duplex
                assert numpy.isnan(row[name]) and getattr(d, name) is None, name
    assert not arr["valid"][-1]
    # Means over the array skip what is missing instead of taking -273.15 as a temperature.
    assert numpy.nanmean(arr["Tm"]) == pytest.approx(numpy.mean(arr["Tm"][arr["valid"]]))


BASES = " is not one of A, C, G, T, I or '-'"
REFUSED = [
    # (strand 1, strand 2, partner form, the library's words, the program's and Python's mend)
    ("acgtnacgt", "acgtaacgt", False, "strand 1: 'n' at column 5" + BASES, None),
    ("acgtacgt", "acgtacXt", False, "strand 2: 'X' at column 7" + BASES, None),
    ("acgtacgt", "acgtXcgt", True,
     "strand 2: 'X' at position 5 of the partner strand is not one of A, C, G, T or I", None),
    ("", "", False, "no column to pair: the strands are empty or gaps only", None),
    ("a" * 1001, "a" * 1001, False, "1,001 columns; at most 1,000 are taken", None),
    # one column of ten pairs (the first a)
    ("aaaaaaaaaa", "acgtgcgtgc", False, "the strands pair at 10 % of the columns between their "
     "first and last pair; more than 50 % are needed", None),
    ("gcatgcaagtcagtcgatgc", "gcatcgactgacttgcatgc", False, "the strands pair at 50 % of the "
     "columns between their first and last pair; more than 50 % are needed; strand 2 reads "
     "like the partner strand 5'->3'", ("--partner", "partner=True")),
]


@pytest.mark.parametrize("s1,s2,partner,words,mend", REFUSED,
                         ids=["letter 1", "letter 2", "partner letter", "empty", "too long",
                              "low identity", "partner written as aligned"])
def test_refused_input_is_named_in_the_library_words(s1, s2, partner, words, mend, cli):
    rc, out, err = cli("tm", *(["--partner"] if partner else []), "--", s1, s2)
    said = words + (": give it with " + mend[0] if mend else "")
    assert rc == 1 and err == "veltrane: %s\n" % said and "\nReason=%s\n" % words in out
    with veltrane.Reaction() as r:
        with pytest.raises(ValueError) as e:
            r.duplex(s1, s2, partner=partner)
        assert str(e.value) == "the library rejected the duplex: " + words + (
            ": give it with " + mend[1] if mend else "")
        [d] = r.duplexes([(s1, s2)], partner=partner)
        assert not d.valid and d.messages[-1].endswith("Reason=" + words)


@pytest.mark.parametrize("s1,s2,partner,text", [
    ("acgt\u00e9cgt", "acgtacgt", False, "strand 1: '?' at column 5" + BASES),
    ("acgtacgt", "acgtacg", False, "the two strands differ in length (8 and 7)"),
    ("acgtacgt", "acg-acgt", True, "the partner strand holds a gap"),
], ids=["not ASCII", "lengths", "partner gap"])
def test_rejected_input_raises_with_the_message(s1, s2, partner, text):
    with veltrane.Reaction() as r:
        with pytest.raises(ValueError) as e:
            r.duplex(s1, s2, partner=partner)
        assert text in str(e.value)
        assert r.duplex("gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc").valid  # still usable


def test_result_is_immutable_and_closed_reaction_refuses():
    r = veltrane.Reaction()
    d = r.duplex("gcatgcaagtcagtcgatgc", "gcatgcaagtcagtcgatgc")
    with pytest.raises(AttributeError):
        d.Tm = 0.0
    assert isinstance(d.messages, tuple) and math.isfinite(d.Tm)
    r.close()
    r.close()
    assert r.closed
    with pytest.raises(ValueError, match="closed"):
        r.duplex("acgt", "acgt")


def test_python_calls_as_a_python_user_makes_them(cli):
    primer = "GCATGCAAGTCAGTCGATGC"
    with veltrane.Reaction() as r:
        # One strand: its perfect complement is the partner, as for the program.
        assert r.duplex(primer) == r.duplex(primer, primer)
        with pytest.raises(ValueError, match="partner=True needs the partner strand"):
            r.duplex(primer, partner=True)
        # Pairs only: a flat list of strings is not a list of one-letter duplexes.
        for bad in ([primer, primer], primer, [(primer,)], [(primer, primer, primer)],
                    [(primer, 5)]):
            with pytest.raises(TypeError):
                r.duplexes(bad)
        d = r.duplex(primer)
        c = r.conditions()
    # Values as the shortest decimals of the library's single-precision numbers: what the
    # program prints with its decimals, and nothing after them.
    rc, out, _ = cli("tm", "--factor", "4", primer)
    printed = {line.split("\t")[0]: line.split("\t")[1] for line in out.splitlines()
               if "\t" in line}
    assert d.dH == -161.6 == float(printed["dH"]) and repr(d.dH) == "-161.6"
    assert d.dG_1M == float(printed["dG_1M"]) and len(repr(d.dG_1M)) <= 8
    assert "%.2f" % d.dG == printed["dG"] and len(repr(d.dG)) <= 10
    assert c["na"] == 1.0 and c["oligo"] == 0.0001
    with veltrane.Reaction(na="50mM") as r:
        assert r.conditions()["na"] == 0.05


def test_one_strand_with_inosine_has_no_single_partner(cli):
    reason = ("strand 1 holds inosine (I at column 3), which has no single perfect partner; "
              "give the partner strand")
    with veltrane.Reaction() as r:
        with pytest.raises(ValueError, match=re.escape(reason)):
            r.duplex("GGITAIGAIGGICAIATG")
        assert r.duplex("GGITAIGAIGGICAIATG", "GGCTACGACGGCCACATG").valid
    rc, out, err = cli("tm", "GGITAIGAIGGICAIATG")
    assert rc == 1 and err == "veltrane: " + reason + "\n"
