"""Reaction conditions: set as given, refused with the library's message."""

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
        assert b.duplex(s, s) == a.duplex(s, s)
    mg_buffer = dict(na=0.05, mg=0.002)
    with veltrane.Reaction(**mg_buffer) as a, \
            veltrane.Reaction(salt_model="owczarzy2008", **mg_buffer) as b:
        default, owczarzy = a.duplex(s, s), b.duplex(s, s)
    assert owczarzy.dG == default.dG and abs(owczarzy.Tm - default.Tm) > 0.1
    rc, out, err = cli("tm", "--na", "0.05", "--mg", "0.002", "--salt-model", "owczarzy2008", s, s)
    assert rc == 0 and "Tm\t%.2f\tC\n" % owczarzy.Tm in out


def test_salt_lowers_tm():
    s = "gcatgcaagtcagtcgatgc"
    with veltrane.Reaction() as one_molar, veltrane.Reaction(na=0.05) as low:
        assert low.duplex(s, s).Tm < one_molar.duplex(s, s).Tm - 5


@pytest.mark.parametrize("kw,message", [
    (dict(oligo=0), "This parameter has to be set up:[COlig]!"),
    (dict(na=0, mg=0), "At least one of thease parameters has to be set up: [Na+],[Mg++]!"),
    (dict(mg=-0.001), "Wrong values!"),
    (dict(top=-1e-6), "Wrong values!"),
    (dict(na=float("nan")), "set_conditions()"),
], ids=["no oligo", "no salt", "negative Mg", "negative top", "NaN sodium"])
def test_refused_conditions_raise_with_the_library_message(kw, message, capfd):
    with pytest.raises(ValueError) as e:
        veltrane.Reaction(**kw)
    assert str(e.value).startswith("Error ThDCorrections::set_conditions(): ")
    assert message in str(e.value)
    assert capfd.readouterr().err == ""  # the message went into the exception


@pytest.mark.parametrize("kw,message", [
    (dict(factor=3), "does not know strand factor 3"),
    (dict(factor=256), "factor must be a whole number"),
    (dict(factor=2.0), "factor must be a whole number"),
    (dict(salt_model="magnesium"), "unknown salt model 'magnesium'; known: 'default', "),
], ids=["factor 3", "factor 256", "factor 2.0", "salt model"])
def test_unknown_factor_or_salt_model_raises(kw, message):
    with pytest.raises(ValueError, match=message):
        veltrane.Reaction(**kw)
