// API trace on a stand-in instance: line format, the plain/compressed
// choice, file names that the shell must not interpret (checked with the
// real gzip and the real shell), warnings on the real standard output,
// closing by mode when the instance goes away, and traces whose reader
// dies: each of those runs in a child process, so that a SIGPIPE reaching
// the process shows as a signalled exit instead of ending the test run.
#include "core/trace/vorltrapi.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "host/vorlhost.h"
#include "tests/support/asan.hpp"
#include "tests/support/capture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/host_fixture.hpp"
#include "tests/support/leftovers.hpp"
#include "tests/support/misuse.hpp"
#include "tests/support/process.hpp"
#include "tests/support/sigpipe_host.hpp"
#include "tests/support/temp_dir.hpp"

#if VORLANE_TEST_ASAN
/* The sanitizer runtime's count of the bytes malloc handed out (g++ ships
 * no header that declares it). */
extern "C" size_t __sanitizer_get_current_allocated_bytes (void);
#endif

extern char **environ;

namespace fs = std::filesystem;

namespace {

using vorlane_test::Capture;
using vorlane_test::file_text;
using vorlane_test::TempDir;

/* Runs the enclosed code with `dir` as the working directory, so that a
 * relative name (one with a leading "-", say) reaches the shell as is. */
struct InDir
{
  fs::path saved = fs::current_path();
  explicit InDir (const fs::path &dir) { fs::current_path (dir); }
  ~InDir() { fs::current_path (saved); }
};

std::set<std::string>
entries (const fs::path &dir)
{
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator (dir))
    names.insert (e.path().filename().string());
  return names;
}

/* The real gzip decompressing `file`, which is opened here and handed over
 * as standard input, so no shell and no argument parsing sees the name.
 * Returns false when gzip does not exit with status 0. */
bool
gunzip (const fs::path &file, std::string &out)
{
  vorlane_test::ChildIo io;
  io.stdin_path                 = file.string();
  vorlane_test::ChildResult r = vorlane_test::run_program ({ "gzip", "-d", "-c" }, io);
  out                           = r.out;
  return r.exited_with (0);
}

bool
have_gzip()
{
  return vorlane_test::on_path ("gzip");
}

bool
is_gzip_data (const std::string &bytes)
{
  return bytes.size() >= 2 && (unsigned char)bytes[0] == 0x1f
         && (unsigned char)bytes[1] == 0x8b;
}

std::string
address_of (Vorl *vorl)
{
  char buf[64];
  std::snprintf (buf, sizeof buf, "%p", static_cast<void *> (vorl));
  return buf;
}

int
open_fd_count()
{
  int n = 0;
  for (const auto &e : fs::directory_iterator ("/proc/self/fd")) {
    (void)e;
    n++;
  }
  return n;
}

const std::string WARNING
    = "[vorlane] WARNING failed to write API trace file to '";

/* One traced call and the line it must give; "@" stands for the instance
 * address. */
struct LineCase
{
  std::function<void (Vorl *)> call;
  std::string line;
};

std::vector<LineCase>
line_cases()
{
  static int cell;
  char addr_of_cell[64];
  std::snprintf (addr_of_cell, sizeof addr_of_cell, "%p", (void *)&cell);
  return {
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_new", ""); }, "new" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_get_vorl", ""); }, "get_vorl" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_new", "%d", 3); }, "new 3" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_sat", ""); }, "sat @" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_newx", ""); }, "newx @" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_ne", ""); }, "ne @" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_get_vorl_", ""); },
      "get_vorl_ @" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_var", "%s %d", "x y", 8); },
      "var @ x y 8" },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_assume", "%p", (void *)&cell); },
      std::string ("assume @ ") + addr_of_cell },
    { [] (Vorl *v) { vorl_trapi (v, "vorlane_set_opt", "%s %%d", "k"); },
      "set_opt @ k %d" },
    /* The prefix is skipped by its length, not by comparing it. */
    { [] (Vorl *v) { vorl_trapi (v, "VORLANE_push", ""); }, "push @" },
    { [] (Vorl *v) { vorl_trapi (v, nullptr, "%d", 1); }, "return 1" },
    { [] (Vorl *v) { vorl_trapi (v, nullptr, ""); }, "return" },
    { [] (Vorl *v) { vorl_trapi (v, nullptr, "%s", ""); }, "return " },
    { [] (Vorl *v) { vorl_trapi (v, nullptr, "%s", "e1 e2"); },
      "return e1 e2" },
  };
}

