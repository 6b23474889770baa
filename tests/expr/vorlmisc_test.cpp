// Node texts and their ring buffer, the viewer hook (with a stand-in
// "vorlvis" first on PATH, against objects planted at its file name) and
// breadth-first path lines on the real standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/expr/vorlmisc.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "tests/support/capture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/host_fixture.hpp"
#include "tests/support/leftovers.hpp"
#include "tests/support/memstream.hpp"
#include "tests/support/misuse.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using vorlane_test::file_text;

bool
exists (const std::string &path)
{
  struct stat st;
  return lstat (path.c_str(), &st) == 0;
}

class ExprMiscTest : public vorlane_test::HostFixture
{
protected:
  void
  SetUp() override
  {
    HostFixture::SetUp();
    g_strbufpos = 0;
    std::memset (g_strbuf, 0, sizeof g_strbuf);
  }
  // A node of the given kind and children whose id is set to `id`.
  VorlNode *
  with_id (int32_t id, VorlNode *n)
  {
    n->id = id;
    return keep (n);
  }
  VorlNode *
  var (int32_t id)
  {
    return with_id (id, vorl_host_var (vorl, 8, 0));
  }
};

TEST_F (ExprMiscTest, NodeTextsShowIdKindChildrenAndSliceBounds)
{
  VorlNode *v5 = var (5), *v7 = var (7), *v4 = var (4);
  VorlNode *a12 = with_id (12, vorl_host_node (vorl, VORL_AND_NODE, 8, 2, v5,
                                               vorl_invert_node (v7), 0));
  VorlNode *s9  = with_id (9, vorl_host_slice (vorl, v4, 7, 0));
  VorlNode *big = with_id (INT32_MAX, vorl_host_node (vorl, VORL_CONCAT_NODE, 8,
                                                      3, vorl_invert_node (a12),
                                                      vorl_invert_node (a12),
                                                      vorl_invert_node (a12)));
  a12->id       = INT32_MAX - 1;
  EXPECT_STREQ (node2string (big),
                "2147483647 concat -2147483646 -2147483646 -2147483646");
  a12->id = 12;
  struct Case
  {
    VorlNode *node;
    const char *text;
  };
  const Case cases[] = {
    { a12, "12 and 5 -7" },
    { vorl_invert_node (a12), "12 and 5 -7" }, // own id never negated
    { s9, "9 slice 4 7 0" },
    { vorl_invert_node (s9), "9 slice 4 7 0" },
    { v7, "7 var" },
  };
  for (const Case &c : cases)
    EXPECT_STREQ (node2string (c.node), c.text);
}

TEST_F (ExprMiscTest, KindNamesByNumberAndUnknownAbove21)
{
  const char *names[]
      = { "invalid", "const", "var",  "param",  "slice", "and",
          "eq",      "eq",    "add",  "mul",    "ult",   "sll",
          "srl",     "udiv",  "urem", "concat", "apply", "lambda",
          "bcond",   "args",  "uf",   "proxy" };
  VorlNode *n   = var (3);
  uint8_t saved = n->kind;
  for (int k = 0; k < 32; k++) {
    n->kind          = static_cast<uint8_t> (k | 0xE0); // high bits ignored
    std::string want = std::string ("3 ") + (k < 22 ? names[k] : "unknown");
    if (k == 4) want += " 0 0"; // a slice shows its bounds
    EXPECT_EQ (node2string (n), want) << k;
  }
  n->kind = saved;
}

TEST_F (ExprMiscTest, EveryNamedKindShowsItsOwnName)
{
  const std::pair<VorlNodeKind, const char *> cases[] = {
    { VORL_INVALID_NODE, "invalid" }, { VORL_CONST_NODE, "const" },
    { VORL_VAR_NODE, "var" },         { VORL_PARAM_NODE, "param" },
    { VORL_AND_NODE, "and" },         { VORL_BV_EQ_NODE, "eq" },
    { VORL_FUN_EQ_NODE, "eq" },       { VORL_ADD_NODE, "add" },
    { VORL_MUL_NODE, "mul" },         { VORL_ULT_NODE, "ult" },
    { VORL_SLL_NODE, "sll" },         { VORL_SRL_NODE, "srl" },
    { VORL_UDIV_NODE, "udiv" },       { VORL_UREM_NODE, "urem" },
    { VORL_CONCAT_NODE, "concat" },   { VORL_APPLY_NODE, "apply" },
    { VORL_LAMBDA_NODE, "lambda" },   { VORL_BCOND_NODE, "bcond" },
    { VORL_ARGS_NODE, "args" },       { VORL_UF_NODE, "uf" },
    { VORL_PROXY_NODE, "proxy" },
  };
  VorlNode *n   = var (3);
  uint8_t saved = n->kind;
  for (const auto &[kind, name] : cases) {
    n->kind = static_cast<uint8_t> (kind);
    EXPECT_EQ (node2string (n), std::string ("3 ") + name) << name;
  }
  n->kind = saved;
}

