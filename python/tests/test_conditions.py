"""Reaction conditions: set as given, refused with the library's message."""

import warnings

import pytest

import veltrane


def test_conditions_reach_the_library():
    with veltrane.Reaction(na=0.05, mg=0.0015, dntp=0.0002, oligo=2.5e-7, factor=2, top=2e-7,
                           bottom=5e-8) as r:
        c = r.conditions()
    assert c.pop("salt_model") == "default"
    expected = dict(na=0.05, mg=0.0015, dntp=0.0002, oligo=2.5e-7, factor=2, top=2e-7,
                    bottom=5e-8)
    assert c == pytest.approx(expected, rel=1e-6)  # 32-bit reals in the library
    with veltrane.Reaction() as r:
        assert r.conditions() == dict(na=1.0, mg=0.0, dntp=0.0, oligo=pytest.approx(1e-4),
                                      factor=None, top=0.0, bottom=0.0, salt_model="default")
    with veltrane.Reaction(factor=1, salt_model="owczarzy2008") as r:
        c = r.conditions()
        assert (c["factor"], c["salt_model"]) == (1, "owczarzy2008")


def test_salt_model_reaches_the_library(cli):
    s = "gcatgcaagtcagtcgatgc"
    # At 1 mol/l Na+ and no magnesium neither model corrects the 1 M values.
    with veltrane.Reaction() as a, veltrane.Reaction(salt_model="owczarzy2008") as b:
        one, other = a.duplex(s, s), b.duplex(s, s)
        assert other._replace(conditions=None) == one._replace(conditions=None)
        assert other.conditions.endswith("salt model owczarzy2008")
    mg_buffer = dict(na=0.05, mg=0.002)
    with veltrane.Reaction(**mg_buffer) as a, \
            veltrane.Reaction(salt_model="owczarzy2008", **mg_buffer) as b:
        default, owczarzy = a.duplex(s, s), b.duplex(s, s)
    assert owczarzy.dG_1M == default.dG_1M and abs(owczarzy.Tm - default.Tm) > 0.1
    # dG at the conditions follows each model's salt term: dH - 310.15 dS of its own dS.
    for d in (default, owczarzy):
        assert abs(d.dG - (d.dH_corrected - 310.15 * d.dS)) < 1e-3
    rc, out, err = cli("tm", "--na", "0.05", "--mg", "0.002", "--salt-model", "owczarzy2008", s, s)
    assert rc == 0 and "Tm\t%.2f\tC\n" % owczarzy.Tm in out


def test_salt_lowers_tm():
    s = "gcatgcaagtcagtcgatgc"
    with veltrane.Reaction() as one_molar, veltrane.Reaction(na=0.05) as low:
        assert low.duplex(s, s).Tm < one_molar.duplex(s, s).Tm - 5


@pytest.mark.parametrize("kw,message", [
    (dict(oligo=0), "no strand concentration: oligo must be above 0"),
    (dict(na=0, mg=0), "no Na+ and no Mg2+: one of them is needed"),
    (dict(na=0, mg=0.001, dntp=0.001), "no free cation: [Na+] is 0 and the dNTP bind all of the "
                                       "Mg2+; no melting temperature exists under these conditions"),
], ids=["no oligo", "no salt", "no free cation"])
def test_refused_conditions_raise_with_the_package_sentence(kw, message, capfd):
    with pytest.raises(ValueError) as e:
        veltrane.Reaction(**kw)
    assert str(e.value) == message  # no class or function name, no typo
    assert capfd.readouterr().err == ""  # the library's own text went nowhere


@pytest.mark.parametrize("kw,message", [
    (dict(factor=3), "does not know strand factor 3: the strand factor is 1 "),
    (dict(factor=256), "factor must be a whole number"),
    (dict(factor=2.0), "factor must be a whole number"),
    (dict(salt_model="magnesium"), "unknown salt model 'magnesium'; known: 'default', "),
], ids=["factor 3", "factor 256", "factor 2.0", "salt model"])
def test_unknown_factor_or_salt_model_raises(kw, message):
    with pytest.raises(ValueError, match=message):
        veltrane.Reaction(**kw)