std::string
expected_line (const std::string &pattern, Vorl *vorl)
{
  std::string s = pattern;
  size_t at     = s.find ('@');
  if (at != std::string::npos) s.replace (at, 1, address_of (vorl));
  return s + "\n";
}

class TraceTest : public vorlane_test::HostFixture
{
protected:
  /* Deletes the instance now, which closes the trace by its mode. */
  void
  finish()
  {
    EXPECT_EQ (vorl_host_delete (vorl), 0u);
    vorl = nullptr;
  }
  TempDir tmp{ "vorltrapi" };
};

TEST_F (TraceTest, PlainFileGetsEveryLineFlushedAtOnce)
{
  fs::path file = tmp.path / "trace.txt";
  vorl_open_apitrace (vorl, file.c_str());
  ASSERT_NE (vorl->apitrace, nullptr);
  EXPECT_EQ (vorl->apitrace_mode, 1);
  std::string expected;
  for (const LineCase &c : line_cases()) {
    c.call (vorl);
    expected += expected_line (c.line, vorl);
    EXPECT_EQ (file_text (file), expected) << "after the line " << c.line;
  }
  finish();
  EXPECT_EQ (file_text (file), expected);
}

/* A function name shorter than the "vorlane_" prefix leaves an empty rest;
 * nothing past its end is read.  Each name sits in a heap block of exactly
 * its size, so a sanitizer build sees a read past it. */
TEST_F (TraceTest, NamesShorterThanThePrefixLeaveAnEmptyRest)
{
  fs::path file = tmp.path / "short.txt";
  vorl_open_apitrace (vorl, file.c_str());
  ASSERT_NE (vorl->apitrace, nullptr);
  std::string expected;
  for (std::string name : { "vorlane", "vorl", "v", "" }) {
    SCOPED_TRACE (name);
    auto exact = std::make_unique<char[]> (name.size() + 1);
    std::memcpy (exact.get(), name.c_str(), name.size() + 1);
    vorl_trapi (vorl, exact.get(), "%d", 1);
    expected += expected_line (" @ 1", vorl);
    EXPECT_EQ (file_text (file), expected);
  }
}

TEST_F (TraceTest, PlainOpenTruncatesAnOldFile)
{
  fs::path file = tmp.path / "old.log";
  std::ofstream (file) << "old contents\n";
  vorl_open_apitrace (vorl, file.c_str());
  vorl_trapi (vorl, nullptr, "%d", 0);
  finish();
  EXPECT_EQ (file_text (file), "return 0\n");
}

/* Which names go through the compressor: at least 3 characters ending in
 * exactly ".gz". */
TEST_F (TraceTest, OnlyALowerCaseDotGzEndingIsCompressed)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  const struct
  {
    const char *name;
    bool compressed;
  } cases[] = {
    { "t.gz", true },   { ".gz", true },     { "..gz", true },
    { "a.b.gz", true }, { "t.GZ", false },   { "t.Gz", false },
    { "t.gZ", false },  { "t.gzip", false }, { "t.gz.", false },
    { "t.gz2", false }, { "tgz", false },    { "gz", false },
    { "t.g", false },   { "t.tgz", false },  { "t_gz", false },
  };
  InDir in (tmp.path);
  for (const auto &c : cases) {
    SCOPED_TRACE (c.name);
    Vorl *v = vorl_host_new();
    vorl_open_apitrace (v, c.name);
    ASSERT_NE (v->apitrace, nullptr);
    EXPECT_EQ (v->apitrace_mode, c.compressed ? 2 : 1);
    vorl_trapi (v, "vorlane_new", "");
    EXPECT_EQ (vorl_host_delete (v), 0u);
    std::string bytes = file_text (c.name);
    EXPECT_EQ (is_gzip_data (bytes), c.compressed);
    if (c.compressed) {
      std::string text;
      ASSERT_TRUE (gunzip (c.name, text));
      EXPECT_EQ (text, "new\n");
    } else {
      EXPECT_EQ (bytes, "new\n");
    }
    fs::remove (c.name);
  }
  EXPECT_EQ (entries (tmp.path), std::set<std::string>());
}

