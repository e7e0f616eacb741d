#!/usr/bin/env python3
"""Runs marquon on the bundled FASTA example with -o tsv and --plot, then reads both back: the
table with Python's csv reader (and with R's read.delim when R is installed), the picture with
an XML parser. The q-values are recomputed here, independently, by Benjamini-Hochberg.

usage: tsv_plot_test.py MARQUON EXAMPLES_DIR SCRATCH_DIR
"""
import csv
import io
import math
import os
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

EXE, EXAMPLES, SCRATCH = sys.argv[1:4]
SVG_NS = "{http://www.w3.org/2000/svg}"
FIXED = ["position", "statistic", "p_value", "p_value_max", "q_value", "significant", "sequences",
         "tables"]
GROUPS = ["Clade 1", "Clade 2", "Clade 3", "Clade 4"]


def run(*args):
    return subprocess.run([EXE, *args], cwd=EXAMPLES, capture_output=True, text=True)


def bh(p):
    """Benjamini-Hochberg adjusted p-values, in the order of p."""
    m = len(p)
    order = sorted(range(m), key=lambda i: p[i])
    q = [0.0] * m
    running = 1.0
    for rank in range(m, 0, -1):
        i = order[rank - 1]
        running = min(running, p[i] * m / rank)
        q[i] = running
    return q