# Concentrations read and checked by the library's one rule: the program and the package take
# the same words and refuse or warn with the same text (the program names its option, --na,
# where the package names its keyword, na).
CONCENTRATIONS = [
    # (keyword, value, option, option text, outcome)
    ("na", "50mM", "--na", "50mM", "ok"),
    ("na", " 50 mM ", "--na", " 50 mM ", "ok"),
    ("oligo", "250nM", "--oligo", "250nM", "ok"),
    ("oligo", "0.25\u00b5M", "--oligo", "0.25\u00b5M", "ok"),
    ("na", 50, "--na", "50", "refused"),
    ("na", "50", "--na", "50", "refused"),
    ("mg", 1.5, "--mg", "1.5", "refused"),
    ("oligo", 250, "--oligo", "250", "refused"),
    ("top", "0.5", "--top", "0.5", "refused"),
    ("na", -1, "--na", "-1", "refused"),
    ("mg", "-1mM", "--mg", "-1mM", "refused"),
    ("na", float("nan"), "--na", "nan", "refused"),
    ("na", "1e308", "--na", "1e308", "refused"),
    ("na", "50mm", "--na", "50mm", "refused"),
    ("mg", 0.5, "--mg", "0.5", "warning"),
    ("dntp", "0.2", "--dntp", "0.2", "warning"),
    ("oligo", 0.05, "--oligo", "0.05", "warning"),
    # Numbers are read as the text they are: the message names the value given.
    ("na", 3.5e38, "--na", "3.5e+38", "refused"),
    ("na", 10 ** 400, "--na", "1" + "0" * 400, "refused"),
    ("na", 1e-50, "--na", "1e-50", "refused"),
    ("na", "0x10", "--na", "0x10", "refused"),
    ("na", "0x0.1p-4", "--na", "0x0.1p-4", "refused"),
    ("na", "50mM\r", "--na", "50mM\r", "ok"),
    ("na", "50mM\t", "--na", "50mM\t", "ok"),
    ("mg", "0.2000001", "--mg", "0.2000001", "warning"),
]


@pytest.mark.parametrize("keyword,value,option,text,outcome", CONCENTRATIONS,
                         ids=["%s=%r" % (c[0], c[1]) for c in CONCENTRATIONS])
def test_concentrations_are_read_as_the_program_reads_them(keyword, value, option, text, outcome,
                                                           cli):
    s = "gcatgcaagtcagtcgatgc"
    extra = ["--mg", "0.01"] if keyword == "na" and outcome == "refused" else []
    rc, out, err = cli("tm", *extra, option, text, s)
    said = err.rstrip("\n").split(option + ": ", 1)[-1]
    kw = {keyword: value}
    if extra:
        kw["mg"] = 0.01
    if outcome == "refused":
        assert rc == 1 and out == ""
        with pytest.raises(ValueError) as e:
            veltrane.Reaction(**kw)
        assert str(e.value) == "%s: %s" % (keyword, said)
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with veltrane.Reaction(**kw) as r:
            d = r.duplex(s, s)
    assert rc == 0 and "Tm\t%.2f\tC\n" % d.Tm in out
    if outcome == "warning":
        assert err.startswith("veltrane: warning: %s: " % option)
        assert [str(w.message) for w in caught] == ["%s: %s" % (keyword, said)]
        assert caught[0].category is UserWarning and caught[0].filename == __file__
    else:
        assert err == "" and caught == []


@pytest.mark.parametrize("kw,message", [
    (dict(top=1e-6), "top without bottom: the strand concentrations are used only as a pair"),
    (dict(bottom="1uM"), "bottom without top: the strand concentrations are used only as a pair"),
])
def test_one_strand_concentration_alone_is_refused(kw, message):
    with pytest.raises(ValueError, match=message):
        veltrane.Reaction(**kw)


def test_units_give_the_numbers_they_stand_for():
    with veltrane.Reaction(na="50mM", oligo="250nM") as a, \
            veltrane.Reaction(na=0.05, oligo=2.5e-7) as b:
        assert a.conditions() == b.conditions()
    with pytest.raises(TypeError, match="na must be a number in mol/l or a text"):
        veltrane.Reaction(na=b"50mM")


def test_text_after_a_nul_is_refused():
    with pytest.raises(ValueError, match=r"na: '50mM\\x00junk' holds a NUL byte"):
        veltrane.Reaction(na="50mM\x00junk")


def test_results_name_their_conditions():
    s = "gcatgcaagtcagtcgatgc"
    with veltrane.Reaction() as r:
        assert repr(r) == "Reaction(1 M Na+, 100 uM strands, salt model default)"
        d = r.duplex(s)
        assert "conditions='1 M Na+, 100 uM strands, salt model default'" in repr(d)
        assert "conditions='1 M Na+'" in repr(r.fold("GCGCTTTTTGCGC"))
    with veltrane.Reaction(na="50mM", mg="1.5mM", dntp="0.2mM", oligo="250nM", factor=2) as r:
        assert repr(r) == ("Reaction(50 mM Na+, 1.5 mM Mg2+, 200 uM dNTP, 250 nM strands, salt "
                           "model default, factor 2)")
