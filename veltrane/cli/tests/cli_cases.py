#!/usr/bin/env python3
"""The veltrane program run as a user runs it: tables of command lines with the exit status
and the fields expected, the report forms, refusals, batch mode, and the worked examples of
`veltrane tm --help`, which must print what the help shows.

Usage: cli_cases.py PROGRAM SCRATCH_DIR
       cli_cases.py PROGRAM SCRATCH_DIR --update-help FILE   (rewrite the examples file with
                                                             the output of this build)
       cli_cases.py PROGRAM SCRATCH_DIR --update-golden      (write the golden reports of
                                                             tests/data/golden with PROGRAM)
"""
import json
import os
import resource
import shutil
import subprocess
import sys

PROG, WORK = os.path.abspath(sys.argv[1]), sys.argv[2]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}{': ' + detail if detail else ''}")


def run(*args, stdin=None, stdout=subprocess.PIPE, env=None, preexec_fn=None):
    p = subprocess.run([PROG, *args], input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                       cwd=WORK, env=env or ENV, text=True, preexec_fn=preexec_fn)
    return p.returncode, p.stdout or "", p.stderr


def fields(text_out):
    """label -> value of the text report."""
    return {line.split("\t")[0]: line.split("\t")[1] for line in text_out.splitlines() if "\t" in line}


def revcomp(s):
    return s[::-1].translate(str.maketrans("acgtACGT", "tgcaTGCA"))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
ENV = dict(os.environ, VELTRANE_REGISTRY=os.path.join(WORK, "registry"))
rc, _, err = run("register")
if rc != 0:
    sys.exit(f"cannot register the library: {err}")

# ---- golden reports: the program's whole output for a handful of fixed inputs ------------------

# (name, exit status, arguments); name.stdout and name.stderr in data/golden hold the output.
GOLDEN_PRIMER, GOLDEN_PROBE = "gcatgcaagtcagtcgatgc", "gcatgcaagtgagtcgatgc"  # C.C at column 11
GOLDEN_HAIRPIN_PRIMER = "acgtcagtgcgcgcttttgcgcgc"
GOLDEN = [
    ("tm_text", 0, ["tm", "--na", "50mM", "--mg", "1.5mM", GOLDEN_PRIMER, GOLDEN_PROBE]),
    ("tm_tsv", 0, ["tm", "--na", "50mM", "--mg", "1.5mM", "--format", "tsv", GOLDEN_PRIMER, GOLDEN_PROBE]),
    ("tm_json", 0, ["tm", "--na", "50mM", "--mg", "1.5mM", "--format", "json", GOLDEN_PRIMER, GOLDEN_PROBE]),
    ("tm_self_complementary_text", 0, ["tm", "cgcgaattcgcg"]),
    ("tm_refused_text", 1, ["tm", "acgtnacgt", "acgtaacgt"]),
    ("tm_refused_json", 1, ["tm", "--format", "json", "acgtnacgt", "acgtaacgt"]),
    ("tm_low_identity_tsv", 1, ["tm", "--format", "tsv", "acgtacgt", "tgcatgca"]),
    ("tm_net_text", 0, ["tm", "--net", "--na", "50mM", GOLDEN_HAIRPIN_PRIMER]),
    ("tm_net_json", 0, ["tm", "--net", "--na", "50mM", "--format", "json", GOLDEN_HAIRPIN_PRIMER]),
    ("tm_owczarzy_tsv", 0, ["tm", "--salt-model", "owczarzy2008", "--na", "20mM", "--mg", "3mM", "--format", "tsv",
                            GOLDEN_PRIMER, GOLDEN_PROBE]),
    ("fold_text", 0, ["fold", "--model", "published", "--na", "50mM", "GGGCTTTTGCCC"]),
    ("fold_tsv", 0, ["fold", "--model", "published", "--na", "50mM", "--format", "tsv", "GGGCTTTTGCCC"]),
    ("fold_json", 0, ["fold", "--model", "published", "--na", "50mM", "--format", "json", "GGGCTTTTGCCC"]),
    ("fold_refused_text", 1, ["fold", "ACGTN"]),
    # the default folding model: the terms fitted to measured hairpins
    ("fold_fitted_text", 0, ["fold", "--na", "50mM", "GGGCTTTTGCCC"]),
    ("batch_small_tsv", 0, ["tm", "--batch", os.path.join(DATA, "batch_small.tsv")]),
    ("batch_small_json", 0, ["tm", "--format", "json", "--batch", os.path.join(DATA, "batch_small.tsv")]),
    ("batch_small_net_tsv", 0, ["tm", "--net", "--batch", os.path.join(DATA, "batch_small.tsv")]),
    ("fold_batch_json", 0, ["fold", "--model", "published", "--format", "json", "--batch", os.path.join(DATA, "folds_small.tsv")]),
]
GOLDEN_DIR = os.path.join(DATA, "golden")
for name, status, args in GOLDEN:
    rc, out, err = run(*args)
    if "--update-golden" in sys.argv:
        for suffix, text in (("stdout", out), ("stderr", err)):
            with open(os.path.join(GOLDEN_DIR, f"{name}.{suffix}"), "w", encoding="utf-8") as f:
                f.write(text)
        continue
    want = {suffix: open(os.path.join(GOLDEN_DIR, f"{name}.{suffix}"), encoding="utf-8").read()
            for suffix in ("stdout", "stderr")}
    check(f"golden {name}: exit status", rc == status, f"{rc} != {status}")
    check(f"golden {name}: standard output", out == want["stdout"], f"\n{out}")
    check(f"golden {name}: standard error", err == want["stderr"], f"\n{err}")
if "--update-golden" in sys.argv:
    sys.exit(0)
rc, out, _ = run("tm", "--batch", "-", stdin=open(os.path.join(DATA, "batch_small.tsv")).read())
check("batch from standard input equals the batch file", rc == 0 and
      out == open(os.path.join(GOLDEN_DIR, "batch_small_tsv.stdout")).read(), out)

# ---- registration, conditions and memory ------------------------------------------------------

# Not registered yet: a hint instead of a library that cannot find its data.
rc, out, err = run("tm", "acgtacgt", "acgtacgt", env=dict(ENV, VELTRANE_REGISTRY=os.path.join(WORK, "none")))
check("not registered: a hint", rc == 1 and out == "" and
      "veltrane: the library is not registered; run `veltrane register`" in err, err)
rc, _, err = run("register", "--library", os.path.join(WORK, "no_such_library.so"),
                 env=dict(ENV, VELTRANE_REGISTRY=os.path.join(WORK, "none")))
