// Node texts and their ring buffer, the viewer hook (with a stand-in
// "vorlvis" first on PATH) and breadth-first path lines on the real
// standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/expr/vorlmisc.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "tests/support/child.hpp"

namespace {

std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool
exists (const std::string &path)
{
  struct stat st;
  return lstat (path.c_str(), &st) == 0;
}

class ExprMiscTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    g_strbufpos = 0;
    std::memset (g_strbuf, 0, sizeof g_strbuf);
  }
  void
  TearDown() override
  {
    for (VorlNode *n : held)
      vorl_release_exp (vorl, n);
    EXPECT_EQ (vorl_host_delete (vorl), 0u);
  }
  VorlNode *
  keep (VorlNode *n)
  {
    held.push_back (n);
    return n;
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

  Vorl *vorl = vorl_host_new();
  std::vector<VorlNode *> held;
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
    if (k == VORL_SLICE_NODE) want += " 0 0"; // a slice shows its bounds
    EXPECT_EQ (node2string (n), want) << k;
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

class ExprVisTest : public ExprMiscTest
{
protected:
  void
  SetUp() override
  {
    ExprMiscTest::SetUp();
    std::string tmpl = ::testing::TempDir() + "vorlvisXXXXXX";
    std::vector<char> buf (tmpl.begin(), tmpl.end());
    buf.push_back ('\0');
    ASSERT_NE (mkdtemp (buf.data()), nullptr);
    dir = buf.data();
    // The stand-in viewer records its argument count and arguments, written
    // under a temporary name first so that a record is complete once seen.
    std::string script = dir + "/vorlvis";
    std::ofstream (script) << "#!/bin/sh\n"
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
  }
  void
  TearDown() override
  {
    setenv ("PATH", saved_path.c_str(), 1);
    for (const std::string &f : created)
      unlink (f.c_str());
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ (std::system (cmd.c_str()), 0);
    ExprMiscTest::TearDown();
  }
  static std::string
  vis_file (int32_t n)
  {
    return "/tmp/vorlvisexp." + std::to_string (n) + ".vorl";
  }
  std::string
  record_of (int32_t n)
  {
    return dir + "/rec.vorlvisexp." + std::to_string (n) + ".vorl";
  }
  // The viewer runs in the background: wait for its record.
  std::string
  wait_record (int32_t n, int ms)
  {
    std::string rec = record_of (n);
    for (int i = 0; i < ms / 10 && !exists (rec); i++)
      std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return exists (rec) ? read_file (rec) : "<none>";
  }
  std::string
  dump (VorlNode *n)
  {
    char *buf   = nullptr;
    size_t size = 0;
    FILE *f     = open_memstream (&buf, &size);
    vorl_dump_vorl_node (vorl, f, n);
    std::fclose (f);
    std::string s (buf, size);
    std::free (buf);
    return s;
  }

  std::string dir, saved_path;
  int32_t first = 0;
  std::vector<std::string> created;
};

TEST_F (ExprVisTest, WritesNumberedFilesAndStartsTheViewerOnEach)
{
  VorlNode *x = keep (vorl_host_var (vorl, 4, "x"));
  VorlNode *e = keep (vorl_host_slice (vorl, vorl_invert_node (x), 2, 1));
  created     = { vis_file (first), vis_file (first + 1) };
  // A file left by an earlier run is replaced, and becomes private.
  std::ofstream (vis_file (first)) << "old contents that are longer\n";
  ASSERT_EQ (chmod (vis_file (first).c_str(), 0644), 0);

  EXPECT_EQ (vorl_vis_exp (vorl, e), 0);
  EXPECT_EQ (vorl_vis_exp (vorl, x), 0);
  EXPECT_EQ (vorl->vis_count, first + 2);
  EXPECT_EQ (read_file (vis_file (first)), dump (e));
  EXPECT_EQ (read_file (vis_file (first + 1)), dump (x));
  for (int32_t n : { first, first + 1 }) {
    struct stat st;
    ASSERT_EQ (lstat (vis_file (n).c_str(), &st), 0);
    EXPECT_TRUE (S_ISREG (st.st_mode));
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    // One argument: the file name, exactly.
    EXPECT_EQ (wait_record (n, 5000), "1\n" + vis_file (n) + "\n");
  }
}

TEST_F (ExprVisTest, SymbolicLinkAtTheFileNameIsNotFollowed)
{
  VorlNode *x        = keep (vorl_host_var (vorl, 4, "x"));
  std::string target = dir + "/target";
  std::ofstream (target) << "keep\n";
  created = { vis_file (first), vis_file (first + 1) };
  ASSERT_EQ (symlink (target.c_str(), vis_file (first).c_str()), 0);

  EXPECT_NE (vorl_vis_exp (vorl, x), 0);
  EXPECT_EQ (vorl->vis_count, first + 1);
  EXPECT_EQ (read_file (target), "keep\n");
  struct stat st;
  ASSERT_EQ (lstat (vis_file (first).c_str(), &st), 0);
  EXPECT_TRUE (S_ISLNK (st.st_mode));

  // The next number is free and works; by the time its viewer has run, a
  // viewer for the refused file would have run too.
  EXPECT_EQ (vorl_vis_exp (vorl, x), 0);
  EXPECT_EQ (wait_record (first + 1, 5000),
             "1\n" + vis_file (first + 1) + "\n");
  EXPECT_EQ (wait_record (first, 200), "<none>");
}

TEST_F (ExprVisTest, FifoAtTheFileNameIsRefusedWithoutBlocking)
{
  VorlNode *x = keep (vorl_host_var (vorl, 4, "x"));
  created     = { vis_file (first) };
  ASSERT_EQ (mkfifo (vis_file (first).c_str(), 0600), 0);
  EXPECT_EQ (vorl_vis_exp (vorl, x), -1);
  EXPECT_EQ (vorl->vis_count, first + 1);
  EXPECT_EQ (wait_record (first, 200), "<none>");
}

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
    EXPECT_EQ (vorltest::capture_stdout ([&] {
                 vorl_print_bfs_path (vorl, k.from, k.to);
                 std::fflush (stdout); /* the path printer leaves it buffered */
               }),
               k.line);
}

} // namespace
