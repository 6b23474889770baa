// API trace on a stand-in instance: line format, the plain/compressed
// choice, file names that the shell must not interpret (checked with the
// real gzip and the real shell), warnings on the real standard output, and
// closing by mode when the instance goes away.
#include "core/trace/vorltrapi.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/vorlhost.h"
#include "tests/support/spawn.hpp"

extern char **environ;

namespace fs = std::filesystem;

namespace {

/* A private directory, removed with everything in it. */
struct TempDir
{
  fs::path path;
  TempDir()
  {
    std::string tmpl = (fs::temp_directory_path() / "vorltrapi.XXXXXX");
    char *made       = mkdtemp (tmpl.data());
    if (!made) std::abort();
    path = made;
  }
  ~TempDir()
  {
    std::error_code ec;
    fs::remove_all (path, ec);
  }
};

/* Runs the enclosed code with `dir` as the working directory, so that a
 * relative name (one with a leading "-", say) reaches the shell as is. */
struct InDir
{
  fs::path saved = fs::current_path();
  explicit InDir (const fs::path &dir) { fs::current_path (dir); }
  ~InDir() { fs::current_path (saved); }
};

std::string
read_file (const fs::path &p)
{
  std::ifstream in (p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  vorltest::SpawnIo io;
  io.stdin_path = file.c_str();
  return vorltest::run_program ({ "gzip", "-d", "-c" }, out, io);
}

bool
have_gzip()
{
  return std::system ("gzip --version >/dev/null 2>&1") == 0;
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

/* Standard output and standard error redirected, at the descriptor level,
 * to files for the lifetime of the object; `out()` / `err()` after
 * `stop()`. */
class Capture
{
public:
  explicit Capture (const fs::path &dir)
      : out_path_ (dir / "captured.out"), err_path_ (dir / "captured.err")
  {
    std::fflush (stdout);
    std::fflush (stderr);
    saved_out_ = dup (1);
    saved_err_ = dup (2);
    redirect (out_path_, 1);
    redirect (err_path_, 2);
  }
  ~Capture() { stop(); }
  void
  stop()
  {
    if (saved_out_ < 0) return;
    std::fflush (stdout);
    std::fflush (stderr);
    dup2 (saved_out_, 1);
    dup2 (saved_err_, 2);
    close (saved_out_);
    close (saved_err_);
    saved_out_ = saved_err_ = -1;
  }
  std::string
  out() const
  {
    return read_file (out_path_);
  }
  std::string
  err() const
  {
    return read_file (err_path_);
  }

private:
  static void
  redirect (const fs::path &p, int fd)
  {
    int f = open (p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2 (f, fd);
    close (f);
  }
  fs::path out_path_, err_path_;
  int saved_out_ = -1, saved_err_ = -1;
};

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

class TraceTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    vorl = vorl_host_new();
  }
  void
  TearDown() override
  {
    if (vorl) {
      EXPECT_EQ (vorl_host_delete (vorl), 0u);
    }
  }
  /* Deletes the instance now, which closes the trace by its mode. */
  void
  finish()
  {
    EXPECT_EQ (vorl_host_delete (vorl), 0u);
    vorl = nullptr;
  }
  TempDir tmp;
  Vorl *vorl = nullptr;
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
    EXPECT_EQ (read_file (file), expected) << "after the line " << c.line;
  }
  finish();
  EXPECT_EQ (read_file (file), expected);
}

TEST_F (TraceTest, PlainOpenTruncatesAnOldFile)
{
  fs::path file = tmp.path / "old.log";
  std::ofstream (file) << "old contents\n";
  vorl_open_apitrace (vorl, file.c_str());
  vorl_trapi (vorl, nullptr, "%d", 0);
  finish();
  EXPECT_EQ (read_file (file), "return 0\n");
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
    std::string bytes = read_file (c.name);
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
    vorl_open_apitrace (v, name.c_str());
    EXPECT_EQ (v->mm->allocated, before) << "command buffer not given back";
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
      Capture cap (tmp.path);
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
    Capture cap (tmp.path);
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
    std::string text = read_file (file);
    if (mode == 2) {
      ASSERT_TRUE (gunzip (file, text));
    }
    std::string expected;
    for (int i = 0; i < 1000; i++)
      expected += "inc " + addr + " " + std::to_string (i) + "\n";
    EXPECT_EQ (text, expected);
  }
}

} // namespace