TEST_F (ExprMiscTest, NullGivesZeroWithoutTouchingTheBuffer)
{
  std::memset (g_strbuf, 'z', sizeof g_strbuf);
  g_strbufpos = 17;
  EXPECT_STREQ (node2string (nullptr), "0");
  EXPECT_EQ (g_strbufpos, 17);
  for (char c : g_strbuf)
    ASSERT_EQ (c, 'z');
}

// Read before any test runs: the library's variable is constant-initialised,
// so it holds its start value before this file's dynamic initialisation.
const int STRBUFPOS_AT_START = g_strbufpos;

TEST (ExprMisc, RingBufferStartsAtItsFirstByte)
{
  EXPECT_EQ (STRBUFPOS_AT_START, 0);
}

TEST_F (ExprMiscTest, RingBufferWrapsWhenTheTextWouldPass255)
{
  VorlNode *n = with_id (1, vorl_host_uf (vorl, 8, 0)); // "1 uf", 4 chars
  struct Case
  {
    int start;
    int offset; // where the text lands
    int after;  // g_strbufpos afterwards
  };
  const Case cases[] = { { 250, 250, 255 },
                         { 251, 0, 5 },
                         { 255, 0, 5 },
                         { 0, 0, 5 },
                         { 100, 100, 105 } };
  for (const Case &c : cases) {
    g_strbufpos = c.start;
    char *text  = node2string (n);
    EXPECT_EQ (text - g_strbuf, c.offset) << c.start;
    EXPECT_STREQ (text, "1 uf");
    EXPECT_EQ (g_strbufpos, c.after) << c.start;
  }
  // The longest text a node can give (76 characters: the largest id, a
  // slice's name, three children and two bounds of the widest values)
  // still fits when its NUL lands at 254, and wraps one position later.
  VorlNode *w = var (9);
  w->id       = INT32_MAX; // shown negated through an inverted pointer
  VorlNode *wide = with_id (INT32_MAX, vorl_host_node (vorl, VORL_SLICE_NODE, 8,
                                                       3, vorl_invert_node (w),
                                                       vorl_invert_node (w),
                                                       vorl_invert_node (w)));
  wide->upper = wide->lower = INT32_MIN;
  const std::string longest = "2147483647 slice -2147483647 -2147483647 "
                              "-2147483647 -2147483648 -2147483648";
  ASSERT_EQ (longest.size(), 76u);
  for (const Case &c : { Case{ 178, 178, 255 }, Case{ 179, 0, 77 } }) {
    g_strbufpos = c.start;
    char *text  = node2string (wide);
    EXPECT_EQ (text - g_strbuf, c.offset) << c.start;
    EXPECT_EQ (text, longest);
    EXPECT_EQ (g_strbufpos, c.after) << c.start;
  }
  w->id = 9;

  // From 250 the next text of one character or more starts at 0 again.
  g_strbufpos = 250;
  char *first = node2string (n);
  char *next  = node2string (var (2));
  EXPECT_EQ (first, g_strbuf + 250);
  EXPECT_EQ (next, g_strbuf);
  EXPECT_STREQ (first, "1 uf");
  EXPECT_STREQ (next, "2 var");
}

