// vorl2horn run for real as a child process: the command-line walk, the
// exact message on the right stream, the exit status, and its inputs (named
// files, standard input from a file, a pipe or a directory, a directory or an
// unreadable file named on the command line, a named pipe); an unwritable
// standard output, and memory that runs out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/asan.hpp"
#include "tests/support/child.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using vorlane_test::file_text;

const char USAGE[] = "usage: vorl2horn [-h] [<vorl>]\n";

using Outcome = vorlane_test::ChildResult;

void
spit (const fs::path &p, const std::string &bytes)
{
  std::ofstream (p, std::ios::binary) << bytes;
}

// How the child's standard input is set up.
struct Stdin
{
  enum Kind
  {
    PATH, /* opened read-only from `text` (a file or a directory) */
    PIPE  /* a pipe that the test fills with `text` */
  } kind;
  std::string text;
};

// Writes `bytes` into the named pipe once a reader opened it; gives up, so
// that the test fails instead of hanging, when none does within the time,
// and at once when the program ended without opening it.
void
feed_fifo (const fs::path &fifo,
           const std::string &bytes,
           const std::atomic<bool> &program_ended)
{
  int fd = -1;
  for (int i = 0; i < 3000 && fd < 0 && !program_ended; i++) {
    fd = open (fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0 && errno != ENXIO) break;
    if (fd < 0) usleep (10000);
  }
  if (fd < 0) {
    ADD_FAILURE() << (program_ended ? "the program ended without opening "
                                    : "nobody opened ")
                  << fifo << " for reading";
    return;
  }
  fcntl (fd, F_SETFL, 0);
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = write (fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break; /* the reader closed its end: fine */
    at += static_cast<size_t> (n);
  }
  close (fd);
}

class Vorl2horn : public testing::Test
{
protected:
  fs::path
  file (const std::string &name, const std::string &bytes)
  {
    fs::path p = dir_ / name;
    spit (p, bytes);
    return p;
  }

  // Runs the program with `args`.
  Outcome
  run (const std::vector<std::string> &args,
       const Stdin &in = { Stdin::PATH, "/dev/null" })
  {
    vorlane_test::ChildIo io;
    if (in.kind == Stdin::PIPE)
      io.stdin_text = in.text;
    else
      io.stdin_path = in.text;
    return vorlane_test::run_program (
        vorlane_test::program_command (VORL2HORN_PATH, args), io);
  }

  // A path to `library` that the loader can preload: it splits
  // LD_PRELOAD at blanks and colons (and the emulator's QEMU_SET_ENV at
  // commas), so a build whose path has one preloads a link in the test's
  // folder instead.  Empty when that folder's path has one too.
  std::string
  preloadable (const std::string &library)
  {
    static const char splitters[] = " :,";
    if (library.find_first_of (splitters) == std::string::npos) return library;
    fs::path link = dir_ / fs::path (library).filename();
    std::error_code ec;
    if (!fs::is_symlink (link)) fs::create_symlink (library, link, ec);
    if (ec || link.string().find_first_of (splitters) != std::string::npos)
      return "";
    return link.string();
  }

  // Runs the program on a named pipe that the test writes `bytes` into.
  Outcome
  run_on_fifo (const std::string &bytes)
  {
    fs::path fifo = dir_ / "model.fifo";
    if (mkfifo (fifo.c_str(), 0600) != 0) return {};
    std::atomic<bool> ended{ false };
    std::thread writer (feed_fifo, fifo, bytes, std::cref (ended));
    Outcome o = run ({ fifo.string() });
    ended = true;
    writer.join();
    return o;
  }

  // Runs `-h` with standard output on `path`, or closed when it is null;
  // what it writes there is not collected.
  Outcome
  run_usage_to (const char *path)
  {
    vorlane_test::ChildIo io;
    io.stdout_path   = path;
    io.stdout_closed = !path;
    return vorlane_test::run_program (
        vorlane_test::program_command (VORL2HORN_PATH, { "-h" }), io);
  }

  // Runs the program with `args` in a child that `prepare` sets up last,
  // right before the program replaces it; the rest of the set-up is `io`.
  static Outcome
  run_prepared (const std::vector<std::string> &args,
                const std::function<void()> &prepare,
                const vorlane_test::ChildIo &io = {})
  {
    vorlane_test::ChildIo prepared = io;
    prepared.prepare               = prepare;
    return vorlane_test::run_program (
        vorlane_test::program_command (VORL2HORN_PATH, args), prepared);
  }