check("register of a missing library file fails", rc == 1 and err.startswith("veltrane: "), err)
s25 = "gcatgcgtacgttagcctagcaagt"
base = fields(run("tm", s25)[1])
# (arguments, exit status, words on standard error, label and value of the report)
condition_cases = [
    (["--oligo", "0"], 1, "veltrane: no strand concentration: --oligo must be above 0\n", None),
    (["--partner", s25, "acttgctagg-taacgtacgcatgc"], 1,
     "veltrane: the partner strand holds a gap; give the aligned strand 2 without --partner", None),
    (["--mchip", "1"], 0, "", ("dG_corrected", f"{float(base['dG']) + 3.2:.2f}")),  # type 1 adds 3.2 kcal/mol
    (["--prm", "na50.prm", "--na", "1"], 0, "", ("Tm", base["Tm"])),  # the option overrides the file
]
with open(os.path.join(WORK, "na50.prm"), "w") as f:
    f.write("Na=0.05\n")
for extra, status, words, field in condition_cases:
    rc, out, err = run("tm", *extra, *([] if "--partner" in extra else [s25]))
    check(f"conditions {extra}: exit status and message", rc == status and words in err, f"{rc} {err!r}")
    if field:
        check(f"conditions {extra}: {field[0]}", fields(out).get(field[0]) == field[1], out)
rc, help_text, _ = run("tm", "--help")
for shown in ("--na FLOAT=1", "--oligo FLOAT=0.0001", "--factor INT=4", "--mg FLOAT=0", "--mchip INT:INT in [0 - 2]=0"):
    check(f"help shows the default {shown}", shown in help_text, help_text)