TEST_F (ExprMiscTest, ResultsStayValidTogetherUntilOverwritten)
{
  // Random nodes against a model of the ring: every text placed since the
  // last wrap still reads back, and each lands where the rule says.
  std::mt19937 rng (11);
  std::vector<VorlNode *> nodes;
  for (int i = 0; i < 8; i++)
    nodes.push_back (var (1 + i * 1000003));
  for (int i = 0; i < 8; i++)
    nodes.push_back (
        with_id (100 + i, vorl_host_node (vorl, VORL_BCOND_NODE, 8, 3, nodes[i],
                                          vorl_invert_node (nodes[7 - i]),
                                          nodes[(i + 3) % 8])));
  struct Live
  {
    char *at;
    std::string text;
  };
  std::vector<Live> live;
  int model = 0;
  for (int step = 0; step < 400; step++) {
    VorlNode *n = nodes[rng() % nodes.size()];
    if (rng() % 2) n = vorl_invert_node (n);
    char *got = node2string (n);
    int len   = static_cast<int> (std::strlen (got));
    int at    = model + len + 1 > 255 ? 0 : model;
    model     = at + len + 1;
    ASSERT_EQ (got - g_strbuf, at);
    ASSERT_EQ (g_strbufpos, model);
    if (at == 0) live.clear();
    live.push_back ({ got, got });
    for (const Live &l : live)
      ASSERT_STREQ (l.at, l.text.c_str());
  }
  // Several at once, e.g. in one message.
  g_strbufpos = 0;
  char msg[200];
  std::snprintf (msg, sizeof msg, "%s | %s | %s", node2string (nodes[8]),
                 node2string (nodes[0]), node2string (nullptr));
  EXPECT_STREQ (msg, "100 bcond 1 -7000022 3000010 | 1 var | 0");
}

// --- the viewer hook -----------------------------------------------------

// What lstat and the contents say about a path: a planted object and its
// target must read back exactly so after a refused call.
struct Snapshot
{
  bool exists = false;
  struct stat st;
  std::string bytes; // regular file: contents; link: its text; dir: entries

  bool
  operator== (const Snapshot &o) const
  {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return st.st_mode == o.st.st_mode && st.st_uid == o.st.st_uid
           && st.st_gid == o.st.st_gid && st.st_nlink == o.st.st_nlink
           && st.st_ino == o.st.st_ino && st.st_size == o.st.st_size
           && bytes == o.bytes;
  }
};

std::ostream &
operator<< (std::ostream &os, const Snapshot &s)
{
  if (!s.exists) return os << "(absent)";
  return os << "mode " << std::oct << s.st.st_mode << std::dec << " uid "
            << s.st.st_uid << " links " << s.st.st_nlink << " size "
            << s.st.st_size << " bytes \"" << s.bytes << "\"";
}

Snapshot
snapshot (const std::string &path)
{
  Snapshot s;
  s.exists = lstat (path.c_str(), &s.st) == 0;
  if (!s.exists) return s;
  if (S_ISREG (s.st.st_mode)) {
    s.bytes = file_text (path);
  } else if (S_ISLNK (s.st.st_mode)) {
    char buf[4096];
    ssize_t n = readlink (path.c_str(), buf, sizeof buf);
    s.bytes.assign (buf, n > 0 ? static_cast<size_t> (n) : 0);
  } else if (S_ISDIR (s.st.st_mode)) {
    for (const auto &e : std::filesystem::directory_iterator (path))
      s.bytes += e.path().filename().string() + "\n";
  } // a FIFO is not read: that would take what is in it
  return s;
}

