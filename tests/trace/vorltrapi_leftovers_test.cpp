// What the API trace leaves behind when it ends, on purpose or by a
// failure: every descriptor, pipe and gzip child is given back, with the
// exact warning for each way it can fail, and a clean close prints nothing.
// Each case runs in a child process of its own (which then has no other
// children), with a stand-in gzip first on PATH where the case needs one:
// the trace starts gzip through the shell by its name.
#include "core/trace/vorltrapi.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/vorlhost.h"
#include "tests/support/capture.hpp"
#include "tests/support/child.hpp"
#include "tests/support/files.hpp"
#include "tests/support/leftovers.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using vorlane_test::ChildResult;
using vorlane_test::Leftovers;
using vorlane_test::TempDir;

const std::string WRITE_WARNING
    = "[vorlane] WARNING failed to write API trace file to '";

bool
have_gzip()
{
  return vorlane_test::on_path ("gzip");
}

// The real gzip decompressing `file` handed over as standard input.
bool
gunzip (const fs::path &file, std::string &out)
{
  vorlane_test::ChildIo io;
  io.stdin_path = file.string();
  ChildResult r = vorlane_test::run_program ({ "gzip", "-d", "-c" }, io);
  out           = r.out;
  return r.exited_with (0);
}

// A directory with a stand-in gzip script in bin/ ("" for a bin/ that
// holds no gzip at all) and the PATH that puts it first (or alone).
struct FakeGzip
{
  TempDir tmp{ "vorltrapi" };
  fs::path bin = tmp.path / "bin";
  std::string path;

  explicit FakeGzip (const char *script)
  {
    fs::create_directory (bin);
    const char *old = std::getenv ("PATH");
    path            = bin.string();
    if (script && *script) {
      std::ofstream (bin / "gzip") << script;
      fs::permissions (bin / "gzip", fs::perms::owner_all);
    }
    if (!script || *script) path += std::string (":") + (old ? old : "/bin");
  }
};

// Runs `body` in a child with `path` as PATH, the trace's instance made and
// deleted around it; the child prints what the trace printed, then one
// "left: ..." line per leftover.  Returns the child's output.
std::string
in_child (const std::string &path, const std::function<void (Vorl *)> &body)
{
  ChildResult r = vorlane_test::run_child ([&] {
    setenv ("PATH", path.c_str(), 1);
    Vorl *v = vorl_host_new();
    Leftovers before;
    body (v);
    std::string left = before.problems();
    if (v->apitrace || v->apitrace_mode != 0)
      left += "trace fields still set\n";
    if (vorl_host_delete (v) != 0) left += "blocks not given back\n";
    /* Straight to the descriptor: a warning that the trace left in stdio's
     * buffer would come out after this, at the flush below. */
    if (!left.empty()) dprintf (STDOUT_FILENO, "left: %s", left.c_str());
    std::fflush (stdout);
  });
  EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
  return r.out; /* standard error holds what the shell or gzip said */
}

// Traces lines until the trace gives up (a reader that has gone may take a
// moment to show), at most for ten seconds.
void
trace_until_closed (Vorl *v)
{
  for (int i = 0; v->apitrace && i < 200000; i++) {
    vorl_trapi (v, nullptr, "%d", i);
    if (i % 64 == 63) usleep (50);
  }
}

/* --- a traced line that fails ------------------------------------------- */

// A line that cannot be written closes the trace: its file descriptor, and
// for a compressed trace the pipe and the gzip child, are given back, and
// the warning is the one line the header gives.
TEST (TraceLeftovers, AFailedLineClosesTheTraceAndLeavesNothing)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  if (!fs::exists ("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const struct
  {
    const char *what;
    const char *gzip; // stand-in script; "" none on PATH; null the real one
    const char *file; // relative to the case's directory, or absolute
    const char *reason;
  } cases[] = {
    { "a plain file on a full disk", nullptr, "/dev/full",
      "No space left on device" },
    { "a compressed trace on a full disk", nullptr, "full.gz", "Broken pipe" },
    { "no gzip at all", "", "t.gz", "Broken pipe" },
    { "a gzip that ends at once", "#!/bin/sh\nexit 0\n", "t.gz",
      "Broken pipe" },
    { "a gzip that ends after some bytes",
      "#!/bin/sh\nhead -c 300 >/dev/null\n", "t.gz", "Broken pipe" },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.what);
    FakeGzip g (c.gzip);
    std::string file
        = c.file[0] == '/' ? c.file : (g.tmp.path / c.file).string();
    if (std::string (c.file) == "full.gz")
      fs::create_symlink ("/dev/full", file); /* gzip's output fails */
    std::string out = in_child (g.path, [&] (Vorl *v) {
      vorl_open_apitrace (v, file.c_str());
      if (!v->apitrace) std::printf ("did not open\n");
      trace_until_closed (v);
      vorl_trapi (v, "vorlane_sat", ""); /* closed: traces nothing */
      if (vorl_close_apitrace (v) != 0) std::printf ("close failed\n");
    });
    EXPECT_EQ (out,
               WRITE_WARNING + file + "': " + c.reason + "; trace closed\n");
  }
}

