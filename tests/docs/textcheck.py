#!/usr/bin/python3
"""The documents checked against the code and the release they describe.

    textcheck.py manpage --page P --version V -- [EMULATOR...] PROGRAM
    textcheck.py api-quotes --page P --examples DIR
    textcheck.py changelogs --changelog MD --debian FILE --version V

manpage: every formatter found (groff, mandoc) renders the page without a
warning; the page's .TH line names "Vorlane V"; the rendered page quotes the
program's usage line; every example of the rendered page, run with the
command after "--" in place of vorl2horn, prints exactly the message the
page shows after it on standard error and ends with status 1, or prints
nothing and ends with status 0 when the page shows no message there.  The
examples are the "$ printf '...' | vorl2horn" lines, run through the shell,
with the message line after them, and the "$ vorl2horn '...'" examples of
one argument over one or more lines (each line after the first shown after
the shell's "> "), with every line after them up to a blank line.

api-quotes: every ```c block of the page is a run of whole lines of one C
program in the examples folder, which the build makes and runs as tests.

changelogs: the newest release of the Markdown changelog (its first
"## [X.Y.Z] - YYYY-MM-DD" heading; an "Unreleased" one is passed over), the
top entry of the Debian changelog (in Debian's format, of a native package)
and the project version are one version.

Exit status 0 when every check holds, 1 otherwise, with the reasons on
standard error.  A check that cannot run prints "SKIP: <reason>" and exits 0,
after the parts that could run have passed.
"""

import argparse
import email.utils
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys


class Failure(Exception):
    """A check that does not hold; the text says what differs."""


class Skip(Exception):
    """A check that cannot run here; the text is the reason."""


# The manual page.

PIPE_EXAMPLE = re.compile(r"^ *\$ (printf '[^']*') \| vorl2horn$")
MESSAGE = "*** vorl2horn: "
ARGUMENT_EXAMPLE = re.compile(r"^( *)\$ vorl2horn '([^']*'?)$")


def run(argv):
    """Status and output of a command that reads nothing of ours."""
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)


def render_clean(argv):
    """Renders with a formatter; anything on standard error is a warning."""
    done = run(argv)
    if done.returncode != 0 or done.stderr:
        raise Failure("%s (status %d):\n%s" % (shlex.join(argv), done.returncode, done.stderr))


def page_examples(text, command):
    """(what the page shows, how to run it, expected message) for every
    example of the page: the "$ printf '...' | vorl2horn" lines, whose
    message is the line after them when it is one, and the examples with
    one argument in single quotes, over one line or several (a shell shows
    "> " before each line after the first), whose message is every line
    after them up to a blank line or the next command."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        m = PIPE_EXAMPLE.match(line)
        if m:
            after = lines[i].strip() if i < len(lines) else ""
            yield (m.group(1) + " | vorl2horn", pipe_command(m.group(1), command),
                   after + "\n" if after.startswith(MESSAGE) else "")
            continue
        m = ARGUMENT_EXAMPLE.match(line)
        if not m:
            continue
        indent, parts = m.group(1), [m.group(2)]
        while not parts[-1].endswith("'") and i < len(lines) \
                and lines[i].startswith(indent + "> "):
            parts.append(lines[i][len(indent) + 2:])
            i += 1
        if not parts[-1].endswith("'") or "'" in parts[-1][:-1]:
            raise Failure("the argument of %r is not closed" % line.strip())
        expected = ""
        while i < len(lines) and lines[i].strip() and not lines[i].startswith(indent + "$ "):
            expected += lines[i].removeprefix(indent) + "\n"
            i += 1
        argument = "\n".join(parts)[:-1]
        yield "vorl2horn %s" % shlex.quote(argument), command + [argument], expected


def pipe_command(producer, command):
    """The example's printf piped into the command, through the shell: the
    page's printf argument is one word of the script's arguments, never
    part of its text."""
    words = shlex.split(producer)
    assert len(words) == 2 and words[0] == "printf", producer
    script = 'format=$1; shift; printf "$format" | "$@"'
    return ["sh", "-c", script, "sh", words[1]] + command


def check_examples(text, command):
    """Each example prints exactly its message on standard error and ends
    with status 1, or prints nothing and ends with status 0 when the page
    shows no message; standard output stays empty."""
    examples = list(page_examples(text, command))
    if not examples:
        raise Failure("no example found in the rendered page")
    wrong = []
    for shown, argv, expected in examples:
        done = run(argv)
        want_status = 1 if expected else 0
        if done.returncode != want_status or done.stdout or done.stderr != expected:
            wrong.append("%s\n  page:    status %d, %r\n  program: status %d, %r"
                         " (standard output %r)"
                         % (shown, want_status, expected, done.returncode, done.stderr,
                            done.stdout))
    if wrong:
        raise Failure("%d of %d examples of the page differ from vorl2horn:\n%s"
                      % (len(wrong), len(examples), "\n".join(wrong)))
    return len(examples)


def check_manpage(args):
    command = args.command
    if not command:
        raise Failure("no program given after '--'")
    groff, mandoc = shutil.which("groff"), shutil.which("mandoc")
    if not groff and not mandoc:
        raise Skip("neither groff nor mandoc is installed to render the page")
    if groff:
        render_clean([groff, "-man", "-ww", "-z", args.page])
    if mandoc:
        render_clean([mandoc, "-T", "lint", "-W", "warning", args.page])

    with open(args.page, encoding="utf-8") as f:
        source = f.read()
    title = re.compile(r'^\.TH VORL2HORN 1 .* "Vorlane %s"' % re.escape(args.version), re.M)
    if not title.search(source):
        raise Failure("the page's .TH line does not name Vorlane %s" % args.version)
    if not groff:
        raise Skip("groff is needed to run the page's examples (rendered cleanly by mandoc)")

    rendered = run([groff, "-man", "-Tascii", "-P-c", "-P-b", "-P-u", args.page])
    if rendered.returncode != 0:
        raise Failure("groff could not render %s as text" % args.page)
    text = rendered.stdout
    usage = run(command + ["-h"]).stdout.rstrip()
    if not usage or '"%s"' % usage not in text:
        raise Failure("the page does not quote the usage line %r" % usage)
    return "%d examples of the page match vorl2horn" % check_examples(text, command)


# The API page.

def code_blocks(page):
    """The text of every ```c block, each line with its line feed."""
    blocks, block = [], None
    for line in page.split("\n"):
        if block is None and line == "```c":
            block = []
        elif block is not None and line == "```":
            blocks.append("".join(block))
            block = None
        elif block is not None:
            block.append(line + "\n")
    if block is not None:
        raise Failure("a ```c block is not closed")
    if not blocks:
        raise Failure("the page holds no ```c block")
    return blocks