// Each test has a directory of its own under /tmp (the viewer files live
// there too, and a hard link must be on the same file system), a stand-in
// "vorlvis" first on PATH that records every run, and two free file
// numbers at the real names, removed afterwards.
class ExprVisTest : public ExprMiscTest
{
protected:
  void
  SetUp() override
  {
    ExprMiscTest::SetUp();
    dir = tmp.path.string();
    // Every run appends its file to "runs" before it writes its record,
    // and a record is written under a temporary name first, so that it is
    // complete once seen.
    std::string script = dir + "/vorlvis";
    std::ofstream (script) << "#!/bin/sh\n"
                           << "printf '%s\\n' \"$1\" >> \"" << dir << "/runs\"\n"
                           << "rec=\"" << dir << "/rec.$(basename \"$1\")\"\n"
                           << "printf '%s\\n' \"$#\" \"$@\" > \"$rec.tmp\"\n"
                           << "mv \"$rec.tmp\" \"$rec\"\n";
    ASSERT_EQ (chmod (script.c_str(), 0700), 0);
    const char *path = std::getenv ("PATH");
    saved_path       = path ? path : "";
    setenv ("PATH", (dir + ":" + saved_path).c_str(), 1);
    // A number far from where other runs and users start, with both this
    // file and the next one free.
    std::mt19937 rng (std::random_device{}());
    do {
      first = 1000000000 + static_cast<int32_t> (rng() % 1000000000);
    } while (exists (vis_file (first)) || exists (vis_file (first + 1)));
    vorl->vis_count = first;
    created         = { vis_file (first), vis_file (first + 1) };
  }
  void
  TearDown() override
  {
    setenv ("PATH", saved_path.c_str(), 1);
    std::error_code ec;
    for (const std::string &f : created)
      std::filesystem::remove_all (f, ec); // a link goes, not its target
    ExprMiscTest::TearDown();
  }
  static std::string
  vis_file (int32_t n)
  {
    return "/tmp/vorlvisexp." + std::to_string (n) + ".vorl";
  }
  std::string
  record_of (const std::string &file)
  {
    return dir + "/rec." + file.substr (file.rfind ('/') + 1);
  }
  // The viewer runs in the background: wait for its record.
  std::string
  wait_record (const std::string &file, int ms)
  {
    std::string rec = record_of (file);
    for (int i = 0; i < ms / 10 && !exists (rec); i++)
      std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return exists (rec) ? file_text (rec) : "<none>";
  }
  // The files the viewer was started on, in order.
  std::string
  runs()
  {
    return exists (dir + "/runs") ? file_text (dir + "/runs") : "";
  }
  std::string
  dump (VorlNode *n)
  {
    return vorlane_test::written_by (
        [&] (FILE *f) { vorl_dump_vorl_node (vorl, f, n); });
  }
  // vorl_vis_exp under a watchdog: a call that blocks ends the test.
  int
  vis_exp_within_seconds (VorlNode *exp, unsigned seconds)
  {
    alarm (seconds);
    int r = vorl_vis_exp (vorl, exp);
    alarm (0);
    return r;
  }

  vorlane_test::TempDir tmp{ "vorlvis" }; // holds the stand-in viewer
  std::string dir, saved_path;
  int32_t first = 0;
  std::vector<std::string> created; // names at /tmp that the test may leave
};

TEST_F (ExprVisTest, WritesNumberedFilesAndStartsTheViewerOnEach)
{
  VorlNode *x = keep (vorl_host_var (vorl, 4, "x"));
  VorlNode *e = keep (vorl_host_slice (vorl, vorl_invert_node (x), 2, 1));
  // A file of our own left by an earlier run is emptied, rewritten and made
  // private.
  std::ofstream (vis_file (first)) << "old contents that are longer than it\n";
  ASSERT_EQ (chmod (vis_file (first).c_str(), 0644), 0);

  EXPECT_EQ (vorl_vis_exp (vorl, e), 0);
  EXPECT_EQ (vorl_vis_exp (vorl, x), 0);
  EXPECT_EQ (vorl->vis_count, first + 2);
  EXPECT_EQ (file_text (vis_file (first)), dump (e));
  EXPECT_EQ (file_text (vis_file (first + 1)), dump (x));
  for (int32_t n : { first, first + 1 }) {
    struct stat st;
    ASSERT_EQ (lstat (vis_file (n).c_str(), &st), 0);
    EXPECT_TRUE (S_ISREG (st.st_mode));
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    EXPECT_EQ (st.st_uid, geteuid());
    // One argument: the file name, exactly.
    EXPECT_EQ (wait_record (vis_file (n), 5000), "1\n" + vis_file (n) + "\n");
  }
}

// The count goes on from INT32_MAX to INT32_MIN without overflowing (the
// sanitizer build reports signed overflow).  These two names are fixed:
// only names that are free now are used and removed afterwards.
TEST_F (ExprVisTest, CountWrapsFromInt32MaxToInt32Min)
{
  VorlNode *x        = keep (vorl_host_var (vorl, 4, "x"));
  const int32_t ns[] = { INT32_MAX, INT32_MIN };
  bool was_free[2];
  for (int i = 0; i < 2; i++) {
    was_free[i] = !exists (vis_file (ns[i]));
    if (was_free[i]) created.push_back (vis_file (ns[i]));
  }
  vorl->vis_count = INT32_MAX;
  int results[2];
  for (int i = 0; i < 2; i++)
    results[i] = vorl_vis_exp (vorl, x);
  EXPECT_EQ (vorl->vis_count, INT32_MIN + 1);
  for (int i = 0; i < 2; i++) {
    if (!was_free[i]) continue; // someone else's name: nothing to check
    EXPECT_EQ (results[i], 0) << ns[i];
    EXPECT_EQ (wait_record (vis_file (ns[i]), 5000),
               "1\n" + vis_file (ns[i]) + "\n");
  }
}