  vorlane_test::TempDir dir_{ "vorl2horn_test" };
};

struct Expect
{
  std::vector<std::string> args;
  int status;
  std::string out, err;
};

void
expect_outcome (const Outcome &got, const Expect &want)
{
  std::string what;
  for (const std::string &a : want.args)
    what += " '" + a + "'";
  EXPECT_EQ (got.exit_code(), want.status) << "args:" << what << "; " << got.describe();
  EXPECT_EQ (got.out, want.out) << "args:" << what;
  EXPECT_EQ (got.err, want.err) << "args:" << what;
}

TEST_F (Vorl2horn, CommandLineWalk)
{
  std::string a    = file ("a.vorl", "1 var \n").string();
  std::string b    = file ("b.vorl", "x\n").string();
  std::string none = (dir_ / "missing.vorl").string();
  auto invalid     = [] (const std::string &opt) {
    return "*** vorl2horn: invalid command line option '" + opt
           + "' (try '-h')\n";
  };
  const std::string multiple
      = "*** vorl2horn: multiple VORL files (try '-h')\n";
  const std::vector<Expect> cases = {
    { {}, 0, "", "" }, /* empty standard input */
    { { "-h" }, 0, USAGE, "" },
    { { "-h", none }, 0, USAGE, "" }, /* the file is never opened */
    { { none, "-h" }, 0, USAGE, "" },
    { { b, "-h", "-x" }, 0, USAGE, "" },
    { { "-x", "-h" }, 1, "", invalid ("-x") },
    { { "-" }, 1, "", invalid ("-") },
    { { "-hx" }, 1, "", invalid ("-hx") },
    { { "--help" }, 1, "", invalid ("--help") },
    { { "-H" }, 1, "", invalid ("-H") },
    { { a, "-v", b }, 1, "", invalid ("-v") },
    { { none, none + "2", "-x" }, 1, "", multiple },
    { { a, b }, 1, "", multiple },
    { { a, b, "-h" }, 1, "", multiple },
    { { "" }, 1, "", "*** vorl2horn: can not read ''\n" },
    { { none }, 1, "", "*** vorl2horn: can not read '" + none + "'\n" },
    { { a }, 0, "", "" },
    { { b },
      1,
      "",
      "*** vorl2horn: parser error at line 1 column 1: expected digit\n" },
  };
  for (const Expect &c : cases)
    expect_outcome (run (c.args), c);
}

TEST_F (Vorl2horn, ModelsFromFilesAndStandardInput)
{
  const std::string bad = "*** vorl2horn: parser error at line 1 column 7: "
                          "expected space after id\n";
  std::string f32       = file ("v32.vorl", "1 var 32").string();
  expect_outcome (run ({ f32 }), { { f32 }, 1, "", bad });
  expect_outcome (run ({}, { Stdin::PATH, f32 }), { {}, 1, "", bad });
  expect_outcome (run ({}, { Stdin::PIPE, "1 var 32\n" }), { {}, 1, "", bad });
  expect_outcome (run ({}, { Stdin::PIPE, "1 var \n2 zero ; c\n" }),
                  { {}, 0, "", "" });

  // A large model through a pipe, and one whose error comes early so the
  // program stops reading while the test still writes.
  std::string big;
  for (int i = 1; i <= 200000; i++)
    big += std::to_string (i) + " var ";
  expect_outcome (run ({}, { Stdin::PIPE, big + "\n" }), { {}, 0, "", "" });
  expect_outcome (
      run ({}, { Stdin::PIPE, "1 foo \n" + big }),
      { {},
        1,
        "",
        "*** vorl2horn: parser error at line 1 column 3: invalid tag\n" });
}

