#!/usr/bin/python3
"""scripts/lib/ctest-summary on JUnit files made here: the counts line, the
failed tests, each skip's reason grouped (GoogleTest's and a script test's
form alike), the counts file CI quotes, and an unreadable file as an error.
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ.get("VORLANE_SOURCE_DIR") or os.path.dirname(os.path.dirname(HERE))
SUMMARY = os.path.join(ROOT, "scripts", "lib", "ctest-summary")

GTEST_SKIP_OUT = ("[ RUN      ] A.B\n/src/t.cpp:28: Skipped\nthe neon walk cannot run here\n"
                  "[  SKIPPED ] A.B (0 ms)\n")


def case(name, status, out="", tag=None):
    inner = f"<{tag} message='x'/>" if tag else ""
    return (f"<testcase name='{name}' classname='{name}' status='{status}'>{inner}"
            f"<system-out><![CDATA[{out}]]></system-out></testcase>")


def junit(*cases):
    return "<testsuite name='(empty)'>" + "".join(cases) + "</testsuite>"


class Summary(unittest.TestCase):
    def run_summary(self, xml, counts=True):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "results.xml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(xml)
            args = [sys.executable, SUMMARY, path]
            counts_path = os.path.join(scratch, "counts.txt")
            if counts:
                args.append(counts_path)
            done = subprocess.run(args, capture_output=True, text=True, check=False)
            kept = open(counts_path, encoding="utf-8").read() if counts else None
            return done, kept

    def test_counts_failures_and_grouped_reasons(self):
        xml = junit(case("P.one", "run"),
                    case("F.two", "fail", "boom", tag="failure"),
                    case("A.B", "notrun", GTEST_SKIP_OUT, tag="skipped"),
                    case("A.C/neon  # GetParam() = \"neon\"", "notrun",
                         GTEST_SKIP_OUT.replace("A.B", "A.C"), tag="skipped"),
                    case("scripts.x", "notrun", "SKIP: no python3 found\n", tag="skipped"),
                    case("silent", "notrun", "", tag="skipped"))
        done, kept = self.run_summary(xml)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.strip().splitlines()
        self.assertEqual(lines[0], "6 tests: 1 passed, 1 failed, 4 skipped")
        self.assertEqual(kept, lines[0] + "\n")
        self.assertIn("  failed: F.two", lines)
        # The largest group first; a parameter comment is dropped from names.
        self.assertEqual(lines[2], "  skipped 2: the neon walk cannot run here")
        self.assertEqual(lines[3], "    A.B, A.C/neon")
        self.assertIn("  skipped 1: no python3 found", lines)
        self.assertIn("  skipped 1: (no reason given)", lines)

    def test_all_passed_without_counts_file(self):
        done, _ = self.run_summary(junit(case("P.one", "run")), counts=False)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout.strip(), "1 test: 1 passed, 0 failed, 0 skipped")

    def test_unreadable_file_is_an_error(self):
        done, _ = self.run_summary("<testsuite", counts=False)
        self.assertEqual(done.returncode, 2)
        self.assertIn("cannot read", done.stderr)


if __name__ == "__main__":
    unittest.main()