// Something planted at the file name before the call, in the test's own
// directory where it needs a target.  `plant` returns the target's path
// (or "" when there is none); `reader` is set for a FIFO that has one.
struct PlantCase
{
  const char *name;
  bool needs_root; // the object belongs to another user
  std::function<std::string (const std::string &file, const std::string &dir,
                             int *reader)>
      plant;
};

void
PrintTo (const PlantCase &c, std::ostream *os)
{
  *os << c.name;
}

std::string
write_file (const std::string &path, const std::string &text, mode_t mode)
{
  std::ofstream (path) << text;
  chmod (path.c_str(), mode);
  return path;
}

const PlantCase PLANT_CASES[] = {
  { "OtherUsersFile", true,
    [] (const std::string &file, const std::string &, int *) {
      write_file (file, "their file, readable and writable by all\n", 0666);
      EXPECT_EQ (chown (file.c_str(), 65534, 65534), 0);
      EXPECT_EQ (chmod (file.c_str(), 0666), 0);
      return std::string();
    } },
  { "HardLinkToOwnFile", false,
    [] (const std::string &file, const std::string &dir, int *) {
      std::string target = write_file (dir + "/target", "mine\n", 0644);
      EXPECT_EQ (link (target.c_str(), file.c_str()), 0);
      return target;
    } },
  { "Symlink", false,
    [] (const std::string &file, const std::string &dir, int *) {
      std::string target = write_file (dir + "/target", "keep\n", 0644);
      EXPECT_EQ (symlink (target.c_str(), file.c_str()), 0);
      return target;
    } },
  { "DanglingSymlink", false,
    [] (const std::string &file, const std::string &dir, int *) {
      std::string target = dir + "/absent";
      EXPECT_EQ (symlink (target.c_str(), file.c_str()), 0);
      return target;
    } },
  { "FifoWithoutReader", false,
    [] (const std::string &file, const std::string &, int *) {
      EXPECT_EQ (mkfifo (file.c_str(), 0600), 0);
      return std::string();
    } },
  { "FifoWithReader", false,
    [] (const std::string &file, const std::string &, int *reader) {
      EXPECT_EQ (mkfifo (file.c_str(), 0600), 0);
      *reader = open (file.c_str(), O_RDONLY | O_NONBLOCK);
      EXPECT_GE (*reader, 0);
      return std::string();
    } },
  { "Directory", false,
    [] (const std::string &file, const std::string &, int *) {
      EXPECT_EQ (mkdir (file.c_str(), 0700), 0);
      write_file (file + "/inside", "x\n", 0600);
      return std::string();
    } },
};

class ExprVisPlantTest : public ExprVisTest,
                         public ::testing::WithParamInterface<PlantCase>
{
protected:
  void
  TearDown() override
  {
    if (reader >= 0) close (reader);
    ExprVisTest::TearDown();
  }
  int reader = -1; // read end of a planted FIFO, when it has one
};

