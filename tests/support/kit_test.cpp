// The shared test kit itself: a fault here would make every test that
// leans on it pass or fail for the wrong reason.  Children and programs
// (the real shell, cat, head) get their input and give back each stream
// apart, whatever their size; a child that hangs is killed at its deadline;
// a child ends as it would have, whether or not the build counts coverage;
// the temporary folder goes with all it holds; the misuse runner fails a
// misuse that does not stop or stops with another message; the capture
// tells flushed from unflushed output; a stream over given bytes gives
// back exactly those bytes, whatever buffer its caller chose.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/capture.hpp"
#include "tests/support/child.hpp"
#include "tests/support/counts.hpp"
#include "tests/support/files.hpp"
#include "tests/support/misuse.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using vorlane_test::ChildIo;
using vorlane_test::ChildResult;

// Bytes of every value, long enough to fill any pipe many times over.
std::string
big_text()
{
  std::string s;
  for (int i = 0; s.size() < (3u << 20); i++)
    s += static_cast<char> (i * 7 + i / 251);
  return s;
}

ChildResult
shell (const std::string &script, const ChildIo &io = {})
{
  return vorlane_test::run_program ({ "sh", "-c", script }, io);
}

TEST (KitProgram, StreamsAndStatusComeBackApart)
{
  struct Case
  {
    const char *script;
    std::string out, err;
    int code;
  };
  const Case cases[] = {
    { "printf out; printf err >&2; exit 3", "out", "err", 3 },
    { "printf 'a\\0b'", std::string ("a\0b", 3), "", 0 },
    { "exec >&-; printf x >&2", "", "x", 0 },
    { "", "", "", 0 },
  };
  for (const Case &c : cases) {
    SCOPED_TRACE (c.script);
    ChildResult r = shell (c.script);
    EXPECT_EQ (r.out, c.out);
    EXPECT_EQ (r.err, c.err);
    EXPECT_TRUE (r.exited_with (c.code)) << r.describe();
    EXPECT_EQ (r.exit_code(), c.code);
    EXPECT_FALSE (r.timed_out);
  }
}

// The parent feeds standard input while it drains both outputs: a child
// that writes as much as it reads, to both streams, never stalls it.
TEST (KitProgram, LargeInputAndOutputAtOnce)
{
  const std::string text = big_text();
  ChildIo io;
  io.stdin_text = text;
  ChildResult r = shell ("tee /dev/stderr", io);
  EXPECT_TRUE (r.exited_with (0)) << r.describe();
  EXPECT_EQ (r.out.size(), text.size());
  EXPECT_TRUE (r.out == text && r.err == text);
}

// A child that stops reading early ends the feeding, not the parent.
TEST (KitProgram, ChildThatStopsReadingEarly)
{
  ChildIo io;
  io.stdin_text = big_text();
  ChildResult r = vorlane_test::run_program ({ "head", "-c", "10" }, io);
  EXPECT_TRUE (r.exited_with (0)) << r.describe();
  EXPECT_EQ (r.out, io.stdin_text->substr (0, 10));
}

TEST (KitProgram, InputFromAFileAndOutputToOne)
{
  vorlane_test::TempDir dir;
  fs::path in = dir / "in", out = dir / "out";
  std::ofstream (in) << "from the file\n";
  std::ofstream (out) << "";
  ChildIo io;
  io.stdin_path  = in.string();
  io.stdout_path = out.c_str();
  ChildResult r  = vorlane_test::run_program ({ "cat" }, io);
  EXPECT_TRUE (r.exited_with (0)) << r.describe();
  EXPECT_EQ (r.out, "");
  std::ifstream back (out);
  std::string line;
  std::getline (back, line);
  EXPECT_EQ (line, "from the file");
}

TEST (KitProgram, SetUpOfTheChild)
{
  ChildIo closed;
  closed.stdout_closed = true;
  EXPECT_EQ (shell ("printf x 2>/dev/null || printf no >&2", closed).err, "no");

  ChildIo merged;
  merged.stdout_into_err = true;
  ChildResult m          = shell ("printf 1; printf 2 >&2; printf 3", merged);
  EXPECT_EQ (m.err, "123");
  EXPECT_EQ (m.out, "");

  ChildIo env;
  env.env = { { "KIT_VALUE", "a b" } };
  EXPECT_EQ (shell ("printf %s \"$KIT_VALUE\"", env).out, "a b");
  EXPECT_EQ (std::getenv ("KIT_VALUE"), nullptr) << "set in the parent too";
  env.prepare = [] { setenv ("KIT_VALUE", "prepared", 1); }; // runs last
  EXPECT_EQ (shell ("printf %s \"$KIT_VALUE\"", env).out, "prepared");

  ChildIo missing;
  missing.stdin_path   = "/nonexistent/input";
  ChildResult unopened = shell ("cat", missing);
  EXPECT_EQ (unopened.exit_code(), 125);
  EXPECT_NE (unopened.err.find ("opening standard input"), std::string::npos);
  EXPECT_EQ (vorlane_test::run_program ({ "/nonexistent/program" }).exit_code(),
             127);
}

