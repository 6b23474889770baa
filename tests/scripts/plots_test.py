#!/usr/bin/python3
"""scripts/plots on the benchmark JSON fixture beside this file.

    plots_test.py data      reading the runs: needs only Python
    plots_test.py figures   drawing them: needs matplotlib

data: every series of the script's table finds its runs in the fixture,
values are read from the counters and converted, captions name the machine,
processor, compiler and date of the runs, --spread gives each counter's
range over repeated runs, and broken or partial input costs notes on
stderr, never a crash.  figures: every figure is written and is
well-formed SVG that shows its caption and every panel and series, the same
input gives the same bytes, and input without runs is an error.  figures
is skipped, with a line "SKIP: <reason>", when matplotlib is missing for
this interpreter.
"""

import contextlib
import importlib.machinery
import importlib.util
import io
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
# What every caption drawn from the fixture must name.
FIXTURE_CONTEXT = ["fixture-host", "Fixture CPU 9000", "GNU 12.2.0", "2025-01-02"]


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


def partial_input(tmp):
    """A folder with one program's output, a truncated file and a JSON file
    that is no benchmark output."""
    in_dir = os.path.join(tmp, "json")
    os.mkdir(in_dir)
    shutil.copy(os.path.join(FIXTURES, "vorlsort_bench.json"), in_dir)
    with open(os.path.join(in_dir, "broken.json"), "w") as f:
        f.write('{"context": {}, "benchmarks": [')
    with open(os.path.join(in_dir, "other.json"), "w") as f:
        f.write('{"not": "benchmark output"}')
    return in_dir


def repeated_whole_runs(folder, ratios):
    """Runs of the fixture's whole-process comparison, one file a ratio."""
    with open(os.path.join(FIXTURES, "vorl2horn_vs_wc.json")) as f:
        text = f.read()
    for k, ratio in enumerate(ratios):
        with open(os.path.join(folder, f"vorl2horn_vs_wc-run{k}.json"), "w") as f:
            f.write(text.replace('"vorl2horn/wc": 1.9', f'"vorl2horn/wc": {ratio}'))


