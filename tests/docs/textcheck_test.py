#!/usr/bin/python3
"""textcheck.py on scratch documents: each check passes on documents that
agree and fails, naming what differs, on documents with one fault each.

    textcheck_test.py CHANGELOG.md VERSION

The changelog check is also run on the project's own CHANGELOG.md with a
scratch Debian changelog whose top entry is the project's version, which is
what the tree holds once it is packaged.  The manual page cases need groff;
without it they are skipped, and the run ends with a line "SKIP: <reason>".
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTCHECK = os.path.join(HERE, "textcheck.py")
CHANGELOG, VERSION = (sys.argv[1:3] + [None, None])[:2]


def debian_entry(version, trailer=" -- Vorlane Developers <dev@vorlane.invalid>"
                                  "  Mon, 04 Jan 2027 12:00:00 +0000"):
    return ("vorlane (%s) unstable; urgency=medium\n\n"
            "  * A release.\n\n%s\n\n"
            "vorlane (0.0.1) unstable; urgency=low\n\n  * The first.\n\n"
            " -- Vorlane Developers <dev@vorlane.invalid>  Sun, 03 Jan 2027 12:00:00 +0000\n"
            % (version, trailer))


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="textcheck.")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, text, mode=0o644):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def textcheck(self, *args):
        return subprocess.run([sys.executable, TEXTCHECK] + list(args),
                              capture_output=True, text=True)

    def assert_passes(self, done):
        self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout)
        self.assertNotIn("SKIP", done.stdout)

    def assert_fails(self, done, *words):
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        for word in words:
            self.assertIn(word, done.stderr)


class Changelogs(Scratch):
    MARKDOWN = "# Changelog\n\n## [Unreleased]\n\n## [2.1.0] - 2027-01-04\n\n## [2.0.0] - 2026-12-01\n"

    def check(self, markdown, debian, version="2.1.0"):
        md = self.write("CHANGELOG.md", markdown)
        deb = self.write("debian/changelog", debian) if debian is not None else \
            os.path.join(self.dir, "debian", "changelog")
        return self.textcheck("changelogs", "--changelog", md, "--debian", deb, "--version", version)

    def test_agreeing_changelogs_pass(self):
        self.assert_passes(self.check(self.MARKDOWN, debian_entry("2.1.0")))

    def test_each_disagreement_fails(self):
        cases = [
            ("the Debian entry is older", self.MARKDOWN, debian_entry("2.0.0"), "2.1.0", ["2.0.0"]),
            ("a Debian revision on a native package", self.MARKDOWN, debian_entry("2.1.0-1"),
             "2.1.0", ["2.1.0-1"]),
            ("the project is newer", self.MARKDOWN, debian_entry("2.1.0"), "2.2.0",
             ["CHANGELOG.md", "2.2.0"]),
            ("a bad release heading", "## [2.1.0] 2027-01-04\n", debian_entry("2.1.0"), "2.1.0",
             ["heading"]),
            ("no release at all", "# Changelog\n", debian_entry("2.1.0"), "2.1.0", ["no release"]),
            ("no trailer", self.MARKDOWN, "vorlane (2.1.0) unstable; urgency=medium\n\n  * A.\n",
             "2.1.0", ["trailer"]),
            ("a trailer with one blank", self.MARKDOWN,
             debian_entry("2.1.0", " -- A <a@b.invalid> Mon, 04 Jan 2027 12:00:00 +0000"), "2.1.0",
             ["neither"]),
            ("a date that is no date", self.MARKDOWN,
             debian_entry("2.1.0", " -- A <a@b.invalid>  2027-01-04"), "2.1.0", ["RFC 5322"]),
            ("no urgency", self.MARKDOWN, debian_entry("2.1.0").replace("urgency", "speed", 1),
             "2.1.0", ["urgency"]),
            ("no change", self.MARKDOWN, debian_entry("2.1.0").replace("  * A release.\n", "", 1),
             "2.1.0", ["no change"]),
        ]
        for what, markdown, debian, version, words in cases:
            with self.subTest(what):
                self.assert_fails(self.check(markdown, debian, version), *words)

    def test_missing_debian_changelog_skips_after_the_markdown_check(self):
        done = self.check(self.MARKDOWN, None)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith("SKIP: "), done.stdout)
        self.assert_fails(self.check(self.MARKDOWN, None, "3.0.0"), "3.0.0")

    @unittest.skipUnless(CHANGELOG and VERSION, "no project changelog and version given")
    def test_project_changelog_with_a_debian_entry_of_its_version(self):
        deb = self.write("debian/changelog", debian_entry(VERSION))
        self.assert_passes(self.textcheck("changelogs", "--changelog", CHANGELOG,
                                          "--debian", deb, "--version", VERSION))


class ApiQuotes(Scratch):
    FIRST = "int\nmain (void)\n{\n  return 0;\n}\n"
    SECOND = "static int\ntwice (int x)\n{\n  return 2 * x;\n}\n"

    def check(self, page):
        self.write("examples/first.c", self.FIRST)
        self.write("examples/second.c", self.SECOND)
        return self.textcheck("api-quotes", "--page", self.write("api.md", page),
                              "--examples", os.path.join(self.dir, "examples"))

    def test_quotes_of_whole_lines_pass(self):
        self.assert_passes(self.check("# Page\n\n```c\n{\n  return 0;\n```\n\ntext\n\n"
                                      "```c\n  return 2 * x;\n}\n```\n"))

    def test_each_fault_fails(self):
        cases = [
            ("a changed line", "```c\n  return 1;\n```\n", "block 1"),
            ("part of a line", "```c\nreturn 0;\n```\n", "block 1"),
            ("lines of two programs", "```c\n}\nstatic int\n```\n", "block 1"),
            ("the second block", "```c\n{\n```\n```c\nvoid\n```\n", "block 2"),
            ("an open block", "```c\n{\n", "not closed"),
            ("no block", "# Page\n\n    int x;\n", "no ```c block"),
        ]
        for what, page, word in cases:
            with self.subTest(what):
                self.assert_fails(self.check(page), word)


@unittest.skipUnless(shutil.which("groff"), "groff is not installed to render a page")
class Manpage(Scratch):
    # A stand-in for vorl2horn: the usage line for -h, a message that
    # repeats any other argument, a message for an input holding "x",
    # silence otherwise.
    PROGRAM = textwrap.dedent(r"""
        #!/bin/sh
        if [ "$1" = -h ]; then echo 'usage: tool [-h]'; exit 0; fi
        if [ $# -gt 0 ]; then printf "*** vorl2horn: bad '%s'\n" "$1" >&2; exit 1; fi
        case $(cat) in
          *x*) echo '*** vorl2horn: bad x' >&2; exit 1 ;;
        esac
        """).lstrip()
    PAGE = textwrap.dedent(r"""
        .TH VORL2HORN 1 2027-01-04 "Vorlane 2.1.0" "User Commands"
        .SH NAME
        tool \- a tool
        .SH OPTIONS
        Prints \(lqusage: tool [\-h]\(rq.
        .SH EXAMPLES
        .EX
        $ printf 'a\en' | vorl2horn
        $ printf 'x\en' | vorl2horn
        *** vorl2horn: bad x
        $ vorl2horn 'one'
        *** vorl2horn: bad 'one'
        $ vorl2horn 'two
        > lines'
        *** vorl2horn: bad 'two
        lines'
        .EE
        """).lstrip()

    def check(self, page, version="2.1.0", program=PROGRAM):
        tool = self.write("tool", program, 0o755)
        return self.textcheck("manpage", "--page", self.write("tool.1", page),
                              "--version", version, "--", tool)

    def test_a_page_that_matches_its_program_passes(self):
        done = self.check(self.PAGE)
        self.assert_passes(done)
        self.assertIn("4 examples", done.stdout)

    def test_each_fault_fails(self):
        page, program = self.PAGE, self.PROGRAM
        cases = [
            ("another release", page, "2.2.0", program, "2.2.0"),
            ("a formatter warning", page.replace(".SH NAME", ".SH NAME\n.XYZ"), "2.1.0",
             program, "groff"),
            ("an unquoted usage line", page.replace(r"[\-h]", r"[\-v]"), "2.1.0", program,
             "usage line"),
            ("a message the program does not print", page.replace("bad x", "bad y"), "2.1.0",
             program, "1 of 4 examples"),
            ("a message the page does not show", page.replace(r"'a\en'", r"'ax\en'"), "2.1.0",
             program, "1 of 4 examples"),
            ("a message on standard output", page, "2.1.0",
             program.replace("bad x' >&2", "bad x'"), "1 of 4"),
            ("output on standard output beside silence", page, "2.1.0",
             program + "echo noise\n", "1 of 4"),
            ("a message of two lines", page, "2.1.0", program.replace("bad x'", "bad x\nmore'"),
             "1 of 4"),
            ("an argument that loses its line feed", page, "2.1.0",
             program.replace('"$1" >&2', '"$(echo $1)" >&2'), "1 of 4"),
            ("a message line too few", page.replace("two\nlines'\n", "two\n"), "2.1.0", program,
             "1 of 4"),
            ("an argument that is not closed", page.replace("> lines'", "> lines"), "2.1.0",
             program, "not closed"),
            ("no example", page.replace("$ ", "% "), "2.1.0", program, "no example"),
        ]
        for what, page_text, version, program_text, word in cases:
            with self.subTest(what):
                self.assertNotEqual((page_text, version, program_text),
                                    (page, "2.1.0", program), "the case changes nothing")
                self.assert_fails(self.check(page_text, version, program_text), word)

    def test_the_printf_argument_is_never_shell_text(self):
        marker = os.path.join(self.dir, "ran")
        page = self.PAGE.replace(r"'a\en'", "'$(touch %s)`touch %s`'" % (marker, marker))
        done = self.check(page)
        self.assertIn("4 examples", done.stdout + done.stderr)
        self.assertFalse(os.path.exists(marker))


if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    reasons = sorted({why for _, why in result.skipped})
    if reasons:
        print("SKIP: " + "; ".join(reasons))