// The program reads a named file through a buffer of 128 KiB: items that
// straddle its edge, and errors right before, at and after it, are read as
// anywhere else.
TEST_F (Vorl2horn, ItemsAcrossTheStreamBufferEdge)
{
  constexpr size_t EDGE = 128 * 1024;
  for (size_t at = EDGE - 9; at <= EDGE + 1; ++at) {
    // A comment line that ends so that the next line begins at byte `at`.
    std::string head = ";" + std::string (at - 2, 'c') + "\n";
    SCOPED_TRACE (at);
    std::string good = file ("good.vorl", head + "12 var 3 zero \n").string();
    expect_outcome (run ({ good }), { { good }, 0, "", "" });
    std::string bad = file ("bad.vorl", head + "12 var 3 zeroo \n").string();
    expect_outcome (run ({ bad }), { { bad },
                                     1,
                                     "",
                                     "*** vorl2horn: parser error at line 2 "
                                     "column 10: invalid tag\n" });
    std::string cut = file ("cut.vorl", head + "12 var 3").string();
    expect_outcome (run ({ cut }), { { cut },
                                     1,
                                     "",
                                     "*** vorl2horn: parser error at line 2 "
                                     "column 8: expected space after id\n" });
  }
}

TEST_F (Vorl2horn, ShippedExamples)
{
  fs::path src = vorlane_test::source_dir();
  ASSERT_FALSE (src.empty()) << "VORLANE_SOURCE_DIR names the source tree";
  fs::path examples = src / "examples";
  expect_outcome (run ({ (examples / "counter.vorl").string() }),
                  { { "counter.vorl" }, 0, "", "" });
  expect_outcome (run ({ (examples / "broken.vorl").string() }),
                  { { "broken.vorl" },
                    1,
                    "",
                    "*** vorl2horn: parser error at line 5 column 9: expected "
                    "tag\n" });
}

TEST_F (Vorl2horn, DirectoryIsNotAModel)
{
  fs::create_directory (dir_ / "etc");
  std::string d = (dir_ / "etc").string();
  expect_outcome (
      run ({ d }),
      { { d }, 1, "", "*** vorl2horn: can not read '" + d + "'\n" });
  expect_outcome (run ({}, { Stdin::PATH, d }),
                  { {}, 1, "", "*** vorl2horn: can not read '<stdin>'\n" });
}

// Root reads anything, so as root the program runs as an unprivileged user,
// who may enter the folder but not read the file.  That user must reach the
// program too: the build may sit below a folder only its owner can enter (a
// clone in root's home), and so may TMPDIR.  So a copy of the program runs,
// from a fresh folder under /tmp that everyone may enter.
TEST_F (Vorl2horn, UnreadableFile)
{
  if (geteuid() != 0) {
    std::string f = file ("secret.vorl", "1 var \n").string();
    ASSERT_EQ (chmod (f.c_str(), 0), 0);
    if (access (f.c_str(), R_OK) == 0)
      GTEST_SKIP() << "this user can read a file of mode 000";
    expect_outcome (
        run ({ f }),
        { { f }, 1, "", "*** vorl2horn: can not read '" + f + "'\n" });
    return;
  }
  const int nobody = 65534;
  vorlane_test::TempDir open_dir ("vorl2horn_test", "/tmp");
  const fs::perms rwxr_xr_x = fs::perms::owner_all | fs::perms::group_read
                              | fs::perms::group_exec | fs::perms::others_read
                              | fs::perms::others_exec;
  fs::permissions (open_dir.path, rwxr_xr_x);
  const std::string program = (open_dir / "vorl2horn").string();
  fs::copy_file (VORL2HORN_PATH, program);
  fs::permissions (program, rwxr_xr_x);
  const std::string f = (open_dir / "secret.vorl").string();
  spit (f, "1 var \n");
  ASSERT_EQ (chmod (f.c_str(), 0), 0);
  auto run_as_nobody = [&] (const std::vector<std::string> &args) {
    vorlane_test::ChildIo io;
    io.uid = nobody;
    return vorlane_test::run_program (
        vorlane_test::program_command (program, args), io);
  };
  Outcome probe = run_as_nobody ({ "-h" });
  if (probe.exit_code() != 0)
    GTEST_SKIP() << "cannot drop to an unprivileged user: "
                 << probe.describe();
  expect_outcome (
      run_as_nobody ({ f }),
      { { f }, 1, "", "*** vorl2horn: can not read '" + f + "'\n" });
}

TEST_F (Vorl2horn, NamedPipe)
{
  std::string fifo = (dir_ / "model.fifo").string();
  expect_outcome (run_on_fifo ("; through a fifo\n1 var 2 zero \n"),
                  { { fifo }, 0, "", "" });
  fs::remove (fifo);
  expect_outcome (
      run_on_fifo ("\n\n1 x"),
      { { fifo },
        1,
        "",
        "*** vorl2horn: parser error at line 3 column 3: expected tag\n" });
}