TEST (KitProgram, ChildThatHangsIsKilledAtTheDeadline)
{
  ChildIo io;
  io.deadline_seconds = 1;
  ChildResult r       = shell ("printf started; exec sleep 60", io);
  EXPECT_TRUE (r.timed_out);
  EXPECT_TRUE (r.killed_by (SIGKILL)) << r.describe();
  EXPECT_EQ (r.out, "started");
  EXPECT_NE (r.describe().find ("deadline"), std::string::npos);
}

// A child that closed its streams is still waited for only until the
// deadline.
TEST (KitProgram, SilentChildThatHangsIsKilledToo)
{
  ChildIo io;
  io.deadline_seconds = 1;
  ChildResult r       = shell ("exec >&- 2>&-; exec sleep 60", io);
  EXPECT_TRUE (r.timed_out);
  EXPECT_TRUE (r.killed_by (SIGKILL)) << r.describe();
}

TEST (KitChild, ReturnedCodeAndWhatReachedTheStreams)
{
  ChildResult r = vorlane_test::run_child ([] {
    std::printf ("flushed");
    std::fflush (stdout);
    std::printf (" left in the buffer");
    std::fprintf (stderr, "to stderr");
  });
  EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
  EXPECT_EQ (r.out, "flushed");
  EXPECT_EQ (r.err, "to stderr");

  ChildResult ended = vorlane_test::run_child ([] {
    std::printf ("exit flushes");
    std::exit (4);
  });
  EXPECT_TRUE (ended.exited_with (4)) << ended.describe();
  EXPECT_EQ (ended.out, "exit flushes");

  ChildIo io;
  io.stdin_text       = "answer\n";
  ChildResult reading = vorlane_test::run_child (
      [] {
        char line[16] = "";
        if (std::fgets (line, sizeof line, stdin)) std::printf ("%s", line);
        std::fflush (stdout);
      },
      io);
  EXPECT_EQ (reading.out, "answer\n");
}

// The child inherits the parent's SIGPIPE action as it was, not the one
// the parent takes while it feeds the child.
TEST (KitChild, InheritsTheSigpipeActionOfTheTest)
{
  ChildResult r = vorlane_test::run_child ([] {
    struct sigaction sa;
    sigaction (SIGPIPE, nullptr, &sa);
    std::printf ("%s", sa.sa_handler == SIG_DFL ? "default" : "changed");
    std::fflush (stdout);
  });
  EXPECT_EQ (r.out, "default");
  struct sigaction now;
  sigaction (SIGPIPE, nullptr, &now);
  EXPECT_EQ (now.sa_handler, SIG_DFL) << "the parent's action was not restored";
}

// A coverage build writes a child's counts as it ends (tests/support/
// counts.hpp): that must not change how it ends or add a byte to its
// output, even with its heap used up, when writing them needs memory.
TEST (KitChild, EndsAsItWouldHaveWhetherItCountsCoverageOrNot)
{
  const char *no_limit = vorlane_test::no_address_space_limit();
  const struct
  {
    const char *name;
    bool exhausted; // the heap is used up first
    std::function<void()> end;
    int code; // the exit status, or -1 for death by SIGABRT
  } cases[] = {
    { "end_child", false, [] { vorlane_test::end_child (5); }, 5 },
    { "abort", false, [] { std::abort(); }, -1 },
    { "end_child, heap used up", true, [] { vorlane_test::end_child (6); }, 6 },
    { "abort, heap used up", true, [] { std::abort(); }, -1 },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.name);
    if (c.exhausted && no_limit) continue;
    ChildResult r = vorlane_test::run_child ([&] {
      std::fputs ("ran", stderr);
      if (c.exhausted) vorlane_test::exhaust_heap();
      c.end();
    });
    if (c.code < 0)
      EXPECT_TRUE (r.killed_by (SIGABRT)) << r.describe();
    else
      EXPECT_TRUE (r.exited_with (c.code)) << r.describe();
    EXPECT_EQ (vorlane_test::program_stderr (r.err), "ran");
    EXPECT_EQ (r.out, "");
  }
  if (no_limit) GTEST_SKIP() << "the cases with a used-up heap: " << no_limit;
}