/* --- closing ------------------------------------------------------------ */

// A trace that worked closes silently with result 0 and leaves nothing,
// plain or compressed; the file holds every line.
TEST (TraceLeftovers, ACleanCloseIsSilentAndLeavesNothing)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  for (const char *name : { "t.log", "t.gz" }) {
    SCOPED_TRACE (name);
    FakeGzip g (nullptr);
    fs::path file   = g.tmp.path / name;
    std::string out = in_child (g.path, [&] (Vorl *v) {
      vorl_open_apitrace (v, file.c_str());
      for (int i = 0; i < 500; i++)
        vorl_trapi (v, nullptr, "%d", i);
      int result = vorl_close_apitrace (v);
      dprintf (STDOUT_FILENO, "result %d\n", result); /* nothing may precede */
    });
    EXPECT_EQ (out, "result 0\n");
    std::string text = vorlane_test::file_text (file);
    if (name[2] == 'g') {
      ASSERT_TRUE (gunzip (file, text));
    }
    std::string want;
    for (int i = 0; i < 500; i++)
      want += "return " + std::to_string (i) + "\n";
    EXPECT_EQ (text, want);
  }
}

// Kills the process that popen started for the trace (the shell, or gzip
// when the shell replaced itself with it).
void
kill_the_compressor()
{
  for (int pid : vorlane_test::child_pids())
    kill (pid, SIGKILL);
}

// Each way closing can fail: the exact warning, result -1, the fields
// cleared and nothing left behind.
TEST (TraceLeftovers, EveryCloseFailureWarnsOnceAndLeavesNothing)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  if (!fs::exists ("/dev/full")) GTEST_SKIP() << "no /dev/full";
  if (!vorlane_test::children_listed())
    GTEST_SKIP() << "the kernel does not list child processes";
  const struct
  {
    const char *what;
    const char *gzip; // stand-in script, or null for the real gzip
    const char *file;
    std::function<void (Vorl *)> before_close;
    std::string warning; // "@" stands for the file name
  } cases[] = {
    { "gzip exits with status 5", "#!/bin/sh\ncat >/dev/null\nexit 5\n", "t.gz",
      [] (Vorl *) {},
      "[vorlane] WARNING gzip for API trace file '@' exited with status 5\n" },
    { "gzip exits with status 1", "#!/bin/sh\ncat >/dev/null\nexit 1\n", "t.gz",
      [] (Vorl *) {},
      "[vorlane] WARNING gzip for API trace file '@' exited with status 1\n" },
    { "gzip killed", nullptr, "t.gz", [] (Vorl *) { kill_the_compressor(); },
      "[vorlane] WARNING gzip for API trace file '@' was ended by signal 9\n" },
    { "gzip reaped by a host that ignores SIGCHLD", nullptr, "t.gz",
      [] (Vorl *) { std::signal (SIGCHLD, SIG_IGN); },
      "[vorlane] WARNING failed to close API trace file '@': "
          + std::string (std::strerror (ECHILD)) + "\n" },
    { "buffered text that a full disk refuses", nullptr, "/dev/full",
      [] (Vorl *v) { std::fputs ("owner's text\n", v->apitrace); },
      WRITE_WARNING + "@': " + std::strerror (ENOSPC) + "; trace closed\n" },
    { "a plain file whose descriptor went", nullptr, "t.log",
      [] (Vorl *v) { close (fileno (v->apitrace)); },
      WRITE_WARNING + "@': " + std::strerror (EBADF) + "; trace closed\n" },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.what);
    FakeGzip g (c.gzip);
    std::string file
        = c.file[0] == '/' ? c.file : (g.tmp.path / c.file).string();
    std::string out  = in_child (g.path, [&] (Vorl *v) {
      vorl_open_apitrace (v, file.c_str());
      if (!v->apitrace) std::printf ("did not open\n");
      c.before_close (v);
      int result = vorl_close_apitrace (v);
      dprintf (STDOUT_FILENO, "result %d\n",
                result); /* after a flushed warning */
    });
    std::string want = c.warning;
    want.replace (want.find ('@'), 1, file);
    EXPECT_EQ (out, want + "result -1\n");
  }
}