// The usage line must reach standard output: on a full device, a closed
// descriptor or a pipe whose reader is gone the write or the flush fails,
// and so does the program.
TEST_F (Vorl2horn, UsageOnUnwritableStandardOutput)
{
  const std::string cannot
      = "*** vorl2horn: can not write to standard output\n";
  if (access ("/dev/full", W_OK) == 0)
    expect_outcome (run_usage_to ("/dev/full"), { { "-h" }, 1, "", cannot });
  expect_outcome (run_usage_to (nullptr), { { "-h" }, 1, "", cannot });
  expect_outcome (run_usage_to ("/dev/null"), { { "-h" }, 0, "", "" });
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full here; only the closed descriptor was tried";
}

// `vorl2horn -h | true` once true has ended: standard output is a pipe
// without a reader, and SIGPIPE is as a shell leaves it (not ignored).
TEST_F (Vorl2horn, UsageIntoAPipeWithoutReader)
{
  Outcome o = run_prepared ({ "-h" }, [] {
    int fds[2];
    if (pipe (fds) != 0) _exit (125);
    close (fds[0]);
    dup2 (fds[1], STDOUT_FILENO);
    close (fds[1]);
    std::signal (SIGPIPE, SIG_DFL);
  });
  expect_outcome (
      o,
      { { "-h" }, 1, "", "*** vorl2horn: can not write to standard output\n" });
}

// With no memory left when the reader is to be made, the program says so
// and fails instead of reading through a null reader; with memory for the
// reader but none for its first buffer or its error text, it reports the
// reader's constant text.  Both for a model named on the command line and
// for standard input.  The preloaded libraries make every allocation fail
// once the model's stream is set up, or from the reader's first growth on.
TEST_F (Vorl2horn, AnswersWhenMemoryRunsOut)
{
  if (VORLANE_TEST_ASAN)
    GTEST_SKIP() << "the sanitizer's allocator cannot be replaced by a "
                    "preloaded library";
  std::string model           = file ("ok.vorl", "1 var \n").string();
  const std::string no_reader = "*** vorl2horn: out of memory\n";
  const std::string no_text = "*** vorl2horn: parser error at out of memory\n";
  const struct
  {
    const char *library;
    Expect want;
  } cases[] = {
    { ALLOC_FAILS_PATH, { {}, 1, "", no_reader } },
    { ALLOC_FAILS_PATH, { { model }, 1, "", no_reader } },
    // Before that point the library changes nothing.
    { ALLOC_FAILS_PATH, { { "-h" }, 0, USAGE, "" } },
    { GROWTH_FAILS_PATH, { {}, 1, "", no_text } },
    { GROWTH_FAILS_PATH, { { model }, 1, "", no_text } },
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (c.library);
    const std::string library = preloadable (c.library);
    if (library.empty())
      GTEST_SKIP() << "no path to " << c.library
                   << " without a blank, colon or comma to preload it by";
    vorlane_test::ChildIo io;
    io.env        = { vorlane_test::program_env ("LD_PRELOAD", library) };
    io.stdin_text = "1 var \n";
    expect_outcome (
        vorlane_test::run_program (
            vorlane_test::program_command (VORL2HORN_PATH, c.want.args), io),
        c.want);
  }
}

// A tag word is kept whole: a run of letters longer than the memory left
// ends in the reader's "out of memory", at the tag's first letter, and
// status 1, never in a crash.
TEST_F (Vorl2horn, OverlongTagWordRunsOutOfMemory)
{
  if (const char *why = vorlane_test::no_address_space_limit())
    GTEST_SKIP() << why;
  constexpr rlim_t LIMIT = rlim_t{ 96 } << 20;

  auto limit_address_space = [] {
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = LIMIT;
    if (setrlimit (RLIMIT_AS, &lim) != 0) _exit (125);
  };
  vorlane_test::ChildIo io;
  io.stdin_text = "1 " + std::string (LIMIT, 'a') + " \n";

  Outcome o = run_prepared ({}, limit_address_space, io);
  expect_outcome (o, { { "1 aaa..." },
                       1,
                       "",
                       "*** vorl2horn: parser error at line 1 column 3: out "
                       "of memory\n" });
}

} // namespace