# Memory that runs out (a batch line that never ends, under a 256 MB address-space limit) ends
# the run with a message and status 1, not in std::terminate. The sanitizers reserve far more
# address space than that, so their builds leave this out.
def sanitized():
    p = subprocess.run(["ldd", PROG], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return "libasan" in p.stdout or "libtsan" in p.stdout


if not sanitized() and os.path.exists("/dev/zero"):
    def low_memory():
        resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
    for command in ("tm", "fold"):
        rc, out, err = run(command, "--batch", "/dev/zero", preexec_fn=low_memory)
        check(f"{command}: out of memory ends with a message", rc == 1 and err == "veltrane: out of memory\n",
              f"{rc} {err!r}")

# ---- the worked examples of `tm --help` ------------------------------------------------

def help_examples(help_text):
    """[(command, output lines shown)] of the examples section: a line "$ command", then its
    output up to a blank line or the next command."""
    examples, current = [], None
    for line in help_text[help_text.index("Examples"):].splitlines():
        if line.startswith("$ "):
            current = (line[2:], [])
            examples.append(current)
        elif not line:
            current = None
        elif current is not None:
            current[1].append(line)
    return examples


def run_example(command):
    script = f'veltrane() {{ "{PROG}" "$@"; }}\n{command}\n'
    p = subprocess.run(["bash", "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       cwd=WORK, env=ENV, text=True)
    return p.stdout.splitlines()


if "--update-help" in sys.argv:
    path = sys.argv[sys.argv.index("--update-help") + 1]
    out, in_output = [], False
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith("$ "):
            out.append(line)
            out.extend(run_example(line[2:]))
            in_output = True
        elif not line:
            out.append(line)
            in_output = False
        elif not in_output:
            out.append(line)
    open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
    sys.exit(0)

rc, help_text, _ = run("tm", "--help")
examples = help_examples(help_text)
check("tm --help shows three worked examples", sum(1 for c, _ in examples if c.startswith("veltrane")) == 3,
      str([c for c, _ in examples]))
for command, shown in examples:
    got = run_example(command)
    check(f"help example prints what the help shows: {command}", got == shown,
          f"\nshown: {shown}\ngot:   {got}")

# ---- command lines that must give the same report --------------------------------------

primer = "gcatgcaagtcagtcgatgc"
probe2 = "gcatgcaagtgagtcgatgc"   # C.C mismatch at column 11, aligned convention
same_reports = [
    ("one strand is the two-strand form", ["tm", primer], ["tm", primer, primer]),
    ("one strand is the partner form", ["tm", primer], ["tm", "--partner", primer, revcomp(primer)]),
    ("50mM is 0.05", ["tm", "--na", "50mM", primer], ["tm", "--na", "0.05", primer]),
    ("50 mM with a space", ["tm", "--na", "50 mM", primer], ["tm", "--na", "0.05", primer]),
    ("a trailing space like a leading one", ["tm", "--na", "50mM ", primer], ["tm", "--na", " 50mM", primer]),
    ("--na=50mM", ["tm", "--na=50mM", primer], ["tm", "--na", "0.05", primer]),
    ("1M is the default", ["tm", "--na", "1M", primer], ["tm", primer]),
    ("1.5mM Mg", ["tm", "--na", "0", "--mg", "1.5mM", primer], ["tm", "--na", "0", "--mg", "0.0015", primer]),
    ("0.2mM dNTP", ["tm", "--mg", "1.5mM", "--dntp", "0.2mM", primer],
     ["tm", "--mg", "0.0015", "--dntp", "0.0002", primer]),
    ("250nM oligo", ["tm", "--oligo", "250nM", primer], ["tm", "--oligo", "2.5e-7", primer]),
    ("0.25uM oligo", ["tm", "--oligo", "0.25uM", primer], ["tm", "--oligo", "2.5e-7", primer]),
    ("0.25µM oligo (micro sign)", ["tm", "--oligo", "0.25\u00b5M", primer], ["tm", "--oligo", "2.5e-7", primer]),
    ("0.25μM oligo (Greek mu)", ["tm", "--oligo", "0.25\u03bcM", primer], ["tm", "--oligo", "2.5e-7", primer]),
    ("strand concentrations in units", ["tm", "--top", "1uM", "--bot", "500nM", primer, probe2],
     ["tm", "--top", "1e-6", "--bot", "5e-7", primer, probe2]),
    ("a strand that starts with a gap is a strand", ["tm", primer, "-" + primer[1:]],
     ["tm", "--", primer, "-" + primer[1:]]),
    ("options after strands", ["tm", "-" + primer[1:], primer, "--na", "0.05"],
     ["tm", "--na", "0.05", "--", "-" + primer[1:], primer]),
]
for what, a, b in same_reports:
    ra, oa, ea = run(*a)
    rb, ob, eb = run(*b)
    check(what, (ra, oa) == (rb, ob) and oa.startswith("strand1"), f"\n{a}: {ra} {oa}{ea}\n{b}: {rb} {ob}{eb}")

# Units and the parameter file: the file keeps mol/l.
with open(os.path.join(WORK, "cond.prm"), "w") as f:
    f.write("Na=0.05\nOlig=2.5e-7\n")
check("parameter file in mol/l equals units", run("tm", "--prm", "cond.prm", primer)[1] ==
      run("tm", "--na", "50mM", "--oligo", "250nM", primer)[1])

# Possible but unusual values: computed as given, one warning line naming the unit meant.
warned = [
    (["--mg", "0.5"], "--mg: 0.5 mol/l is far above what melting experiments use for [Mg2+] (at most 0.2 "
                      "mol/l); computed as given; did you mean 0.5mM?"),
    (["--mg", "1.5mM", "--dntp", "0.2"], "--dntp: 0.2 mol/l is far above what melting experiments use for [dNTP] "
                                          "(at most 0.1 mol/l); computed as given; did you mean 0.2mM?"),
    (["--oligo", "0.05"], "--oligo: 0.05 mol/l is far above what melting experiments use for "
                          "the total strand concentration (at most 0.01 mol/l); computed as given; did you mean 0.05uM?"),
]
for extra, message in warned:
    rc, out, err = run("tm", *extra, primer)
    check(f"warned {extra}", rc == 0 and err == f"veltrane: warning: {message}\n" and
          fields(out).get("valid") == "1", f"rc {rc}, {err!r}")
for limit in (["--na", "5"], ["--mg", "0.2"], ["--dntp", "0.1"], ["--oligo", "0.01"]):
    rc, _, err = run("tm", *limit, primer)
    check(f"at the limit: no warning {limit}", rc == 0 and err == "", err)

# --prm reads exactly the file named, or says why not.
def prm(name, text):
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(text)
    return name

same_prm = run("tm", "--na", "50mM", "--oligo", "250nM", primer)[1]
prm("my.prm", b"Na 1\n")  # the file the name up to its first dot used to stand for
for name, text in ((prm("bom.prm", b"\xef\xbb\xbfNa 0.05\nOlig 2.5e-7\n"), "a byte-order mark is skipped"),
                   (prm("my.cond.v2.prm", b"Na 0.05\r\nOlig 2.5e-7\r\n"), "dots in the name, CRLF lines")):
    rc, out, err = run("tm", "--prm", name, primer)
    check(f"parameter file: {text}", rc == 0 and out == same_prm and err == "", f"{rc} {err!r}")
os.makedirs(os.path.join(WORK, "folder.prm"), exist_ok=True)
prm("cond.txt", b"Na 0.05\n")
prm_refused = [
    ("cond.txt", "--prm: 'cond.txt' is not a parameter file: its name must end in .prm"),
    ("my.cond.v2", "--prm: 'my.cond.v2' is not a parameter file: its name must end in .prm"),
    ("folder.prm", "--prm: 'folder.prm' is a directory, not a parameter file"),
    ("absent.prm", "--prm: cannot open the parameter file 'absent.prm': No such file or directory"),
    (prm("unit.prm", b"Na 50mM\n"), "--prm: unit.prm: line 1: Na: '50mM' is not a number; values in a "
                                     "parameter file are bare numbers in mol/l (no unit)"),
    (prm("factor3.prm", b"Na 0.05\nOligCFactor 3\n"), "--prm: factor3.prm: OligCFactor 3: the strand factor is 1"),
    (prm("factor.prm", b"OligCFactor 4.0\n"), "--prm: factor.prm: line 1: OligCFactor: '4.0' is not a whole number"),
    (prm("molar.prm", b"Na 50\n"), "--prm: molar.prm: Na: 50 mol/l is not a possible concentration; did you "
                                    "mean 50mM?"),
    (prm("nocation.prm", b"Na 0\nMg 0.001\ndNTP 0.001\n"), "--prm: nocation.prm: no free cation"),
]
prm_refused += [
    # A name the file does not take is refused with its line ("Oligo" would cost 7.5 C).
    (prm("oligo.prm", b"Na 0.05\nOligo 2.5e-7\n"), "--prm: oligo.prm: line 2: 'Oligo' is not a name this file "
                                                  "takes; the names are Na, Mg, Olig, OligTop, OligBot, dNTP "
                                                  "and OligCFactor"),
    (prm("sodium.prm", b"Sodium 0.05\n"), "--prm: sodium.prm: line 1: 'Sodium' is not a name"),
    (prm("utf16.prm", "Na 0.05\n".encode("utf-16")), "--prm: utf16.prm: line 1: the file is UTF-16 text"),
    (prm("bom2.prm", b"\xef\xbb\xbf\xef\xbb\xbfNa 0.05\n"), "--prm: bom2.prm: line 1: a byte-order mark"),
    (prm("nul.prm", b"Na 0.05\nOlig 2.5e-7\x00\n"), "--prm: nul.prm: line 2: a NUL byte"),
    (prm("hex.prm", b"Na 0x10\n"), "--prm: hex.prm: line 1: Na: '0x10' is hexadecimal"),
]
for name, message in prm_refused:
    rc, out, err = run("tm", "--prm", name, primer)
    check(f"parameter file refused: {name}", rc == 1 and out == "" and f"veltrane: {message}" in err,
          f"{rc} {err!r}")
rc, out, err = run("tm", "--prm", prm("mg.prm", b"Mg 0.5\n"), primer)
check("parameter file warns like the options", rc == 0 and err == "veltrane: warning: --prm: mg.prm: Mg: 0.5 "
      "mol/l is far above what melting experiments use for [Mg2+] (at most 0.2 mol/l); computed as given; did you "
      "mean 0.5mM?\n", err)
# A file without a cation is judged with the command line's: Na 0 in the file, --mg given.
rc, out, err = run("tm", "--prm", prm("na0.prm", b"Na 0\n"), "--mg", "1.5mM", primer)
check("file and command line judged together", rc == 0 and
      out == run("tm", "--na", "0", "--mg", "1.5mM", primer)[1], f"{rc} {err!r}")

# Values that are given explicitly (not just equal to another form).
f = fields(run("tm", primer)[1])
check("one strand: strand 2 is strand 1", f.get("strand2") == primer and f.get("columns") == "20", str(f))
f = fields(run("tm", "S", "-TGCC")[1] or "")
rc, out, err = run("tm", "acgt", "-TGCC")
check("a strand starting with '-' reaches the length check", rc == 1 and "differ in length (4 and 5 letters)" in err, err)
rc, out, err = run("tm", "-cgtacgt", "acgtacgt")
check("strand 1 starting with '-'", rc == 0 and fields(out).get("strand1") == "-cgtacgt", out + err)

# ---- report forms ----------------------------------------------------------------------

header = ("id\tvalid\tdG\tdG_1M\tdH\tdG_corrected\tdH_corrected\tdS\tTm\tmessages\treason\t"
          "conditions")
for args in (["tm", primer], ["tm", "--na", "50mM", "--mg", "1.5mM", primer, probe2], ["tm", "acgtnacgt", "acgtaacgt"]):
    rc_text, text_out, _ = run(*args)
    rc_tsv, tsv_out, _ = run(*args, "--format", "tsv")
    rc_json, json_out, _ = run(*args, "--format", "json")
    t = fields(text_out)
    tsv_lines = tsv_out.splitlines()
    check(f"tsv: a header and one row {args}", len(tsv_lines) == 2 and tsv_lines[0] == header, tsv_out)
    row = dict(zip(header.split("\t"), tsv_lines[1].split("\t"))) if len(tsv_lines) == 2 else {}
    check(f"tsv row matches text {args}",
          row.get("id") == args[-2] if len(args) > 2 and args[-2] in (primer, "acgtnacgt") else True)
    for k in ("valid", "dG", "dG_1M", "dH", "dG_corrected", "dH_corrected", "dS", "Tm", "messages",
              "conditions"):
        check(f"tsv {k} matches text {args}", row.get(k) == t.get(k), f"{row.get(k)} != {t.get(k)}")
    check(f"tsv reason matches text {args}", row.get("reason") == t.get("reason", "NA"))
    if t.get("valid") == "1":  # dG at the conditions: dH - 310.15 dS as printed (2 and 5 decimals)
        check(f"dG = dH - 310.15 dS in the text {args}",
              abs(float(t["dG"]) - (float(t["dH_corrected"]) - 310.15 * float(t["dS"]))) < 0.005 + 310.15 * 5e-6,
              f"{t['dG']} {t['dH_corrected']} {t['dS']}")
    try:
        j = json.loads(json_out)
    except ValueError as e:
        j = {}
        check(f"json parses {args}", False, f"{e}: {json_out}")
    check(f"json: one object, one line {args}", json_out.count("\n") == 1)
    for k in ("strand1", "strand2"):
        check(f"json {k} matches text {args}", j.get(k) == t.get(k))
    for k in ("columns", "valid", "conditions"):
        check(f"json {k} matches text {args}", str(j.get(k)) == t.get(k))
    check(f"json reason matches text {args}", j.get("reason") == t.get("reason"))
    for k in ("dG", "dG_1M", "dH", "dG_corrected", "dH_corrected", "dS", "Tm"):
        if t.get("valid") == "1":
            check(f"json {k} matches text {args}", j.get(k) is not None and abs(j[k] - float(t[k])) < 1e-9,
                  f"{j.get(k)} != {t.get(k)}")
        else:  # a result that is not valid has no values: NA in the text and the table, null in JSON
            check(f"json {k} of a failed duplex is null and the text's NA {args}",
                  k in j and j[k] is None and t.get(k) == "NA" and row.get(k) == "NA", f"{j.get(k)} / {t.get(k)}")
    texts = text_out.split("\nmessages\t", 1)[1].split("\n", 1)[1] if "\nmessages\t" in text_out else ""
    check(f"json messages are the text's {args}",
          isinstance(j.get("messages"), list) and len(j["messages"]) == int(t.get("messages", -1)) and
          "".join(m + "\n" for m in j["messages"]) == texts, f"{j.get('messages')} / {texts!r}")
    check(f"exit status the same in every form {args}", rc_text == rc_tsv == rc_json, f"{rc_text} {rc_tsv} {rc_json}")
failed = json.loads(run("tm", "acgtnacgt", "acgtaacgt", "--format", "json")[1])
check("json of a failed duplex carries its message", failed["valid"] == 0 and
      any("E_INPUT_NM" in m for m in failed["messages"]), str(failed))

# ---- refusals: exit 1 and a message that says why ----------------------------------------

units = "accepted units: M, mM, uM, \u00b5M, nM"
refused = [
    (["--na", "nan"], "--na: 'nan' is not a finite concentration"),
    (["--na", "inf"], "--na: 'inf' is not a finite concentration"),
    (["--na", "-inf", "--mg", "0.01"], "--na: '-inf' is not a finite concentration"),
    (["--na", "1e400"], "--na: '1e400' is beyond single precision"),
    (["--na", "1e39"], "--na: '1e39' is beyond single precision"),
    (["--na", "1e308"], "--na: '1e308' is beyond single precision (at most 3.40282e+38 mol/l)"),
    (["--mg", "NaN"], "--mg: 'NaN' is not a finite concentration"),
    (["--oligo", "inf"], "--oligo: 'inf' is not a finite concentration"),
    (["--dntp", "1e400mM"], "--dntp: '1e400mM' is beyond single precision"),
    (["--top", "nan"], "--top: 'nan' is not a finite concentration"),
    (["--na", "-1", "--mg", "0.01"], "--na: [Na+] cannot be negative (-1)"),
    (["--na", "-50mM", "--mg", "0.01"], "--na: [Na+] cannot be negative (-50mM)"),
    (["--mg", "-1mM"], "--mg: [Mg2+] cannot be negative (-1mM)"),
    (["--oligo", "-1"], "--oligo: the total strand concentration cannot be negative (-1)"),
    # Bare numbers are mol/l: what no solution holds is refused, with the unit probably meant.
    (["--na", "50"], "--na: 50 mol/l is not a possible concentration; did you mean 50mM?"),
    (["--na", "5.1"], "--na: 5.1 mol/l is not a possible concentration; did you mean 5.1mM?"),
    (["--mg", "1.5"], "--mg: 1.5 mol/l is not a possible concentration; did you mean 1.5mM?"),
    (["--dntp", "2"], "--dntp: 2 mol/l is not a possible concentration; did you mean 2mM?"),
    (["--oligo", "250"], "--oligo: 250 mol/l is not a possible concentration; did you mean 250nM?"),
    (["--oligo", "0.25"], "--oligo: 0.25 mol/l is not a possible concentration; did you mean 0.25uM?"),
    (["--top", "1", "--bot", "1e-6"], "--top: 1 mol/l is not a possible concentration; did you mean 1uM?"),
    (["--na", "50000mM"], "--na: 50 mol/l is not a possible concentration; did you mean 50mM?"),
    (["--na", "50mm"], "--na: '50mm' has the unit 'mm', which is not a concentration unit; " + units),
    (["--oligo", "5pM"], "--oligo: '5pM' has the unit 'pM', which is not a concentration unit; " + units),
    (["--na", "50 mol"], "--na: '50 mol' has the unit 'mol', which is not a concentration unit; " + units),
    (["--na", "mM"], "--na: 'mM' is not a concentration; give a number in mol/l or with a unit: M, mM"),
    (["--na", ""], "--na: no value; give a number in mol/l or with a unit"),
    (["--factor", "3"], "--factor 3: the strand factor is 1 (one self-complementary strand), 2 (one strand in "
                        "excess) or 4 (equal strands)"),
    (["--factor", "0"], "--factor 0: the strand factor is 1"),
    (["--factor", "8"], "--factor 8: the strand factor is 1"),
    (["--partner"], "--partner needs the partner strand as STRAND2"),
    (["--bot", "1uM"], "--bot without --top: the strand concentrations are used only as a pair; give "
                       "both, or --oligo for the total"),
    (["--top", "1uM"], "--top without --bot: the strand concentrations are used only as a pair"),
    # Plain decimals within single precision only; an option that would do nothing is refused.
    (["--na", "0x10"], "--na: '0x10' is hexadecimal; write the concentration in decimals"),
    (["--na", "0x0.1p-4"], "--na: '0x0.1p-4' is hexadecimal"),
    (["--na", "1e-50"], "--na: '1e-50' is below single precision (the smallest non-zero value is "
                        "1.17549e-38 mol/l); give 0 for none"),
    (["--oligo", "1uM", "--top", "2uM", "--bot", "1uM"], "--oligo has no effect with --top and --bot"),
    # The program's own sentences, never the library's class names.
    (["--na", "0"], "no Na+ and no Mg2+: one of them is needed\n"),
    (["--oligo", "0"], "no strand concentration: --oligo must be above 0\n"),
    (["--na", "0", "--mg", "1mM", "--dntp", "1mM"], "no free cation: [Na+] is 0 and the dNTP bind all of "
                                                   "the Mg2+"),
]
for extra, message in refused:
    rc, out, err = run("tm", *extra, primer)
    check(f"refused {extra}", rc == 1 and f"veltrane: {message}" in err and out == "", f"rc {rc}, {err!r}, {out!r}")
    check(f"one line per message {extra}", err.count("\n") == 1 and err.endswith("\n") and
          "ThDCorrections" not in err and "thease" not in err, repr(err))
# Taken like a trailing space; just above a limit, a warning that does not contradict itself.
for extra in (["--na", "50mM\r"], ["--na", "50mM\t"], ["--na", "\t50mM"]):
    rc, out, err = run("tm", *extra, "--format", "tsv", primer)
    check(f"blank around {extra!r}", rc == 0 and err == "" and "\t50 mM Na+," in out, f"{rc} {err!r}")
rc, out, err = run("tm", "--mg", "0.2000001", primer)
check("just above a limit", rc == 0 and err == "veltrane: warning: --mg: 0.2000001 mol/l is far above what "
      "melting experiments use for [Mg2+] (at most 0.2 mol/l); computed as given; did you mean 0.2000001mM?\n", err)
# A strand holding inosine has no single perfect partner: give it.
rc, out, err = run("tm", "GGITAIGAIGGICAIATG")
check("inosine without a partner refused", rc == 1 and fields(out).get("valid") == "0" and
      fields(out).get("reason") == "strand 1 holds inosine (I at column 3), which has no single perfect partner; "
      "give the partner strand" and err == "veltrane: " + fields(out).get("reason", "") + "\n", out + err)
rc, out, err = run("tm", "GGITAIGAIGGICAIATG", "GGCTACGACGGCCACATG")
check("inosine with its partner", rc == 0 and fields(out).get("valid") == "1", out + err)
# Lengths and columns count letters, not bytes.
for s2 in ("ACGTACGTA", "ACGTACGTAC"):  # 9 letters (10 bytes) against 9 and 10 letters
    rc, out, err = run("tm", "ACGTACGT\u00e9", s2)
    check(f"a letter of two bytes is one letter {s2}",
          rc == 1 and "strand 1: '\u00e9' at column 9 is not one of A, C, G, T, I or '-'" in err, err)
rc, out, err = run("tm", "ACGTACGT\u00e9A", "ACGTACGTAC")
check("lengths in letters", rc == 1 and "the two strands differ in length (10 and 10 letters)" not in err, err)
rc, out, err = run("fold", "ACGTACGT\u00e9ACGT")
check("fold names the letter and its column", rc == 1 and
      err == "veltrane: the strand cannot be folded: '\u00e9' at column 9 is not one of A, C, G, T\n", err)
# Options that do nothing for a folding are said to do nothing.
for extra in (["--oligo", "250nM"], ["--factor", "2"], ["--mchip", "1"], ["--salt-model", "owczarzy2008"]):
    rc, out, err = run("fold", *extra, "GCGCTTTTTGCGC")
    check(f"fold warns about {extra[0]}", rc == 0 and err == f"veltrane: warning: {extra[0]} has no effect on "
          "fold: a folding depends on the salt alone\n", err)
# An extra strand, or strands with --batch.
# Extra arguments are a command line that could not be parsed (109), as the manual page says.
for args, status, message in ((["tm", "a", "b", "c"], 109, "tm takes at most two strands; extra argument c"),
                              (["fold", "acgt", "acgt"], 109, "fold takes one strand; extra argument acgt"),
                              (["tm", "--batch", "x.tsv", primer], 1,
                               "give either STRAND1 [STRAND2] or --batch FILE")):
    rc, out, err = run(*args)
    check(f"refused {args}", rc == status and message in err, f"{rc} {err!r}")
# A word that starts with "--" and holds letters no strand has is an option this program lacks.
for word in ("--unknown", "--na5=1", "--Partner"):
    rc, out, err = run("tm", word, primer)
    check(f"unknown option {word}", rc == 109 and out == "" and
          err == f"veltrane: unknown option {word} (see veltrane tm --help)\n", f"{rc} {err!r}")
rc, out, err = run("tm", "--acgt", "--acgt")
check("a strand written like an option is still a strand", rc == 0 and "strand1\t--acgt" in out, err)
rc, _, err = run("tm", "--format", "xml", primer)
check("unknown report form refused", rc != 0 and "xml" in err, err)

# ---- read and write failures ---------------------------------------------------------------

os.makedirs(os.path.join(WORK, "adir"), exist_ok=True)
batch_file = os.path.join(WORK, "small.tsv")
with open(batch_file, "w") as f:
    f.write(f"p\t{primer}\t{primer}\nm\t{primer}\t{probe2}\n")
io_cases = [
    (["tm", "--batch", "adir"], None, "veltrane: cannot read the batch file adir: Is a directory"),
    (["tm", "--batch", "missing.tsv"], None, "veltrane: cannot open the batch file missing.tsv: No such file"),
    (["tm", primer], "/dev/full", "veltrane: cannot write the output: No space left on device"),
    (["tm", primer, "--format", "json"], "/dev/full", "veltrane: cannot write the output: No space left"),
    (["tm", "--batch", batch_file], "/dev/full", "veltrane: cannot write the result table: No space left"),
    (["tm", "--batch", batch_file, "--format", "json"], "/dev/full", "veltrane: cannot write the result table"),
    (["tm", "--help"], "/dev/full", "veltrane: cannot write the output"),
]
for args, out_path, message in io_cases:
    if out_path and not os.path.exists(out_path):
        continue
    with open(out_path or os.devnull, "w") as sink:
        rc, _, err = run(*args, stdout=sink)
    check(f"failure reported {args} > {out_path}", rc == 1 and message in err, f"rc {rc}, {err!r}")
rc, out, err = run("tm", "--batch", "adir")
check("no table for a batch file that cannot be read", out == "", out)

# ---- batch mode ------------------------------------------------------------------------------

lines = [
    "# a comment",
    f"p\t{primer}\t{primer}",
    f"m\t{primer}\t{probe2}\r",          # CRLF line end
    "",
    "short\tacgt\tacgt\tacgt",          # malformed: four fields
    "x" * 200000 + f"\t{primer}\t{primer}",  # an id longer than the read buffer
    f"last\t{primer}\t{probe2}",        # no final line feed
]
batch_text = "\n".join(lines)
rc, table, err = run("tm", "--na", "50mM", "--batch", "-", stdin=batch_text)
rows = [r.split("\t") for r in table.splitlines()]
check("batch: exit status", rc == 0, err)
check("batch: header and five rows", len(rows) == 6 and "\t".join(rows[0]) == header, table[:300])
check("batch: ids in order", [r[0] for r in rows[1:]] == ["p", "m", "short", "x" * 200000, "last"])
check("batch: malformed row", rows[3][1:11] == ["0"] + ["NA"] * 7 + ["0", "expected id<TAB>strand or "
      "id<TAB>strand 1<TAB>strand 2"] if len(rows) > 3 else False)
check("batch: malformed line reported with its number",
      "veltrane: line 5: expected id<TAB>strand or id<TAB>strand 1<TAB>strand 2" in err, err)
single_tm = fields(run("tm", "--na", "50mM", primer)[1])["Tm"]
check("batch and single agree", len(rows) > 1 and rows[1][8] == single_tm, f"{rows[1] if len(rows) > 1 else ''}")
check("batch: CRLF line like the LF one", len(rows) > 5 and rows[2][1:] == rows[5][1:])
rc, jout, err = run("tm", "--na", "50mM", "--batch", "-", "--format", "json", stdin=batch_text)
objects = [json.loads(x) for x in jout.splitlines()]
check("batch json: one object per duplex line", rc == 0 and len(objects) == 5, jout[:300])
for obj, row in zip(objects, rows[1:]):
    expect = dict(zip(header.split("\t"), row))
    for k in header.split("\t"):
        v = obj.get(k)
        shown = "NA" if v is None else (str(v) if isinstance(v, (int, str)) else None)
        same = shown == expect[k] if shown is not None else abs(v - float(expect[k])) < 1e-9
        check(f"batch json {obj.get('id', '')[:10]} {k} matches the table", same, f"{v} != {expect[k]}")
check("batch json: malformed line has its reason",
      len(objects) > 2 and objects[2].get("error", "").startswith("expected id<TAB>strand") and
      objects[2].get("reason") == objects[2].get("error"))

# ---- self-complementary duplexes: one strand species, factor 1 -------------------------------

pal = "cgcgaattcgcg"            # reads the same as its partner
not_pal = "cgcgaattcgca"
note = "factor 1 (self-complementary)"


def without_note(text):
    return "".join(l + "\n" for l in text.splitlines() if l != note)


rc, explicit1, _ = run("tm", "--factor", "1", pal)
rc4, explicit4, _ = run("tm", "--factor", "4", pal)
check("factor 1 and factor 4 differ for a palindrome", fields(explicit1)["Tm"] != fields(explicit4)["Tm"])
self_cases = [   # (args, self-complementary expected)
    (["tm", pal], True),
    (["tm", pal, pal], True),
    (["tm", "--partner", pal.upper(), pal], True),           # case ignored
    (["tm", pal[:5] + "-" + pal[5:], pal[:5] + "-" + pal[5:]], True),   # gaps ignored
    (["tm", pal.upper(), pal], True),
    (["tm", not_pal], False),
    (["tm", pal, pal[:-1] + "a"], False),
    (["tm", "--factor", "4", pal], False),
    (["tm", "--factor", "2", pal], False),
    (["tm", "--factor", "1", pal], False),                  # given, not detected: no note
]
for args, expect_self in self_cases:
    rc, out, err = run(*args)
    lines = out.splitlines()
    check(f"self-complementary note {args}", (note in lines) == expect_self, out + err)
    if expect_self:
        check(f"note after columns {args}", lines.index(note) == 3, out)
        same = run(*args[:1], "--factor", "1", *args[1:])[1]
        check(f"auto factor 1 equals --factor 1 {args}", without_note(out) == same, out + same)
j = json.loads(run("tm", pal, "--format", "json")[1])
check("json: factor 1, self-complementary", j["factor"] == 1 and j["self_complementary"] is True, str(j))
j = json.loads(run("tm", not_pal, "--format", "json")[1])
check("json: factor 4 otherwise", j["factor"] == 4 and j["self_complementary"] is False, str(j))
check("tsv: same columns for a palindrome", run("tm", pal, "--format", "tsv")[1].splitlines()[0] == header)

batch = f"a\t{pal}\t{pal}\nb\t{not_pal}\t{not_pal}\nc\t{pal}\t{pal}\n"
rc, table, err = run("tm", "--batch", "-", stdin=batch)
rows = table.splitlines()
row_of = lambda args: run(*args, "--format", "tsv")[1].splitlines()[1].split("\t")[1:]
check("batch: header unchanged with palindromes", rc == 0 and rows[0] == header, table)
check("batch: palindrome rows use factor 1", [r.split("\t")[1:] for r in rows[1:]] ==
      [row_of(["tm", "--factor", "1", pal]), row_of(["tm", not_pal]), row_of(["tm", "--factor", "1", pal])], table)
rc, table, err = run("tm", "--batch", "-", "--factor", "4", stdin=batch)
check("batch: --factor 4 holds for palindromes", table.splitlines()[1].split("\t")[1:] == row_of(["tm", "--factor", "4", pal]))

# ---- salt model ---------------------------------------------------------------------------------

def owczarzy_tm(tm1m, n_bp, f_gc, na, mg, dntp):
    """Tm (C) by Owczarzy et al. 2008 (Mg2+; its ratio rule hands sodium-dominated buffers to
    Owczarzy et al. 2004), from the Tm at 1 mol/l Na+. Written from the papers."""
    import math
    inv = 1 / (tm1m + 273.15)
    mg = max(mg - dntp, 0.0)
    if mg > 0 and (na == 0 or math.sqrt(mg) / na >= 0.22):
        a, b, c, d, e, f, g = 3.92e-5, -9.11e-6, 6.26e-5, 1.42e-5, -4.82e-4, 5.25e-4, 8.31e-5
        ratio = math.sqrt(mg) / na if na > 0 else float("inf")
        if ratio < 6:
            ln_na = math.log(na)
            a = 3.92e-5 * (0.843 - 0.352 * math.sqrt(na) * ln_na)
            d = 1.42e-5 * (1.279 - 4.03e-3 * ln_na - 8.03e-3 * ln_na ** 2)
            g = 8.31e-5 * (0.486 - 0.258 * ln_na + 5.25e-3 * ln_na ** 3)
        lm = math.log(mg)
        inv += a + b * lm + f_gc * (c + d * lm) + (e + f * lm + g * lm ** 2) / (2 * (n_bp - 1))
    else:
        ln_na = math.log(na)
        inv += (4.29 * f_gc - 3.95) * 1e-5 * ln_na + 9.40e-6 * ln_na ** 2
    return 1 / inv - 273.15


gc = sum(ch in "gc" for ch in primer) / len(primer)
tm1m = float(fields(run("tm", "--na", "1", "--oligo", "250nM", primer)[1])["Tm"])
for na, mg, dntp in ((0.05, 0.0015, 0.0002), (0.05, 0.0, 0.0), (0.001, 0.01, 0.0)):
    args = ["tm", "--salt-model", "owczarzy2008", "--na", str(na), "--mg", str(mg), "--dntp", str(dntp),
            "--oligo", "250nM", primer]
    rc, out, err = run(*args)
    expect = owczarzy_tm(tm1m, len(primer), gc, na, mg, dntp)
    got = float(fields(out).get("Tm", "nan"))
    check(f"owczarzy2008 Tm {na} {mg} {dntp}", rc == 0 and abs(got - expect) < 0.05, f"{got} vs {expect:.3f}; {err}")
check("--salt-model default is the default",
      run("tm", "--salt-model", "default", "--na", "50mM", "--mg", "1.5mM", primer)[1] ==
      run("tm", "--na", "50mM", "--mg", "1.5mM", primer)[1])
check("the two salt models differ with magnesium",
      run("tm", "--salt-model", "owczarzy2008", "--na", "50mM", "--mg", "1.5mM", primer)[1] !=
      run("tm", "--na", "50mM", "--mg", "1.5mM", primer)[1])
rc, _, err = run("tm", "--salt-model", "owczarzy", primer)
check("unknown salt model refused", rc != 0 and "owczarzy" in err, err)
rc, table, _ = run("tm", "--salt-model", "owczarzy2008", "--na", "50mM", "--mg", "1.5mM", "--batch", "-",
                   stdin=f"p\t{primer}\t{primer}\n")
check("batch uses the salt model", rc == 0 and table.splitlines()[1].split("\t")[1:] ==
      row_of(["tm", "--salt-model", "owczarzy2008", "--na", "50mM", "--mg", "1.5mM", primer]), table)

# ---- fold and tm --net ---------------------------------------------------------------

# GGGC TTTT GCCC under the published rules: dG -3.25, dH -31.90 at 1 mol/l Na+ (worked in the
# folding tests), Tm from dS = (dH - dG) / 310.15.
hairpin = "GGGCTTTTGCCC"
rc, out, err = run("fold", "--model", "published", hairpin)
f = fields(out)
check("fold text report", rc == 0 and f.get("structure") == "((((....))))" and f.get("dG") == "-3.25"
      and f.get("dH") == "-31.90" and f.get("dS") == "-0.09237" and f.get("Tm") == "72.18", out + err)
rc, out, err = run("fold", "--model", "published", "--na", "50mM", "--format", "json", hairpin)
j = json.loads(out) if rc == 0 else {}
# each of the 4 pairs: -310.15 x 0.368e-3 x ln(0.05) = +0.342 kcal/mol
check("fold at 50 mM Na+ (json)", abs(j.get("dG", 0) - (-3.25 + 4 * 0.34193)) < 0.006 and
      j.get("structure") == "((((....))))", out + err)
rc, out, err = run("fold", "--format", "json", "T" * 30)
j = json.loads(out) if rc == 0 else {}
check("poly-T does not fold: dG 0, Tm null", j.get("dG") == 0 and j.get("Tm") is None and
      j.get("structure") == "." * 30, out + err)
rc, out, err = run("fold", "--format", "tsv", "T" * 12)
check("poly-T does not fold: Tm NA", rc == 0 and out.splitlines()[1].split("\t")[2:7] ==
      ["." * 12, "0.00", "0.00", "0.00000", "NA"], out)
rc, out, err = run("fold", "ACGTN")
check("a letter other than a c g t is refused", rc == 1 and fields(out).get("dG") == "NA" and
      err == "veltrane: the strand cannot be folded: 'N' at column 5 is not one of A, C, G, T\n",
      out + err)
rc, out, err = run("fold", "--model", "published", "--batch", "-",
                   stdin=f"h\t{hairpin}\n# note\nbad line\nt\tTTTTTT\n")
rows = [r.split("\t") for r in out.splitlines()]
check("fold batch table", rc == 0 and
      rows[0] == ["id", "valid", "structure", "dG", "dH", "dS", "Tm", "conditions"] and
      rows[1][:4] == ["h", "1", "((((....))))", "-3.25"] and rows[2][:3] == ["bad line", "0", "NA"] and
      rows[3][6] == "NA" and rows[3][7] == "1 M Na+" and len(rows) == 4, out + err)
# The folding models: fitted by default (the same as --model fitted), the published rules on
# request, anything else refused. GCGACCGGTCGC: a loop whose first and last letters pair,
# weaker under the published rules (no mismatch term) than under the fitted terms.
loop = "GCGACCGGTCGC"
by_model = {m: run("fold", *([] if m is None else ["--model", m]), "--format", "json", loop)
            for m in (None, "fitted", "published")}
fitted, published = (json.loads(by_model[m][1]) for m in ("fitted", "published"))
check("fold --model: fitted is the default",
      by_model[None][0] == 0 and by_model[None][1] == by_model["fitted"][1], str(by_model[None]))
check("fold --model: the fitted terms hold the complementary-end loop more stable",
      fitted["structure"] == published["structure"] == "((((....))))" and
      fitted["dG"] < published["dG"], str(by_model))
rc, out, err = run("fold", "--model", "nupack", loop)
check("fold --model: an unknown model is refused", rc != 0 and "--model" in err, out + err)
rc, out, err = run("fold", "--format", "json", "--batch", "-", stdin=f"h\t{hairpin}\nx\n")
lines = [json.loads(x) for x in out.splitlines()] if rc == 0 else []
check("fold batch json", len(lines) == 2 and lines[0]["id"] == "h" and lines[1]["structure"] is None and
      "error" in lines[1], out + err)

# Neither dT20 nor dA20 folds: Tm_net is the two-state Tm in every form.
t20 = "t" * 20
f = fields(run("tm", "--net", "--na", "50mM", t20)[1])
check("tm --net: no structure, Tm_net = Tm", f.get("Tm_net") == f.get("Tm") and f.get("structure1") == "." * 20,
      str(f))
# A primer with a hairpin: its own structure, the partner's, and a lower Tm_net in every form.
hp = "acgtcagtgcgcgcttttgcgcgc"
rc, out, err = run("tm", "--net", "--na", "50mM", hp)
f = fields(out)
check("tm --net text: Tm_net below Tm", rc == 0 and float(f["Tm_net"]) < float(f["Tm"]) - 1 and
      f["structure1"].count("(") > 0 and float(f["dG_fold1"]) < 0, out + err)
rc, out, err = run("tm", "--net", "--na", "50mM", "--format", "json", hp)
j = json.loads(out) if rc == 0 else {}
check("tm --net json", j.get("Tm_net") == float(f["Tm_net"]) and j.get("structure2") == f["structure2"], out)
rc, out, err = run("tm", "--net", "--na", "50mM", "--format", "tsv", hp)
head, row = out.splitlines()[0].split("\t"), out.splitlines()[1].split("\t")
check("tm --net tsv", head[9] == "Tm_net" and row[9] == f["Tm_net"] and row[head.index("structure1")] == f["structure1"],
      out)
rc, out, err = run("tm", "--net", "--na", "50mM", "--batch", "-", stdin=f"p\t{hp}\t{hp}\n")
check("tm --net batch row equals single", rc == 0 and out.splitlines()[1].split("\t")[1:] == row[1:], out + err)
rc, out, err = run("tm", "--na", "50mM", hp)
check("tm without --net is unchanged", "Tm_net" not in out and "structure1" not in out, out)
rc, out, err = run("tm", "--net", "gcatgcaiitcagtcgatgc", "gcatgcaggtcagtcgatgc")
check("tm --net with inosine: Tm_net NA, the duplex valid: exit 0", rc == 0 and
      fields(out).get("Tm_net") == "NA" and fields(out).get("valid") == "1" and
      err == "veltrane: warning: no net melting temperature: a strand holds letters other than a c g t\n",
      out + err)

# ---- dimer and tm --partner of strands of different lengths ----------------------------------

# The most stable pairing of strands of any lengths; the aligned pair it writes scores the same
# through tm, and tm --partner of different lengths searches the register.
probe = "GCATGCAAGTCAGTCGATGC"
target = "TTAGCATCGACTGACTTGCATGCAAT"  # holds the probe's complement at letters 4 to 23
dimer_header = ("id\tstrand1\tstrand2\tmode\tvalid\tdG\tdH\tdS\tTm\taligned1\taligned2\tstart1\tend1\t"
                "start2\tend2\treason")
rc, out, err = run("dimer", "--format", "tsv", probe, target)
lines = out.splitlines()
check("dimer: exit status and header", rc == 0 and len(lines) == 2 and lines[0] == dimer_header, out + err)
d = dict(zip(dimer_header.split("\t"), lines[1].split("\t"))) if len(lines) == 2 else {}
check("dimer places the probe on letters 4 to 23 of the target",
      [d.get(k) for k in ("start1", "end1", "start2", "end2")] == ["1", "20", "4", "23"], str(d))
rc, out, err = run("tm", "--format", "tsv", d.get("aligned1", ""), d.get("aligned2", ""))
back = dict(zip(header.split("\t"), out.splitlines()[1].split("\t"))) if rc == 0 else {}
check("the aligned pair scores the same dG and dH through tm",
      back.get("dG") == d.get("dG") and back.get("dH") == d.get("dH"), f"{back} / {d}")
rc, out, err = run("tm", "--partner", probe, target)
f = fields(out)
check("tm --partner of different lengths searches the register", rc == 0 and "register searched" in out.splitlines()
      and f.get("dG") == d.get("dG") and f.get("Tm") == d.get("Tm"), out + err)
j = json.loads(run("tm", "--partner", "--format", "json", probe, target)[1] or "{}")
check("tm --partner json says the register was searched", j.get("register_searched") is True, str(j))
rc, out, err = run("dimer", "--mode", "end1", probe, target)
check("dimer draws the pairing", rc == 0 and "      ||||||||||||||||||||" in out.splitlines(), out + err)
rc, out, err = run("dimer", "--format", "json", "AAAA", "AAAA")
check("no pair: exit 1, null values and the library's reason",
      rc == 1 and '"valid":0,"dG":null,"dH":null,"dS":null,"Tm":null' in out and
      err == "veltrane: no pair between the strands\n", out + err)
rc, out, err = run("dimer", "--batch", "-", stdin=f"pair\t{probe}\t{target}\nself\tCGCGAATTCGCG\nbad\n"
                                                   "none\tAAAA\tAAAA\n")
rows = [r.split("\t") for r in out.splitlines()]
check("dimer batch: rows and validity", rc == 0 and rows[0] == dimer_header.split("\t") and
      [(r[0], r[4]) for r in rows[1:]] == [("pair", "1"), ("self", "1"), ("bad", "0"), ("none", "0")], out)
check("dimer batch and single agree", len(rows) > 1 and rows[1][8] == d.get("Tm"), str(rows[1:2]))
check("dimer batch: the reason of a row without a pair", len(rows) > 4 and rows[4][-1] == "no pair between the strands",
      str(rows[4:5]))
check("dimer batch malformed line",
      "veltrane: line 3: expected two or three tab-separated fields: id, strand1[, strand2]" in err, err)
rc, out, err = run("dimer", "--help")
check("dimer help shows the modes", rc == 0 and "--mode TEXT:{any,end1,end2}=any" in out, out)
for args, message in ((["dimer"], "dimer needs STRAND1 [STRAND2], or --batch FILE"),
                      (["dimer", "--batch", "x.tsv", probe], "give either STRAND1 [STRAND2] or --batch FILE")):
    rc, out, err = run(*args)
    check(f"refused {args}", rc == 1 and message in err, err)

# ---- unregistration: each outcome says what happened -----------------------------------

# A store that cannot be changed (a directory stands where its lock file goes): nothing is
# removed, and the program must not claim that anything was.
lock = os.path.join(WORK, "registry.lock")
if os.path.exists(lock):
    os.remove(lock)
os.mkdir(lock)
rc, _, err = run("unregister")
check("unregister on a store that cannot be changed fails", rc == 1, err)
check("... and says nothing was removed", "nothing was removed" in err and "were removed" not in err, err)
os.rmdir(lock)
rc, _, err = run("unregister")
check("unregister of a registered library succeeds", rc == 0, err)
rc, _, err = run("unregister")
check("unregister again reports the missing entries", rc == 1 and "entries found were removed" in err, err)
rc, _, err = run("register")
check("registering again works", rc == 0, err)

# ---- the manual page names every command and option the program has -------------------------

import re
manual = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "veltrane.1"),
              encoding="utf-8").read().replace("\\-", "-")
for command in ("register", "unregister", "tm", "fold", "dimer"):
    check(f"manual page: command {command}", f".B {command}" in manual)
    rc, text, _ = run(command, "--help")
    for option in sorted(set(re.findall(r"^\s+(--[a-z-]+)", text, re.M))):
        check(f"manual page: {command} {option}", option in manual)
for heading in ("STRAND CONVENTIONS", "REPORT FORMS", "EXIT STATUS", "EXAMPLES"):
    check(f"manual page: {heading}", f".SH {heading}" in manual)

if failures:
    print("\n".join("FAILED: " + f for f in failures))
    print(f"{len(failures)} check(s) failed; outputs in {WORK}")
    sys.exit(1)
print("all checks passed")