TEST_P (ExprVisPlantTest, PlantedObjectIsRefusedAndLeftAsItWas)
{
  const PlantCase &c = GetParam();
  if (c.needs_root && geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user (uid 65534) needs root";
  VorlNode *x        = keep (vorl_host_var (vorl, 4, "x"));
  std::string file   = vis_file (first);
  std::string target = c.plant (file, dir, &reader);
  ASSERT_FALSE (HasFailure()) << "the object could not be planted";
  Snapshot file_before = snapshot (file), target_before = snapshot (target);

  std::set<int> fds = vorlane_test::open_fds();
  EXPECT_EQ (vis_exp_within_seconds (x, 10), -1);
  EXPECT_EQ (vorlane_test::open_fds(), fds) << "a descriptor was left open";
  EXPECT_EQ (vorl->vis_count, first + 1);
  EXPECT_EQ (snapshot (file), file_before);
  if (!target.empty()) {
    EXPECT_EQ (snapshot (target), target_before);
  }
  if (reader >= 0) {
    char byte;
    EXPECT_LE (read (reader, &byte, 1), 0) << "text reached the FIFO";
  }
  // The next number is free and works; by the time its viewer has run, a
  // viewer for the refused file would have been started before it.
  std::string next = vis_file (first + 1);
  EXPECT_EQ (vorl_vis_exp (vorl, x), 0);
  EXPECT_EQ (wait_record (next, 5000), "1\n" + next + "\n");
  std::this_thread::sleep_for (std::chrono::milliseconds (100));
  EXPECT_EQ (runs(), next + "\n") << "a viewer ran on the refused file";
}

std::string
plant_case_name (const ::testing::TestParamInfo<PlantCase> &info)
{
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P (Planted, ExprVisPlantTest,
                          ::testing::ValuesIn (PLANT_CASES), plant_case_name);

// --- breadth-first paths ---------------------------------------------------

TEST_F (ExprMiscTest, BfsPathPrintsTheChainFromFromToTo)
{
  VorlNode *a = var (3), *b = var (8), *c = var (21), *d = var (4);
  a->bfs_link       = vorl_tag_node (b, 2);
  b->bfs_link       = vorl_invert_node (c);
  c->bfs_link       = d;
  vorl->path_number = 7;
  struct Case
  {
    VorlNode *from, *to;
    const char *line;
  };
  const Case cases[] = {
    { b, b, "7 path 8\n" },
    { vorl_invert_node (b), b, "7 path 8\n" },
    { a, d, "7 path 3 8 21 4\n" },
    { vorl_invert_node (a), vorl_tag_node (c, 2), "7 path 3 8 21\n" },
  };
  for (const Case &k : cases)
    EXPECT_EQ (vorlane_test::capture_stdout ([&] {
                 vorl_print_bfs_path (vorl, k.from, k.to);
                 std::fflush (stdout); /* the path printer leaves it buffered */
               }),
               k.line);
}

// --- misuse that debug builds stop at ---------------------------------------

using ExprMiscMisuse = vorlane_test::SkipWithoutAsserts<ExprMiscTest>;

TEST_F (ExprMiscMisuse, BrokenPromisesStopADebugBuild)
{
  VorlNode *a = var (3), *b = var (8), *c = var (5);
  a->bfs_link = nullptr; // the chain from a ends before it reaches b
  const vorlane_test::MisuseCase cases[] = {
    { "bfs chain that misses its end",
      "the bfs_link chain does not reach the end node",
      [&] { vorl_print_bfs_path (vorl, a, b); } },
    { "node with four children", "node with a child count outside 0..3",
      [&] {
        c->arity = 4;
        node2string (c);
      } },
    { "ring position past the buffer",
      "node text ring position outside its buffer",
      [&] {
        g_strbufpos = VORL_STRBUF_SIZE + 10;
        node2string (c);
      } },
    { "negative ring position", "node text ring position outside its buffer",
      [&] {
        g_strbufpos = -1;
        node2string (c);
      } },
  };
  vorlane_test::expect_stops (cases);
}

// The same broken promises in a release build: nothing past a node's
// three children or outside the ring is touched, and a chain that ends
// early stops the path there.
TEST_F (ExprMiscTest, ReleaseBuildsStayInBoundsOnBrokenPromises)
{
#ifndef NDEBUG
  GTEST_SKIP() << "a debug build stops on these (see the misuse test)";
#else
  VorlNode *a = var (3), *b = var (8), *c = var (5), *d = var (6);
  a->bfs_link = nullptr; // the chain from a ends before it reaches b
  EXPECT_EQ (vorlane_test::capture_stdout ([&] {
               vorl_print_bfs_path (vorl, a, b);
               std::fflush (stdout);
             }),
             "0 path 3 8\n");

  VorlNode *n = with_id (9, vorl_host_node (vorl, VORL_BCOND_NODE, 8, 3, a,
                                            vorl_invert_node (c), d));
  n->arity = 5; // only three children exist
  EXPECT_STREQ (node2string (n), "9 bcond 3 -5 6");
  n->arity = 3;

  for (int start : { -1, -1000, VORL_STRBUF_SIZE + 10 }) {
    SCOPED_TRACE (start);
    g_strbufpos = start;
    char *text  = node2string (c);
    EXPECT_EQ (text, g_strbuf) << "starts over at the buffer's start";
    EXPECT_STREQ (text, "5 var");
    EXPECT_EQ (g_strbufpos, 6);
  }
#endif
}

} // namespace