class TsvAndPlot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(SCRATCH, exist_ok=True)
        cls.plot = os.path.join(SCRATCH, "example.svg")
        cls.result = run("-m", "lambdam", "-o", "tsv", "--plot", cls.plot,
                         "--fasta", "example.fasta", "--groups", "example_groups.tsv")
        cls.rows = list(csv.reader(io.StringIO(cls.result.stdout), delimiter="\t"))

    def test_run_and_streams(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        # Standard output is the table alone: progress and "OK!" go to standard error.
        self.assertTrue(self.result.stdout.startswith("position\t"))
        self.assertTrue(self.result.stdout.endswith("\n"))
        self.assertNotIn("OK!", self.result.stdout)
        self.assertTrue(self.result.stderr.startswith("."))
        self.assertTrue(self.result.stderr.endswith("\nOK!"))

    def test_table_reads_back(self):
        header, body = self.rows[0], self.rows[1:]
        expected = FIXED + [g + s for g in GROUPS for s in ("_counts", "_consensus", "_class")]
        self.assertEqual(header, expected + ["supergroups"])
        self.assertGreater(len(body), 20)
        positions = [int(r[0]) for r in body]
        self.assertEqual(positions, sorted(positions))
        p_max = []
        for r in body:
            self.assertEqual(len(r), len(header))
            float(r[1])
            # p_value is a number in every row; p_value_max bounds it by the tables' resolution.
            p, bound = float(r[2]), float(r[3])
            self.assertGreaterEqual(p, 0.0)
            self.assertAlmostEqual(bound, max(p, 1e-4), delta=1e-5 * bound)
            p_max.append(bound)
            self.assertIn(r[5], ("TRUE", "FALSE"))
            self.assertEqual(r[7], "10000")  # the uniform null draws every table
            # Counts of all groups add up to the sequences present in the column.
            total = 0
            for g in range(4):
                counts, consensus, klass = r[8 + 3 * g: 11 + 3 * g]
                for item in filter(None, counts.split(",")):
                    total += int(item.lstrip("ACGTRYKMSWNgap"))
                self.assertIn(klass, ("fixed_private", "fixed_shared", "not_fixed", ""))
                self.assertEqual(consensus == "", counts == "")
            self.assertEqual(total, int(r[6]))
        for r, q in zip(body, bh(p_max)):
            self.assertAlmostEqual(float(r[4]), q, delta=1e-5 * q + 1e-12)
        # Column 57 of the example is significant with no random table reaching it.
        row57 = next(r for r in body if r[0] == "57")
        self.assertLess(float(row57[2]), 1e-4)
        self.assertEqual(row57[3], "0.0001")
        self.assertEqual(row57[5], "TRUE")

    def test_benjamini_hochberg_marks_follow_the_printed_q_values(self):
        for level in ("0.05", "0.001", "1e-09"):
            r = run("-o", "tsv", "--cutoff", "bh:" + level, "example.aln")
            self.assertEqual(r.returncode, 0, r.stderr)
            body = list(csv.reader(io.StringIO(r.stdout), delimiter="\t"))[1:]
            for row in body:
                self.assertEqual(row[5] == "TRUE", float(row[4]) <= float(level), (level, row[:6]))
            self.assertIn("over M = %d tests" % len(body), r.stderr)

    def test_read_delim_in_r(self):
        if shutil.which("Rscript") is None:
            # The set-up script installs R: on the CI machine its absence is a failure.
            if os.environ.get("CI") == "true":
                self.fail("Rscript is missing on the CI machine (scripts/setup.sh installs R)")
            self.skipTest("R is not installed")
        tsv = os.path.join(SCRATCH, "example.tsv")
        with open(tsv, "w") as f:
            f.write(self.result.stdout)
        marked = run("-o", "tsv", "--cutoff", "bh:0.01", "example.aln")
        self.assertEqual(marked.returncode, 0, marked.stderr)
        bh_tsv = os.path.join(SCRATCH, "example_bh.tsv")
        with open(bh_tsv, "w") as f:
            f.write(marked.stdout)
        script = (
            "a <- commandArgs(TRUE); d <- read.delim(a[1]); b <- read.delim(a[2]);"
            "stopifnot(nrow(d) == %d, ncol(d) == %d, is.numeric(d$position), is.numeric(d$statistic),"
            " is.numeric(d$p_value), is.numeric(d$p_value_max), is.numeric(d$q_value),"
            " is.logical(d$significant), is.integer(d$sequences), is.integer(d$tables),"
            " isTRUE(all.equal(p.adjust(d$p_value_max, 'BH'), d$q_value, tolerance = 1e-5)),"
            " isTRUE(all.equal(p.adjust(b$p_value_max, 'BH'), b$q_value, tolerance = 1e-5)),"
            " identical(b$significant, b$q_value <= 0.01), any(b$significant), !all(b$significant));"
            "cat('ok')" % (len(self.rows) - 1, len(self.rows[0])))
        r = subprocess.run(["Rscript", "-e", script, tsv, bh_tsv], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "ok")

    def test_committed_picture_is_the_programs(self):
        # docs/marquon.md shows marquon/examples/example.svg, made by the same command.
        with open(self.plot, encoding="utf-8") as made, \
                open(os.path.join(EXAMPLES, "example.svg"), encoding="utf-8") as committed:
            self.assertEqual(made.read(), committed.read(),
                             "regenerate marquon/examples/example.svg as docs/marquon.md shows")

    def test_plot_is_well_formed(self):
        root = ET.parse(self.plot).getroot()
        self.assertEqual(root.tag, SVG_NS + "svg")
        texts = ["".join(t.itertext()) for t in root.iter(SVG_NS + "text")]
        body = self.rows[1:]
        significant = sum(r[5] == "TRUE" for r in body)
        self.assertIn("example.fasta: 4 groups", texts)
        self.assertIn("Lambda Tree Max, uniform null; cut-off: binomial estimator; M = %d scored "
                      "columns of 60, %d marked" % (len(body), significant), texts)
        self.assertIn("Alignment position", texts)
        self.assertIn("\u2212log10(p-value)", texts)
        bounded = sum(float(r[2]) < 1e-4 for r in body)
        # One mark per scored column (the legend adds two dots and one triangle).
        dots = list(root.iter(SVG_NS + "circle"))
        triangles = [p for p in root.iter(SVG_NS + "path") if p.get("d", "").endswith("Z")]
        self.assertEqual(len(dots) + len(triangles) - 3, len(body))
        self.assertEqual(len(triangles) - 1, bounded)
        marked = [e for e in dots + triangles if e.get("fill") == "#d55e00"]
        self.assertEqual(len(marked) - 1, significant)
        # The cut-off is drawn, here at the tables' bound, with its rule in the right margin.
        cutoff = [g for g in root.iter(SVG_NS + "g") if g.get("id") == "cutoff"]
        self.assertEqual(len(cutoff), 1)
        labels = ["".join(t.itertext()) for t in cutoff[0].iter(SVG_NS + "text")]
        self.assertEqual(labels, ["cut-off", "p < 0.0001", "binomial estimator"])
        # Each label fits the right margin (128 units, the text starting 6 in), at the widest
        # DejaVu Sans average of 0.62 em per character.
        for t in cutoff[0].iter(SVG_NS + "text"):
            text = "".join(t.itertext())
            self.assertLessEqual(len(text) * 0.62 * float(t.get("font-size")), 122, text)
        for e in dots:
            for a in ("cx", "cy"):
                self.assertTrue(0 <= float(e.get(a)) <= float(root.get("width" if a == "cx" else "height")))

    def test_names_and_bytes_keep_xml_and_svg_well_formed(self):
        with open(os.path.join(EXAMPLES, "example.aln"), "rb") as f:
            aln = f.read()
        for name in (b"caf\xc3\xa9.aln", b"a\x01b\xff&<\".aln", b"\xef\xbb\xbfbom.aln"):
            path = os.path.join(os.fsencode(SCRATCH), name)
            with open(path, "wb") as f:
                f.write(aln)
            plot = os.path.join(os.fsencode(SCRATCH), b"names.svg")
            xml = os.path.join(os.fsencode(SCRATCH), b"names.xml")
            r = subprocess.run([EXE, "-o", "xml", b"--plot=" + plot, b"-p", xml, path],
                               capture_output=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(xml, "rb") as f:
                report = f.read()
            self.assertTrue(report.isascii(), name)  # the declaration says ASCII
            root = ET.fromstring(report)
            self.assertEqual(root.tag, "alignment")
            self.assertEqual(root.get("input").encode("utf-8", "replace").endswith(b".aln"), True)
            svg = ET.parse(plot).getroot()
            self.assertEqual(svg.tag, SVG_NS + "svg")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