class PlotsData(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plots = load_plots()
        cls.runs = cls.plots.load_runs(FIXTURES)
        cls.data = cls.plots.collect(cls.runs)

    def series(self, figure, panel, label):
        return self.data[figure][panel][label].points

    def test_every_series_finds_its_runs(self):
        # A renamed benchmark or program whose table row was not adjusted
        # leaves its series without data.
        for row in self.plots.SERIES:
            with self.subTest(figure=row.figure, panel=row.panel, series=row.series):
                self.assertIn(row.series, self.data.get(row.figure, {}).get(row.panel, {}))

    def test_values_are_read_from_counters_and_converted(self):
        # ns per call straight from the side-by-side counters; MB/s from a
        # contender's milliseconds and the model's size (104857649 bytes in
        # 400 ms of getc, 40 ms of fread; vorl2horn's 50 ms from the
        # whole-process file); sizes from the benchmark's argument.
        runtime = "runtime"
        self.assertEqual(self.series(runtime, "malloc + free, mixed sizes", "Vorlane"),
                         {None: 21.0})
        self.assertEqual(self.series(runtime, "malloc + free, mixed sizes", "plain"),
                         {None: 20.0})
        reader = "reader"
        getc = self.series(reader, self.plots.IN_PROCESS, "getc loop")[None]
        self.assertAlmostEqual(getc, 104857649 / 400e3, places=3)
        fread = self.series(reader, self.plots.IN_PROCESS, "fread floor (64 KB blocks)")[None]
        self.assertAlmostEqual(fread, 104857649 / 40e3, places=3)
        whole = self.series(reader, self.plots.WHOLE, "vorl2horn")[None]
        self.assertAlmostEqual(whole, 104857649 / 50e3, places=3)
        hits = self.series("hash", "hits, shuffled", "Vorlane")
        self.assertEqual(sorted(hits), [1000, 10000, 100000, 1000000])

    def test_paired_ratios_name_the_round_medians(self):
        ratio = self.plots.paired_ratio(self.runs, ("runtime", "suppressed message"))
        self.assertEqual(ratio, "plain / vorl_msg time: 2.45")
        ratio = self.plots.paired_ratio(self.runs, ("reader", self.plots.WHOLE))
        self.assertEqual(ratio, "vorl2horn / wc -l time: 1.9")

    def test_captions_name_the_runs_behind_each_figure(self):
        for figure, panels in self.data.items():
            with self.subTest(figure=figure):
                text = self.plots.caption(self.plots.figure_contexts(panels))
                for want in FIXTURE_CONTEXT:
                    self.assertIn(want, text)
        runs = [{"date": "2025-01-02T10:20:00+00:00"}, {"date": "2025-01-02T10:05:00+00:00"},
                {"date": "2025-01-02T10:12:30+00:00"}]
        self.assertIn("run 2025-01-02 10:05 to 2025-01-02 10:20.", self.plots.caption(runs))
        bare = self.plots.caption([{}])
        self.assertIn("unknown machine", bare)
        self.assertIn("unknown date", bare)

    def test_paired_ratio_of_repeated_runs_is_their_median(self):
        with tempfile.TemporaryDirectory() as tmp:
            repeated_whole_runs(tmp, ["2.05", "1.7", "1.8"])
            ratio = self.plots.paired_ratio(self.plots.load_runs(tmp),
                                            ("reader", self.plots.WHOLE))
            self.assertEqual(ratio, "vorl2horn / wc -l time: 1.8")

    def test_spread_over_repeated_runs(self):
        # Three runs of the whole-process comparison: the median, lowest and
        # highest ratio; run fields stay out, and so do non-numbers.
        with tempfile.TemporaryDirectory() as tmp:
            repeated_whole_runs(tmp, ["2.05", "1.7", "1.9"])
            runs = self.plots.load_runs(tmp)
            values = self.plots.spread(runs)
            self.assertEqual(values[("vorl2horn_vs_wc", "vorl2horn/wc")], [2.05, 1.7, 1.9])
            self.assertNotIn(("vorl2horn_vs_wc", "iterations"), values)
            self.assertNotIn(("vorl2horn_vs_wc", "run_type"), values)
            lines = self.plots.spread_lines(runs)
            self.assertIn("vorl2horn_vs_wc\tvorl2horn/wc\t1.9\t1.7\t2.05\t3", lines)
            result = subprocess.run([sys.executable, PLOTS, "--spread", "--in", tmp],
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.splitlines(), lines)

    def test_broken_and_foreign_files_are_notes(self):
        with tempfile.TemporaryDirectory() as tmp:
            in_dir = partial_input(tmp)
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                runs = self.plots.load_runs(in_dir)
                data = self.plots.collect(runs)
            self.assertEqual(list(data), ["sorts"])
            for want in ["broken.json", "other.json", "no data for hash / insert"]:
                self.assertIn(want, err.getvalue())


class PlotsFigures(unittest.TestCase):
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
                for want in FIXTURE_CONTEXT + [title]:
                    self.assertIn(want, joined)
                for row in self.plots.SERIES:
                    if row.figure == fig_id:
                        self.assertIn(row.panel, joined)
                        self.assertIn(row.series, texts)

    def test_bars_show_their_values_and_ratios(self):
        _, texts = svg_texts(os.path.join(self.out, "allocation-messages.svg"))
        for want in ["21", "20", "0.6", "1.4", "395"]:
            self.assertIn(want, texts)
        self.assertTrue(any("plain / vorl_msg time: 2.45" in t for t in texts), texts)
        _, texts = svg_texts(os.path.join(self.out, "reader.svg"))
        # 100, 125 and 200 ms on the other walk variants: 1049, 839, 524 MB/s.
        for want in ["262", "1311", "2621", "2097", "4194", "1049", "839", "524"]:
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

    def test_partial_input_writes_the_figures_it_can(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "img")
            result = run_plots(partial_input(tmp), out)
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


def main(argv):
    groups = {"data": PlotsData, "figures": PlotsFigures}
    if len(argv) != 1 or argv[0] not in groups:
        print("usage: plots_test.py data|figures", file=sys.stderr)
        return 2
    if argv[0] == "figures":
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            print(f"SKIP: matplotlib is missing for {sys.executable} "
                  "(Debian package python3-matplotlib; scripts/deps plots installs it)")
            return 0
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(groups[argv[0]])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
