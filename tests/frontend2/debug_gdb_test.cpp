// The interactive assertion handler, run in forked children whose standard
// input is a pipe holding the answers and whose standard error is collected
// byte for byte.  Debugger runs use a stand-in `gdb` script first on PATH;
// the real gdb attaches once where the machine permits tracing.  Every child
// is killed after a deadline, so a looping handler fails instead of hanging.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend2/debug.h"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

char const PROMPT[] = "(C)ontinue, (A)bort, (S)top, Invoke (G)DB\n";
// What a child writes after each call that returned, and its final status.
char const RETURNED[]             = "returned\n";
constexpr int ALL_RETURNED_STATUS = 42;

using child_run = vorlane_test::ChildResult;

// Runs `calls` calls of invoke_gdb in a child reading `input`; the child
// ends with status 42 when every call returned.  `path_front` goes first
// on the child's PATH.
child_run
run_handler (std::string const &input,
             int calls,
             std::string const &path_front = "",
             bool merge_stdout             = false,
             int deadline_seconds          = 20)
{
  vorlane_test::ChildIo io;
  io.stdin_text       = input;
  io.stdout_into_err  = merge_stdout;
  io.deadline_seconds = deadline_seconds;
  if (!path_front.empty())
    io.env.emplace_back ("PATH", path_front + ":" + std::getenv ("PATH"));
  return vorlane_test::run_child (
      [&] {
        std::clearerr (stdin);
        std::cin.clear();
        for (int i = 0; i < calls; ++i) {
          invoke_gdb();
          std::cerr << RETURNED;
        }
        std::cerr.flush();
        vorlane_test::end_child (ALL_RETURNED_STATUS);
      },
      io);
}

enum class ending
{
  ALL_RETURNED, // every call came back
  EXIT_1,       // the normal exit with status 1
  SIGABRT_STOP  // the abnormal stop
};

void
expect_ending (child_run const &r, ending e)
{
  ASSERT_FALSE (r.timed_out) << "the handler did not end: " << r.err;
  switch (e) {
  case ending::ALL_RETURNED:
    EXPECT_TRUE (r.exited_with (ALL_RETURNED_STATUS)) << r.describe();
    break;
  case ending::EXIT_1:
    EXPECT_TRUE (r.exited_with (1)) << r.describe();
    break;
  case ending::SIGABRT_STOP:
    EXPECT_TRUE (r.killed_by (SIGABRT)) << r.describe();
    break;
  }
}

TEST (InvokeGdb, AnswersFromStandardInput)
{
  std::string const P       = PROMPT;
  std::string const invalid = "INVALID COMMAND\n";
  struct
  {
    char const *name;
    std::string input;
    int calls;
    std::string err;
    ending end;
  } const cases[] = {
    { "C", "C\n", 1, P + RETURNED, ending::ALL_RETURNED },
    { "c", "c\n", 1, P + RETURNED, ending::ALL_RETURNED },
    { "blanks before c", " \t\n\n  c", 1, P + RETURNED, ending::ALL_RETURNED },
    { "A", "A\n", 1, P, ending::EXIT_1 },
    { "a", "a\n", 1, P, ending::EXIT_1 },
    { "S", "S\n", 1, P, ending::SIGABRT_STOP },
    { "s", "s\n", 1, P, ending::SIGABRT_STOP },
    { "invalid then c", "x\nc\n", 1, P + invalid + P + RETURNED,
      ending::ALL_RETURNED },
    { "digits and punctuation", "1 ? c", 1,
      P + invalid + P + invalid + P + RETURNED, ending::ALL_RETURNED },
    // "ca": the first call continues at once, the second reads the 'a'.
    { "two letters, two calls", "ca\n", 2, P + RETURNED + P, ending::EXIT_1 },
    { "cc on one line", "cc\n", 2, P + RETURNED + P + RETURNED,
      ending::ALL_RETURNED },
    // No answer can be read: ended as for Abort, the prompt shown once.
    { "end of input", "", 1, P, ending::EXIT_1 },
    { "only blanks", "  \n ", 1, P, ending::EXIT_1 },
    { "invalid then end", "q", 1, P + invalid + P, ending::EXIT_1 },
  };
  for (auto const &c : cases) {
    SCOPED_TRACE (c.name);
    child_run r = run_handler (c.input, c.calls);
    expect_ending (r, c.end);
    EXPECT_EQ (r.err, c.err);
  }
}

// A scratch directory with an executable stand-in `gdb` that records its
// arguments and ends with `status`.
class StandInGdb : public ::testing::Test
{
protected:
  void
  make_gdb (int status)
  {
    dir = tmp.path.string();
    std::ofstream s (dir + "/gdb");
    s << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << dir << "/args'\nexit "
      << status << "\n";
    s.close();
    ASSERT_EQ (chmod ((dir + "/gdb").c_str(), 0700), 0);
  }
  std::string
  args()
  {
    return vorlane_test::file_text (dir + "/args");
  }
  vorlane_test::TempDir tmp{ "vorlane-gdb" };
  std::string dir; // the stand-in's directory, put first on PATH
};

TEST_F (StandInGdb, DebuggerThatEndsWellContinues)
{
  make_gdb (0);
  for (char const *answer : { "G\n", "g\n" }) {
    child_run r = run_handler (answer, 1, dir);
    expect_ending (r, ending::ALL_RETURNED);
    EXPECT_EQ (r.err, std::string (PROMPT)
                          + "invoking GDB...\ncontinuing the execution...\n"
                          + RETURNED);
    std::string pid = std::to_string (r.pid);
    EXPECT_EQ (args(), "-nw /proc/" + pid + "/exe " + pid + "\n");
  }
}

TEST_F (StandInGdb, DebuggerThatFailsStops)
{
  make_gdb (3);
  child_run r = run_handler ("g\nc\n", 1, dir);
  expect_ending (r, ending::SIGABRT_STOP);
  EXPECT_EQ (r.err,
             std::string (PROMPT) + "invoking GDB...\nerror starting GDB...\n");
  EXPECT_FALSE (args().empty());
}

// The real debugger attaches, finds its own input at its end, detaches and
// quits; the handler then continues.
TEST (InvokeGdbReal, AttachesAndContinues)
{
  if (!vorlane_test::on_path ("gdb")) GTEST_SKIP() << "gdb is not installed";
  unsetenv ("DEBUGINFOD_URLS"); // no network lookups from the debugger
  child_run r = run_handler ("g\n", 1, "", true, 60);
  ASSERT_FALSE (r.timed_out) << r.err;
  if (r.err.find ("ptrace:") != std::string::npos
      || r.err.find ("Operation not permitted") != std::string::npos
      || r.err.find ("Could not attach") != std::string::npos)
    GTEST_SKIP() << "process tracing is not permitted here";
  EXPECT_EQ (r.err.rfind (PROMPT, 0), 0u) << r.err;
  EXPECT_NE (r.err.find ("process " + std::to_string (r.pid)),
             std::string::npos)
      << "the debugger did not attach to the asking process:\n"
      << r.err;
  EXPECT_NE (r.err.find ("invoking GDB...\n"), std::string::npos);
  EXPECT_NE (r.err.find ("continuing the execution...\n"), std::string::npos)
      << r.err;
  expect_ending (r, ending::ALL_RETURNED);
}

} // namespace