/* Names that a shell would split, expand, run or read as an option.  Each
 * is used relative to a fresh empty directory: the trace must give exactly
 * that one file, holding exactly the lines written, and nothing the name
 * says must happen (the commands in it would create the files m1...). */
TEST_F (TraceTest, HostileCompressedNamesGiveExactlyThatFile)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  const std::vector<std::string> names = {
    "with blank.gz",
    "  two  blanks  .gz",
    "tab\there.gz",
    "it's.gz",
    "''.gz",
    "'\\''.gz",
    "x' ; touch m1 ; '.gz",
    "dq\"uo\"te.gz",
    "$(touch m2).gz",
    "`touch m3`.gz",
    "x; touch m4; y.gz",
    "x && touch m5 || touch m6 &.gz",
    "x | tee m7.gz",
    "line\nbreak.gz",
    "\ntouch m8\n.gz",
    "-leading.gz",
    "--help.gz",
    "-c.gz",
    "$HOME${PATH}$1.gz",
    "*.gz",
    "?.gz",
    "~.gz",
    "~root.gz",
    "back\\slash\\\\.gz",
    "<in.gz",
    ">out.gz",
    "!bang.gz",
    "#hash.gz",
    "{a,b}.gz",
    "%s%n%d.gz",
    "\x01\x7f\xc3\xa9.gz",
    std::string (120, 'a') + std::string (40, '\'') + ".gz",
    /* Names of quotes alone need the most room per character, up to the
     * longest name a directory entry can have. */
    "'.gz",
    "''''.gz",
    std::string (252, '\'') + ".gz",
  };
  const std::string lines[]
      = { "first line", "it's \"$(quoted)\" `text`", "%s %n" };
  for (size_t i = 0; i < names.size(); i++) {
    const std::string &name = names[i];
    SCOPED_TRACE ("name: " + name);
    fs::path dir = tmp.path / ("case" + std::to_string (i));
    fs::create_directory (dir);
    InDir in (dir);
    Vorl *v         = vorl_host_new();
    uint64_t before = v->mm->allocated;
    ASSERT_EQ (v->mm->max_allocated, before); /* so the peak shows the buffer */
    vorl_open_apitrace (v, name.c_str());
    EXPECT_EQ (v->mm->allocated, before) << "command buffer not given back";
    /* The buffer held the whole command: "gzip -c > '", the name with each
     * quote written as four characters, the closing quote and the NUL. */
    uint64_t command = sizeof "gzip -c > '" - 1 + 2;
    for (char ch : name)
      command += ch == '\'' ? 4 : 1;
    EXPECT_GE (v->mm->max_allocated, before + command) << "buffer too small";
    ASSERT_NE (v->apitrace, nullptr);
    ASSERT_EQ (v->apitrace_mode, 2);
    std::string expected;
    for (const std::string &l : lines) {
      vorl_trapi (v, nullptr, "%s", l.c_str());
      expected += "return " + l + "\n";
    }
    vorl_trapi (v, "vorlane_delete", "");
    expected += "delete " + address_of (v) + "\n"; /* before v goes */
    EXPECT_EQ (vorl_host_delete (v), 0u);

    EXPECT_EQ (entries (dir), std::set<std::string> ({ name }));
    std::string text;
    EXPECT_TRUE (gunzip (dir / name, text));
    EXPECT_EQ (text, expected);
  }
  /* Nothing escaped into the parent either. */
  std::set<std::string> top = entries (tmp.path);
  for (const std::string &e : top)
    EXPECT_EQ (e.rfind ("case", 0), 0u) << e;
  EXPECT_EQ (top.size(), names.size());
}

TEST_F (TraceTest, AbsoluteCompressedNameWithBlanksAndQuotes)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  fs::path dir = tmp.path / "a dir; with 'quotes'";
  fs::create_directory (dir);
  fs::path file = dir / "t $(x).gz";
  vorl_open_apitrace (vorl, file.c_str());
  ASSERT_EQ (vorl->apitrace_mode, 2);
  vorl_trapi (vorl, "vorlane_get_vorl", "%d", 42);
  finish();
  std::string text;
  ASSERT_TRUE (gunzip (file, text));
  EXPECT_EQ (text, "get_vorl 42\n");
  EXPECT_EQ (entries (dir), std::set<std::string> ({ "t $(x).gz" }));
}