/* --- a standard descriptor closed ------------------------------------- */

// With descriptor 0, 1 or 2 closed, the trace must not take that slot: the
// process's own standard stream would then write into the trace, and so
// would the trace's own warnings for another instance.  The trace file
// holds exactly the traced lines, and the slot is free again afterwards.
TEST (TraceLeftovers, AClosedStandardDescriptorKeepsOtherTextOutOfTheTrace)
{
  if (!have_gzip()) GTEST_SKIP() << "gzip is not installed";
  for (int fd : { 0, 1, 2 })
    for (const char *name : { "t.log", "t.gz" }) {
      SCOPED_TRACE ("descriptor " + std::to_string (fd) + " closed, " + name);
      FakeGzip g (nullptr);
      fs::path file    = g.tmp.path / name;
      std::string nope = (g.tmp.path / "missing" / "x.log").string();
      ChildResult r    = vorlane_test::run_child ([&] {
        setenv ("PATH", g.path.c_str(), 1);
        close (fd);
        Leftovers before;
        Vorl *v = vorl_host_new(), *other = vorl_host_new();
        vorl_open_apitrace (v, file.c_str());
        vorl_trapi (v, nullptr, "%d", 1);
        vorl_open_apitrace (other, nope.c_str()); /* warns on stdout */
        std::printf ("host output\n");
        std::fflush (stdout);
        std::fprintf (stderr, "host error\n");
        vorl_trapi (v, nullptr, "%d", 2);
        int result       = vorl_close_apitrace (v);
        std::string left = before.problems();
        vorl_host_delete (v);
        vorl_host_delete (other);
        dprintf (fd == 1 ? 2 : 1, "result %d\n%s", result, left.c_str());
      });
      EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
      std::string report = fd == 1 ? r.err : r.out;
      EXPECT_NE (report.find ("result 0\n"), std::string::npos) << report;
      EXPECT_EQ (report.find ("descriptor"), std::string::npos) << report;
      EXPECT_EQ (report.find ("child"), std::string::npos) << report;
      std::string text = vorlane_test::file_text (file);
      if (name[2] == 'g') {
        ASSERT_TRUE (gunzip (file, text));
      }
      EXPECT_EQ (text, "return 1\nreturn 2\n");
    }
}

/* --- no memory for the file name ---------------------------------------- */

// The trace keeps a record and a copy of its file name for its warnings;
// without memory for either the trace still works, and a warning names the
// file as "?".  The heap is used up except for blocks the size of a stream
// record (so that the file still opens) and, in the second case, one the
// size of the trace's record (so that only the copy of the name fails);
// nothing at exit may need memory afterwards.
TEST (TraceLeftovers, WithoutMemoryForTheNameTheWarningShowsAQuestionMark)
{
  if (const char *why = vorlane_test::no_address_space_limit())
    GTEST_SKIP() << why;
  if (!fs::exists ("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (bool room_for_record : { false, true }) {
    SCOPED_TRACE (room_for_record ? "only the copy fails" : "the record fails");
    ChildResult r = vorlane_test::run_child ([&] {
      Vorl *v = vorl_host_new();
      void *room[5];
      for (int i = 0; i < 4; i++)
        room[i] = std::malloc (472); /* glibc's record for an open stream */
      room[4] = room_for_record ? std::malloc (32) : nullptr; /* the trace's */
      vorlane_test::exhaust_heap();
      for (void *p : room) {
        asm volatile("" : : "r"(p) : "memory"); /* the blocks are real */
        std::free (p);
      }
      vorl_open_apitrace (v, "/dev/full");
      if (!v->apitrace) {
        dprintf (STDOUT_FILENO, "did not open\n");
        return;
      }
      /* A record that could not be completed is given back: its block
       * is the only one of its size. */
      void *again = room_for_record ? std::malloc (32) : &again;
      asm volatile("" : "+r"(again) : : "memory"); /* asked for real */
      if (!again) dprintf (STDOUT_FILENO, "the record was kept\n");
      vorl_trapi (v, nullptr, "%d", 1);
      dprintf (STDOUT_FILENO, "fields %s %d\n", v->apitrace ? "set" : "null",
               (int)v->apitrace_mode);
    });
    EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
    EXPECT_EQ (r.out, WRITE_WARNING + "?': " + std::strerror (ENOSPC)
                          + "; trace closed\n" + "fields null 0\n");
  }
}

} // namespace
