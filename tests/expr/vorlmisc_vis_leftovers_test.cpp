// The viewer hook on its failure path and with a standard descriptor
// closed: a dump that cannot be written gives -1, starts no viewer and
// leaves no descriptor open; with descriptor 0, 1 or 2 closed the dump
// still reaches its file whole, the viewer starts on it, and the closed
// slot is free again afterwards.  Each case runs in a child of its own with
// a stand-in "vorlvis" first on PATH.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "core/expr/vorlmisc.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "tests/support/child.hpp"
#include "tests/support/files.hpp"
#include "tests/support/leftovers.hpp"
#include "tests/support/memstream.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using vorlane_test::file_text;

std::string
vis_file (int32_t n)
{
  return "/tmp/vorlvisexp." + std::to_string (n) + ".vorl";
}

// A free file number far from where other runs start.
int32_t
free_number()
{
  std::mt19937 rng (std::random_device{}());
  int32_t n;
  do {
    n = 1000000000 + static_cast<int32_t> (rng() % 1000000000);
  } while (fs::exists (fs::symlink_status (vis_file (n))));
  return n;
}

class VisLeftovers : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // Each run appends its arguments to "runs".
    std::ofstream (tmp.path / "vorlvis")
        << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" << runs() << "'\n";
    fs::permissions (tmp.path / "vorlvis", fs::perms::owner_all);
    const char *old = std::getenv ("PATH");
    path            = tmp.path.string() + ":" + (old ? old : "/bin");
    number          = free_number();
  }
  void
  TearDown() override
  {
    std::error_code ec;
    fs::remove (vis_file (number), ec);
  }
  std::string
  runs() const
  {
    return (tmp.path / "runs").string();
  }
  // The viewer runs in the background: wait for its record.
  std::string
  wait_runs (int ms) const
  {
    for (int i = 0; i < ms / 10 && !fs::exists (runs()); i++)
      std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return fs::exists (runs()) ? file_text (runs()) : "<no run>";
  }

  vorlane_test::TempDir tmp{ "vorlvis" };
  std::string path;
  int32_t number = 0;
};

// Runs vorl_vis_exp in a child after `prepare`, with the stand-in viewer on
// PATH; the child reports, on a stream that is still open, the result, the
// instance's count afterwards and every leftover, and whether the file
// holds exactly the dump.
std::string
vis_in_child (const std::string &path,
              int32_t number,
              int closed_fd,
              void (*prepare)(),
              void (*undo)())
{
  vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
    setenv ("PATH", path.c_str(), 1);
    Vorl *v          = vorl_host_new();
    VorlNode *x      = vorl_host_var (v, 4, "x");
    VorlNode *e      = vorl_host_slice (v, vorl_invert_node (x), 2, 1);
    std::string dump = vorlane_test::written_by (
        [&] (FILE *f) { vorl_dump_vorl_node (v, f, e); });
    v->vis_count = number;
    if (closed_fd >= 0) close (closed_fd);
    prepare();
    vorlane_test::Leftovers before;
    int result = vorl_vis_exp (v, e);
    undo();
    std::string left = before.problems();
    int report       = closed_fd == 1 ? 2 : 1;
    dprintf (report, "result %d count %d\n", result, v->vis_count - number);
    if (!left.empty()) dprintf (report, "left: %s", left.c_str());
    if (result == 0 && file_text (vis_file (number)) != dump)
      dprintf (report, "the file does not hold the dump\n");
    vorl_release_exp (v, e);
    vorl_release_exp (v, x);
    if (vorl_host_delete (v) != 0) dprintf (report, "blocks not given back\n");
  });
  EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
  return r.out + r.err;
}

void
nothing()
{}

// Files may not grow: every byte of the dump is refused (EFBIG, with the
// signal that would end the process ignored), until the limit is restored.
rlimit g_saved_fsize;

void
no_file_growth()
{
  signal (SIGXFSZ, SIG_IGN);
  getrlimit (RLIMIT_FSIZE, &g_saved_fsize);
  rlimit lim   = g_saved_fsize;
  lim.rlim_cur = 0;
  setrlimit (RLIMIT_FSIZE, &lim);
}

void
files_grow_again()
{
  setrlimit (RLIMIT_FSIZE, &g_saved_fsize);
}

TEST_F (VisLeftovers, ADumpThatCannotBeWrittenGivesMinusOneAndNoViewer)
{
  std::string out
      = vis_in_child (path, number, -1, no_file_growth, files_grow_again);
  EXPECT_EQ (out, "result -1 count 1\n");
  std::this_thread::sleep_for (std::chrono::milliseconds (200));
  EXPECT_FALSE (fs::exists (runs())) << file_text (runs());
}

TEST_F (VisLeftovers, AClosedStandardDescriptorChangesNothing)
{
  for (int fd : { 0, 1, 2 }) {
    SCOPED_TRACE ("descriptor " + std::to_string (fd) + " closed");
    std::error_code ec;
    fs::remove (runs(), ec);
    fs::remove (vis_file (number), ec);
    std::string out = vis_in_child (path, number, fd, nothing, nothing);
    EXPECT_EQ (out, "result 0 count 1\n");
    EXPECT_EQ (wait_runs (5000), "1\n" + vis_file (number) + "\n");
  }
}

// Without memory for the stream the opened file is closed again: -1, no
// viewer, no descriptor left.  The descriptors are looked at with fcntl
// alone, since nothing that allocates works once the heap is used up.
TEST_F (VisLeftovers, NoMemoryForTheStreamLeavesNoDescriptor)
{
  if (const char *why = vorlane_test::no_address_space_limit())
    GTEST_SKIP() << why;
  vorlane_test::ChildResult r = vorlane_test::run_child ([&] {
    setenv ("PATH", path.c_str(), 1);
    Vorl *v         = vorl_host_new();
    VorlNode *x     = vorl_host_var (v, 4, "x");
    v->vis_count    = number;
    const int SLOTS = 64;
    bool open_before[SLOTS];
    for (int fd = 0; fd < SLOTS; fd++)
      open_before[fd] = fcntl (fd, F_GETFD) != -1;
    vorlane_test::exhaust_heap();
    int result  = vorl_vis_exp (v, x);
    int left   = 0;
    for (int fd = 0; fd < SLOTS; fd++)
      left += (fcntl (fd, F_GETFD) != -1) != open_before[fd];
    dprintf (1, "result %d left %d\n", result, left);
  });
  EXPECT_TRUE (r.exited_with (vorlane_test::RETURNED)) << r.describe();
  EXPECT_EQ (r.out, "result -1 left 0\n");
  std::this_thread::sleep_for (std::chrono::milliseconds (200));
  EXPECT_FALSE (fs::exists (runs()));
}

} // namespace