def quotes(block, program):
    """Whether the block is a run of whole lines of the program."""
    return ("\n" + block) in ("\n" + program + ("" if program.endswith("\n") else "\n"))


def check_api_quotes(args):
    with open(args.page, encoding="utf-8") as f:
        blocks = code_blocks(f.read())
    programs = []
    for path in sorted(glob.glob(os.path.join(args.examples, "*.c"))):
        with open(path, encoding="utf-8") as f:
            programs.append(f.read())
    if not programs:
        raise Failure("no C program in %s" % args.examples)
    missing = [(n, b) for n, b in enumerate(blocks, 1)
               if not any(quotes(b, p) for p in programs)]
    if missing:
        raise Failure("\n".join("block %d is in no example program:\n%s" % m for m in missing))
    return "%d blocks of the page found in the examples" % len(blocks)


# The changelogs.

RELEASE = re.compile(r"^## \[(\d+\.\d+\.\d+)\] - \d{4}-\d{2}-\d{2}$")
DEBIAN_HEADER = re.compile(r"^([a-z0-9][a-z0-9+.-]+) \(([^ ()]+)\) ([^;]+); *(\S.*)$")
DEBIAN_TRAILER = re.compile(r"^ -- (\S.* <[^ <>]+>)  (\S.*)$")


def newest_release(markdown):
    """The version of the first release heading; an "Unreleased" heading
    is passed over, any other heading must have the release form."""
    for line in markdown.split("\n"):
        if not line.startswith("## "):
            continue
        if line.lower().startswith("## [unreleased]"):
            continue
        m = RELEASE.match(line)
        if not m:
            raise Failure("the newest release heading %r is not '## [X.Y.Z] - YYYY-MM-DD'" % line)
        return m.group(1)
    raise Failure("no release heading")


def debian_top_version(text):
    """The version of the top entry, which must be complete: a header line,
    change lines indented by two blanks, and a trailer with the maintainer
    and a date in the form of RFC 5322."""
    lines = text.split("\n")
    m = DEBIAN_HEADER.match(lines[0])
    if not m:
        raise Failure("the top line %r is not 'package (version) distribution; urgency=...'"
                      % lines[0])
    if not re.search(r"(^|, *)urgency=\w+", m.group(4)):
        raise Failure("the top line gives no urgency")
    changes = 0
    for line in lines[1:]:
        t = DEBIAN_TRAILER.match(line)
        if t:
            if email.utils.parsedate_tz(t.group(2)) is None:
                raise Failure("the top entry's date %r is not in the form of RFC 5322" % t.group(2))
            if not changes:
                raise Failure("the top entry lists no change")
            return m.group(2)
        if line.startswith("  ") and line.strip():
            changes += 1
        elif line.strip():
            raise Failure("the top entry's line %r is neither a change nor its trailer" % line)
    raise Failure("the top entry has no ' -- maintainer <address>  date' trailer")


def check_changelogs(args):
    with open(args.changelog, encoding="utf-8") as f:
        markdown = newest_release(f.read())
    if markdown != args.version:
        raise Failure("the newest release of %s is %s, the project's version is %s"
                      % (args.changelog, markdown, args.version))
    if not os.path.exists(args.debian):
        raise Skip("%s does not exist; %s names %s, as the project does"
                   % (args.debian, args.changelog, markdown))
    with open(args.debian, encoding="utf-8") as f:
        debian = debian_top_version(f.read())
    if debian != args.version:
        raise Failure("the top entry of %s is %s, the project's version is %s"
                      " (a native package's version is the project's)"
                      % (args.debian, debian, args.version))
    return "%s, %s and the project name %s" % (args.changelog, args.debian, args.version)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    checks = parser.add_subparsers(dest="check", required=True)
    manpage = checks.add_parser("manpage")
    manpage.add_argument("--page", required=True)
    manpage.add_argument("--version", required=True)
    manpage.add_argument("command", nargs=argparse.REMAINDER)
    manpage.set_defaults(run=check_manpage)
    api = checks.add_parser("api-quotes")
    api.add_argument("--page", required=True)
    api.add_argument("--examples", required=True)
    api.set_defaults(run=check_api_quotes)
    logs = checks.add_parser("changelogs")
    logs.add_argument("--changelog", required=True)
    logs.add_argument("--debian", required=True)
    logs.add_argument("--version", required=True)
    logs.set_defaults(run=check_changelogs)
    args = parser.parse_args(argv)
    if getattr(args, "command", None) and args.command[0] == "--":
        args.command = args.command[1:]
    try:
        print(args.run(args))
    except Skip as why:
        print("SKIP: %s" % why)
    except Failure as what:
        print("%s: %s" % (args.check, what), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