/* An unwritable name: the warning on the real standard output with no line
 * end, nothing on standard error, and the instance's fields untouched. */
TEST_F (TraceTest, UnwritablePathWarnsOnStandardOutput)
{
  fs::create_directory (tmp.path / "dir.gz");
  fs::create_directory (tmp.path / "dir.log");
  const std::string names[] = {
    (tmp.path / "missing" / "t.log").string(),
    (tmp.path / "missing" / "t.gz").string(),
    (tmp.path / "missing" / "it's $(x).gz").string(),
    (tmp.path / "dir.gz").string(),
    (tmp.path / "dir.log").string(),
    "",
  };
  FILE *sentinel = reinterpret_cast<FILE *> (&sentinel);
  for (const std::string &name : names) {
    SCOPED_TRACE (name);
    vorl->apitrace      = sentinel;
    vorl->apitrace_mode = 7;
    uint64_t before     = vorl->mm->allocated;
    std::string out, err;
    {
      Capture cap (Capture::STDOUT_AND_STDERR);
      vorl_open_apitrace (vorl, name.c_str());
      std::printf ("NEXT\n");
      cap.stop();
      out = cap.out();
      err = cap.err();
    }
    EXPECT_EQ (out, WARNING + name + "'NEXT\n");
    EXPECT_EQ (err, "");
    EXPECT_EQ (vorl->apitrace, sentinel);
    EXPECT_EQ (vorl->apitrace_mode, 7);
    EXPECT_EQ (vorl->mm->allocated, before);
    vorl->apitrace      = nullptr;
    vorl->apitrace_mode = 0;
  }
  EXPECT_FALSE (fs::exists (tmp.path / "missing"));
}

/* When the pipe itself cannot be made (no descriptors left), the command
 * buffer still goes back and the warning is printed. */
TEST_F (TraceTest, FailedPipeGivesTheBufferBackAndWarns)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  std::string name = (tmp.path / "t.gz").string();
  rlimit saved;
  ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &saved), 0);
  std::string out, err;
  uint64_t before = vorl->mm->allocated;
  {
    Capture cap (Capture::STDOUT_AND_STDERR);
    /* One free descriptor below the limit: the writability check can use
     * it, the pipe needs two and fails. */
    int lowest = dup (0);
    close (lowest);
    rlimit tight   = saved;
    tight.rlim_cur = (rlim_t)lowest + 1;
    setrlimit (RLIMIT_NOFILE, &tight);
    vorl_open_apitrace (vorl, name.c_str());
    setrlimit (RLIMIT_NOFILE, &saved);
    cap.stop();
    out = cap.out();
    err = cap.err();
  }
  EXPECT_EQ (out, WARNING + name + "'");
  EXPECT_EQ (vorl->apitrace, nullptr);
  EXPECT_EQ (vorl->apitrace_mode, 0);
  EXPECT_EQ (vorl->mm->allocated, before);
}

/* The stand-in's deletion closes the trace: fclose for mode 1, pclose for
 * mode 2, which waits for gzip, so the file is complete at once and no
 * child process or descriptor is left behind. */
TEST_F (TraceTest, DeletingTheInstanceClosesTheTraceByMode)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  finish();
  for (int mode : { 1, 2 }) {
    SCOPED_TRACE (mode);
    fs::path file = tmp.path / (mode == 1 ? "m.log" : "m.gz");
    int fds       = open_fd_count();
    Vorl *v       = vorl_host_new();
    vorl_open_apitrace (v, file.c_str());
    ASSERT_EQ (v->apitrace_mode, mode);
    for (int i = 0; i < 1000; i++)
      vorl_trapi (v, "vorlane_inc", "%d", i);
    std::string addr = address_of (v);
    EXPECT_EQ (vorl_host_delete (v), 0u);
    EXPECT_EQ (open_fd_count(), fds);
    errno = 0;
    EXPECT_EQ (waitpid (-1, nullptr, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);
    std::string text = file_text (file);
    if (mode == 2) {
      ASSERT_TRUE (gunzip (file, text));
    }
    std::string expected;
    for (int i = 0; i < 1000; i++)
      expected += "inc " + addr + " " + std::to_string (i) + "\n";
    EXPECT_EQ (text, expected);
  }
}

