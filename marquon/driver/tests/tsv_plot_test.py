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
FIXED = ["position", "statistic", "p_value", "p_value_max", "q_value", "significant", "sequences"]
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
            p_text, bound = r[2], float(r[3])
            if p_text.startswith("<"):
                self.assertEqual(p_text, "<1e-04")
                self.assertEqual(bound, 1e-4)
            else:
                self.assertGreater(float(p_text), 0.0)  # never printed as 0
                self.assertEqual(float(p_text), bound)
            p_max.append(bound)
            self.assertIn(r[5], ("TRUE", "FALSE"))
            # Counts of all groups add up to the sequences present in the column.
            total = 0
            for g in range(4):
                counts, consensus, klass = r[7 + 3 * g: 10 + 3 * g]
                for item in filter(None, counts.split(",")):
                    total += int(item.lstrip("ACGTRYKMSWNgap"))
                self.assertIn(klass, ("fixed_private", "fixed_shared", "not_fixed", ""))
                self.assertEqual(consensus == "", counts == "")
            self.assertEqual(total, int(r[6]))
        for r, q in zip(body, bh(p_max)):
            self.assertAlmostEqual(float(r[4]), q, delta=1e-5 * q + 1e-12)
        # Column 57 of the example is significant with no random table reaching it.
        row57 = next(r for r in body if r[0] == "57")
        self.assertEqual(row57[2], "<1e-04")
        self.assertEqual(row57[5], "TRUE")

    def test_read_delim_in_r(self):
        if shutil.which("Rscript") is None:
            self.skipTest("R is not installed")
        tsv = os.path.join(SCRATCH, "example.tsv")
        with open(tsv, "w") as f:
            f.write(self.result.stdout)
        script = (
            "d <- read.delim(commandArgs(TRUE)[1]);"
            "stopifnot(nrow(d) == %d, ncol(d) == %d, is.numeric(d$position), is.numeric(d$statistic),"
            " is.numeric(d$p_value_max), is.numeric(d$q_value), is.logical(d$significant),"
            " is.integer(d$sequences), isTRUE(all.equal(p.adjust(d$p_value_max, 'BH'), d$q_value,"
            " tolerance = 1e-5)));"
            "cat('ok')" % (len(self.rows) - 1, len(self.rows[0])))
        r = subprocess.run(["Rscript", "-e", script, tsv], capture_output=True, text=True)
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
        self.assertIn("example.fasta: 4 groups, Lambda Tree Max", texts)
        self.assertIn("Alignment position", texts)
        self.assertIn("\u2212log10(p-value)", texts)
        body = self.rows[1:]
        significant = sum(r[5] == "TRUE" for r in body)
        bounded = sum(r[2].startswith("<") for r in body)
        # One mark per scored column (the legend adds two dots and one triangle).
        dots = list(root.iter(SVG_NS + "circle"))
        triangles = [p for p in root.iter(SVG_NS + "path") if p.get("d", "").endswith("Z")]
        self.assertEqual(len(dots) + len(triangles) - 3, len(body))
        self.assertEqual(len(triangles) - 1, bounded)
        red = [e for e in dots + triangles if e.get("fill") == "#d62728"]
        self.assertEqual(len(red) - 1, significant)
        self.assertTrue(any(t.startswith("cut-off p ") for t in texts))
        for e in dots:
            for a in ("cx", "cy"):
                self.assertTrue(0 <= float(e.get(a)) <= float(root.get("width" if a == "cx" else "height")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
