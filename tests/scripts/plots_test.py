#!/usr/bin/python3
"""scripts/plots on the benchmark JSON fixture beside this file.

Every figure of the script's table is written and is well-formed SVG that
names the machine, compiler and date of the run and shows every panel and
series; the same input gives the same bytes; broken or partial input costs
notes on stderr, never a crash.  Skipped, with a line "SKIP: <reason>",
when matplotlib is missing for this interpreter.
"""

import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ.get("VORLANE_SOURCE_DIR") or os.path.dirname(os.path.dirname(HERE))
PLOTS = os.path.join(ROOT, "scripts", "plots")
FIXTURES = os.path.join(HERE, "fixtures")
SVG = "{http://www.w3.org/2000/svg}"


def load_plots():
    loader = importlib.machinery.SourceFileLoader("plots", PLOTS)
    spec = importlib.util.spec_from_loader("plots", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def run_plots(in_dir, out_dir):
    return subprocess.run([sys.executable, PLOTS, "--in", in_dir, "--out", out_dir],
                          capture_output=True, text=True, timeout=120)


def svg_texts(path):
    """The root element and every text of an SVG file (which must parse)."""
    root = ET.parse(path).getroot()
    texts = [" ".join("".join(t.itertext()).split()) for t in root.iter(SVG + "text")]
    return root, texts


class PlotsOnFixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plots = load_plots()
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.tmp.name, "first")
        cls.result = run_plots(FIXTURES, cls.out)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_figure_is_svg_with_caption_panels_and_series(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        for fig_id, (name, title, *_rest) in self.plots.FIGURES.items():
            with self.subTest(figure=name):
                path = os.path.join(self.out, name)
                self.assertTrue(os.path.isfile(path), self.result.stderr)
                root, texts = svg_texts(path)
                self.assertEqual(root.tag, SVG + "svg")
                joined = " | ".join(texts)
                for want in ["fixture-host", "GNU 12.2.0", "2025-01-02", title]:
                    self.assertIn(want, joined)
                for row in self.plots.SERIES:
                    if row.figure == fig_id:
                        self.assertIn(row.panel, joined)
                        self.assertIn(row.series, texts)

    def test_values_are_read_from_counters_and_converted(self):
        # ns per call straight from the side-by-side counters, with the
        # per-round ratio in the panel's title; MB/s from a contender's
        # milliseconds and the model's size (104857649 bytes in 400 ms of
        # getc, 80 ms of the reader, 40 ms of fread; vorl2horn's 50 ms from
        # the whole-process file).
        _, texts = svg_texts(os.path.join(self.out, "allocation-messages.svg"))
        for want in ["21", "20", "0.6", "1.4", "395"]:
            self.assertIn(want, texts)
        self.assertTrue(any("plain / vorl_msg time: 2.45" in t for t in texts), texts)
        _, texts = svg_texts(os.path.join(self.out, "reader.svg"))
        for want in ["262", "1311", "2621", "2097", "4194"]:
            self.assertIn(want, texts)
        self.assertTrue(any("vorl2horn / wc -l time: 1.9" in t for t in texts), texts)
        self.assertTrue(any("vorl2horn_vs_wc.sh" in t for t in texts), texts)

    def test_same_input_gives_same_bytes(self):
        again = os.path.join(self.tmp.name, "again")
        result = run_plots(FIXTURES, again)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in sorted(os.listdir(self.out)):
            with open(os.path.join(self.out, name), "rb") as a, \
                 open(os.path.join(again, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)


class PlotsOnPartialInput(unittest.TestCase):
    def test_missing_and_broken_input_are_notes(self):
        with tempfile.TemporaryDirectory() as tmp:
            in_dir = os.path.join(tmp, "json")
            os.mkdir(in_dir)
            shutil.copy(os.path.join(FIXTURES, "vorlsort_bench.json"), in_dir)
            with open(os.path.join(in_dir, "broken.json"), "w") as f:
                f.write('{"context": {}, "benchmarks": [')
            with open(os.path.join(in_dir, "other.json"), "w") as f:
                f.write('{"not": "benchmark output"}')
            out = os.path.join(tmp, "img")
            result = run_plots(in_dir, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(os.listdir(out), ["sort-table.svg"])
            for want in ["broken.json", "other.json", "no data for hash / insert",
                         "hash-table.svg not written"]:
                self.assertIn(want, result.stderr)

    def test_no_runs_at_all_is_an_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run_plots(tmp, os.path.join(tmp, "img"))
            self.assertEqual(result.returncode, 1)
            self.assertIn("no benchmark runs", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "img")))


if __name__ == "__main__":
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print(f"SKIP: matplotlib is missing for {sys.executable} "
              "(Debian package python3-matplotlib)")
        sys.exit(0)
    unittest.main(verbosity=2)