/* --- the names in warnings ---------------------------------------------- */

/* Each instance's warnings name its own file, whichever instance opened its
 * trace last.  Both files are links to /dev/full, so every traced line
 * fails when it is flushed. */
TEST_F (TraceTest, WarningsNameTheFileOfTheirOwnInstance)
{
  if (!fs::exists ("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::path first = tmp.path / "first.log", second = tmp.path / "second.log";
  fs::create_symlink ("/dev/full", first);
  fs::create_symlink ("/dev/full", second);
  for (bool fail_first : { true, false }) {
    SCOPED_TRACE (fail_first ? "the older trace fails" : "the newer fails");
    Vorl *older = vorl_host_new(), *newer = vorl_host_new();
    vorl_open_apitrace (older, first.c_str());
    vorl_open_apitrace (newer, second.c_str());
    ASSERT_NE (older->apitrace, nullptr);
    ASSERT_NE (newer->apitrace, nullptr);
    Vorl *failing    = fail_first ? older : newer;
    std::string name = (fail_first ? first : second).string();
    std::string out;
    {
      Capture cap (Capture::STDOUT_AND_STDERR);
      vorl_trapi (failing, "vorlane_sat", "");
      cap.stop();
      out = cap.out();
    }
    EXPECT_EQ (out, WARNING + name + "': " + std::strerror (ENOSPC)
                        + "; trace closed\n");
    EXPECT_EQ (failing->apitrace, nullptr);
    EXPECT_EQ (vorl_host_delete (older), 0u);
    EXPECT_EQ (vorl_host_delete (newer), 0u);
  }
}

/* Bytes the process holds from malloc, whatever the build. */
size_t
heap_in_use()
{
#if VORLANE_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

/* The module keeps a record per open trace; none may stay behind once a
 * trace is closed, or the process grows with every trace an instance ever
 * had.  Owners close traces here or close the stream themselves, and go on
 * with the same instance or with new ones.  Each case gives the bytes the
 * process grew by over its rounds, after a first run that lets the C
 * library make its own first-use allocations. */
TEST_F (TraceTest, ClosedTracesLeaveNoRecordBehind)
{
  const int rounds = 300;
  fs::path file    = tmp.path / "again.log";
  auto open_trace  = [&] (Vorl *v) {
    vorl_open_apitrace (v, file.c_str());
    ASSERT_NE (v->apitrace, nullptr);
    vorl_trapi (v, "vorlane_sat", "");
  };
  auto close_by_owner = [] (Vorl *v) {
    std::fclose (v->apitrace);
    v->apitrace      = nullptr;
    v->apitrace_mode = 0;
  };
  auto new_instances = [&] {
    std::vector<Vorl *> alive;
    for (int i = 0; i < rounds; i++)
      alive.push_back (vorl_host_new());
    return alive;
  };
  auto delete_all = [] (std::vector<Vorl *> &alive) {
    for (Vorl *v : alive)
      EXPECT_EQ (vorl_host_delete (v), 0u);
    std::vector<Vorl *>().swap (alive); /* its storage goes too */
  };
  struct Case
  {
    const char *name;
    std::function<ptrdiff_t()> growth;
  } cases[] = {
    { "the owner closes the stream itself and opens again",
      [&] {
        size_t before = heap_in_use();
        for (int i = 0; i < rounds; i++) {
          open_trace (vorl);
          close_by_owner (vorl);
        }
        return (ptrdiff_t)(heap_in_use() - before);
      } },
    { "live instances, each trace closed here",
      [&] {
        std::vector<Vorl *> alive = new_instances();
        std::vector<std::FILE *> holders;
        holders.reserve (rounds);
        size_t before = heap_in_use();
        for (Vorl *v : alive) {
          open_trace (v);
          EXPECT_EQ (vorl_close_apitrace (v), 0);
          /* Takes the closed stream's place, so that every trace has a
           * stream address of its own. */
          holders.push_back (std::fopen ("/dev/null", "r"));
        }
        for (std::FILE *f : holders)
          if (f) std::fclose (f);
        size_t after = heap_in_use();
        delete_all (alive);
        return (ptrdiff_t)(after - before);
      } },
    { "instances that close their own streams, then deleted",
      [&] {
        size_t before             = heap_in_use();
        std::vector<Vorl *> alive = new_instances();
        for (Vorl *v : alive) {
          open_trace (v);
          close_by_owner (v);
        }
        delete_all (alive);
        return (ptrdiff_t)(heap_in_use() - before);
      } },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.name);
    c.growth();
    /* A record and its name take well over 64 bytes: the rounds' records
     * would hold about 20 KiB or more. */
    EXPECT_LT (c.growth(), 4 * 1024);
  }
}

/* --- traces whose reader goes away -------------------------------------- */

using vorlane_test::HostSigpipe;

double
seconds_since (const timespec &t0)
{
  timespec t;
  clock_gettime (CLOCK_MONOTONIC, &t);
  return (double)(t.tv_sec - t0.tv_sec) + (double)(t.tv_nsec - t0.tv_nsec) * 1e-9;
}

/* Where the trace of a case runs into its failure. */
enum class Ends
{
  WRITING, /* a traced line fails: the trace closes itself */
  CLOSING, /* every line goes through; closing reports the failure */
  NEVER,   /* the real gzip: no failure at all */
};

/* One way the trace's reader or file fails. */
struct FailCase
{
  const char *what;
  const char *gzip;   /* stand-in gzip script; "" no gzip at all; null the real one */
  const char *file;   /* trace file name, relative to the case's directory */
  Ends ends;
  std::string reason; /* text after the file name in the warning */
};

const std::string BROKEN_PIPE = "': Broken pipe; trace closed\n";

std::vector<FailCase>
fail_cases()
{
  return {
    { "no gzip on PATH", "", "t.gz", Ends::WRITING, BROKEN_PIPE },
    { "gzip that exits at once", "#!/bin/sh\nexit 3\n", "t.gz", Ends::WRITING,
      BROKEN_PIPE },
    { "gzip that exits after reading some bytes",
      "#!/bin/sh\nhead -c 100 >/dev/null\nexit 4\n", "t.gz", Ends::WRITING,
      BROKEN_PIPE },
    { "gzip that reads everything and fails",
      "#!/bin/sh\ncat >/dev/null\nexit 5\n", "t.gz", Ends::CLOSING,
      "' exited with status 5\n" },
    { "a plain file on a full disk", nullptr, "/dev/full", Ends::WRITING,
      "': No space left on device; trace closed\n" },
    { "the real gzip", nullptr, "t.gz", Ends::NEVER, "" },
  };
}

/* The expected warning of a case, or "" for none. */
std::string
warning_of (const FailCase &c, const std::string &file)
{
  switch (c.ends) {
  case Ends::WRITING: return WARNING + file + c.reason;
  case Ends::CLOSING:
    return "[vorlane] WARNING gzip for API trace file '" + file + c.reason;
  case Ends::NEVER: return "";
  }
  return "";
}

/* The traced lines of a case, as the trace file must hold them. */
std::string
traced_lines (int n)
{
  std::string s;
  for (int i = 0; i < n; i++)
    s += "return " + std::to_string (i) + "\n";
  return s;
}

const int CLOSING_LINES = 2000; /* lines written when the trace lasts */

/* Traces until the trace gives up on its failed reader or file; later
 * calls must trace nothing and write nowhere.  Returns the lines traced. */
int
trace_until_it_fails (Vorl *v, std::string &problems)
{
  timespec t0;
  clock_gettime (CLOCK_MONOTONIC, &t0);
  int written = 0;
  /* The reader may still be starting: go on until the trace gives up. */
  while (v->apitrace && seconds_since (t0) < 20) {
    vorl_trapi (v, nullptr, "%d", written++);
    if (written % 64 == 0) usleep (1000);
  }
  if (v->apitrace) problems += "the trace never failed\n";
  if (v->apitrace_mode != 0) problems += "apitrace_mode was not cleared\n";
  for (int i = 0; i < 100; i++)
    vorl_trapi (v, "vorlane_sat", "%d", i);
  if (vorl_close_apitrace (v) != 0) problems += "closing nothing failed\n";
  return written;
}

/* Traces a fixed number of lines, which must all go through, then closes:
 * the close reports the failure of a case that ends there.  Returns the
 * lines traced. */
int
trace_then_close (Vorl *v, Ends ends, std::string &problems)
{
  int written = 0;
  while (written < CLOSING_LINES)
    vorl_trapi (v, nullptr, "%d", written++);
  if (!v->apitrace) problems += "the trace closed while writing\n";
  int want = ends == Ends::CLOSING ? -1 : 0;
  if (vorl_close_apitrace (v) != want)
    problems += "close did not give " + std::to_string (want) + "\n";
  if (v->apitrace || v->apitrace_mode != 0)
    problems += "close left the trace fields set\n";
  return written;
}

/* The body of one case, run in a child on the trace file `file`: traces
 * into it as the case says, and prints one "bad: ..." line for every broken
 * promise. */
void
run_fail_case (const FailCase &c, HostSigpipe host, const std::string &file)
{
  std::string problems;
  vorlane_test::SignalState before = vorlane_test::set_up_host_sigpipe (host);

  vorlane_test::Leftovers left; /* the child has no children yet */
  Vorl *v = vorl_host_new();
  vorl_open_apitrace (v, file.c_str());
  if (!v->apitrace) problems += "the trace did not open\n";
  int written = c.ends == Ends::WRITING ? trace_until_it_fails (v, problems)
                                        : trace_then_close (v, c.ends, problems);
  /* Closed, by the failure or by the close: its descriptor, pipe and gzip
   * are gone. */
  problems += left.problems();
  if (vorl_host_delete (v) != 0) problems += "blocks were not given back\n";

  problems += vorlane_test::host_sigpipe_problems (host, before);
  if (c.ends == Ends::NEVER) {
    std::string text;
    if (!gunzip (file, text) || text != traced_lines (written))
      problems += "the compressed trace does not read back\n";
  }
  std::printf ("%s", problems.empty() ? "" : ("bad: " + problems).c_str());
  std::printf ("written %d\n", written);
  std::fflush (stdout);
}

class DeadReaderTest : public ::testing::TestWithParam<HostSigpipe>
{
};

TEST_P (DeadReaderTest, TheHostLivesAndIsWarnedOnce)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  const HostSigpipe host = GetParam();
  for (const FailCase &c : fail_cases()) {
    SCOPED_TRACE (std::string (c.what) + ", host SIGPIPE " + vorlane_test::host_sigpipe_name (host));
    TempDir tmp{ "vorltrapi" };
    fs::path bin = tmp.path / "bin";
    fs::create_directory (bin);
    std::string path = std::getenv ("PATH") ? std::getenv ("PATH") : "/usr/bin:/bin";
    if (c.gzip && !*c.gzip) {
      path = bin.string(); /* nothing in it: the shell finds no gzip */
    } else if (c.gzip) {
      std::ofstream (bin / "gzip") << c.gzip;
      fs::permissions (bin / "gzip", fs::perms::owner_all);
      path = bin.string() + ":" + path;
    }
    std::string file = c.file[0] == '/' ? c.file : (tmp.path / c.file).string();
    vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
      setenv ("PATH", path.c_str(), 1);
      run_fail_case (c, host, file);
    });
    EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
    std::string warning = warning_of (c, file);
    std::string out     = r.out;
    size_t at           = warning.empty() ? std::string::npos : out.find (warning);
    if (!warning.empty()) {
      EXPECT_NE (at, std::string::npos) << out;
      if (at != std::string::npos) out.erase (at, warning.size());
    }
    EXPECT_EQ (out.find ("[vorlane]"), std::string::npos) << "a further warning: " << out;
    EXPECT_EQ (out.find ("bad: "), std::string::npos) << out;
    EXPECT_NE (out.find ("written "), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P (HostSetups, DeadReaderTest,
                          ::testing::ValuesIn (vorlane_test::ALL_HOST_SIGPIPES),
                          vorlane_test::host_sigpipe_param_name);

/* Misuse that debug builds stop at. */
using TraceMisuse = vorlane_test::SkipWithoutAsserts<vorlane_test::HostFixture>;

TEST_F (TraceMisuse, UnknownTraceModeStopsADebugBuild)
{
  vorlane_test::expect_stop ({ "mode 7", "open API trace with an unknown mode",
                               [&] {
                                 vorl->apitrace = std::fopen ("/dev/null", "w");
                                 vorl->apitrace_mode = 7;
                                 vorl_trapi (vorl, "vorlane_sat", "");
                               } });
}

} // namespace