// A child that drops to an unprivileged user cannot write the build's
// counts, which are root's; it must still end without a word about them.
TEST (KitChild, ChildOfAnotherUserEndsSilently)
{
  if (geteuid() != 0) GTEST_SKIP() << "only root can drop to another user";
  ChildIo io;
  io.uid        = 65534;
  ChildResult r = vorlane_test::run_child ([] {}, io);
  if (r.exited_with (126))
    GTEST_SKIP() << "cannot drop to an unprivileged user: " << r.describe();
  EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
  EXPECT_EQ (r.err, "");
}

TEST (KitTempDir, GoesWithEverythingInIt)
{
  fs::path kept;
  {
    vorlane_test::TempDir dir ("kit-test");
    kept = dir.path;
    EXPECT_TRUE (fs::is_directory (kept));
    EXPECT_EQ (kept.parent_path(), fs::temp_directory_path());
    EXPECT_EQ (kept.filename().string().rfind ("kit-test.", 0), 0u);
    fs::create_directories (dir / "a" / "b");
    std::ofstream (dir / "a" / "b" / "f") << "x";
    fs::create_symlink ("/", dir / "root");
    // Folders the owner may neither list nor enter.
    ASSERT_EQ (chmod ((dir / "a" / "b").c_str(), 0), 0);
    ASSERT_EQ (chmod ((dir / "a").c_str(), 0), 0);
  }
  EXPECT_FALSE (fs::exists (kept));
  vorlane_test::TempDir one, two;
  EXPECT_NE (one.path, two.path);
}

TEST (KitMisuse, RunnerFailsAMisuseThatDoesNotStopAsNamed)
{
  using vorlane_test::MisuseCase;
  auto stop = [] {
    std::fprintf (stderr, "the named message\n");
    std::abort();
  };
  const MisuseCase stops[] = { { "stops", "the named message", stop } };
  vorlane_test::expect_stops (stops);
  EXPECT_NONFATAL_FAILURE (
      vorlane_test::expect_stop ({ "returns", "the named message", [] {} }),
      "returns");
  EXPECT_NONFATAL_FAILURE (
      vorlane_test::expect_stop ({ "another message", "not this one", stop }),
      "another message");
  EXPECT_EQ (GTEST_FLAG_GET (death_test_style), "threadsafe");
}

TEST (KitCapture, TellsFlushedFromUnflushedOutput)
{
  EXPECT_EQ (vorlane_test::capture_stdout ([] {
               std::printf ("buffered");
               ssize_t n = write (STDOUT_FILENO, "direct", 6);
               (void)n;
             }),
             "direct");
  vorlane_test::Capture both (vorlane_test::Capture::STDOUT_AND_STDERR);
  std::printf ("out");
  std::fprintf (stderr, "err");
  EXPECT_EQ (both.out(), "out");
  EXPECT_EQ (both.err(), "err");
}

// Every byte back, in order, from the start, through a buffer the caller
// set (none, one byte, a large one) or the stream's own; a file stream
// also takes writes after the bytes.
TEST (KitFiles, StreamsOverBytesGiveBackExactlyThoseBytes)
{
  const std::string texts[] = { "", "a", std::string ("\0\xff\n\0", 4),
                                big_text() };
  std::vector<char> big (1 << 16);
  struct Buffer
  {
    int mode;
    size_t size;
  };
  const Buffer buffers[] = { { -1, 0 }, { _IONBF, 0 }, { _IOFBF, 1 },
                             { _IOFBF, big.size() } };
  auto rest = [] (FILE *f) {
    std::string got;
    for (int c; (c = std::getc (f)) != EOF;)
      got += static_cast<char> (c);
    return got;
  };
  for (const std::string &text : texts)
    for (const Buffer &b : buffers) {
      FILE *f = vorlane_test::file_holding (text);
      ASSERT_NE (f, nullptr);
      if (b.mode != -1) {
        ASSERT_EQ (std::setvbuf (f, b.mode == _IONBF ? nullptr : big.data(),
                                 b.mode, b.size),
                   0);
      }
      EXPECT_EQ (rest (f), text) << text.size() << " bytes, mode " << b.mode;
      EXPECT_GE (std::fputs ("more", f), 0);
      std::rewind (f);
      EXPECT_EQ (rest (f), text + "more") << text.size() << " bytes";
      std::fclose (f);
    }
  for (std::string text : texts) {
    FILE *m = vorlane_test::memory_stream (text);
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (rest (m), text) << text.size() << " bytes in memory";
    std::fclose (m);
  }
}

} // namespace
