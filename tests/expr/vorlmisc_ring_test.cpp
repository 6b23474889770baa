// The node-text ring byte for byte: after every text, the whole buffer is
// compared with a model that writes exactly the text and its NUL at the
// place the wrap rule gives, so a text that writes one byte too many, or
// lands one place off, shows at once; and every text that no later text
// has covered still reads back, across many wraps.  Also the numbers the
// node interface fixes (kind numbers, the buffer's size), held by value.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/expr/vorlmisc.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "tests/support/host_fixture.hpp"

namespace {

class NodeTextRing : public vorlane_test::HostFixture
{
protected:
  void
  SetUp() override
  {
    HostFixture::SetUp();
    g_strbufpos = 0;
    std::memset (g_strbuf, '#', sizeof g_strbuf);
    model.assign (sizeof g_strbuf, '#');
  }
  VorlNode *
  with_id (int32_t id, VorlNode *n)
  {
    n->id = id;
    return keep (n);
  }

  // Nodes whose texts run from 5 characters ("1 var") to well over 60.
  std::vector<VorlNode *>
  mixed_nodes()
  {
    std::vector<VorlNode *> nodes;
    for (int32_t id : { 1, 22, 333, 4444, 55555, 2147483647 })
      nodes.push_back (with_id (id, vorl_host_var (vorl, 8, 0)));
    for (int i = 0; i < 6; i++)
      nodes.push_back (with_id (
          100 + i * 7919,
          vorl_host_node (vorl, i % 2 ? VORL_BCOND_NODE : VORL_CONCAT_NODE, 8,
                          1 + i % 3, nodes[(size_t)i],
                          vorl_invert_node (nodes[5 - (size_t)i]),
                          nodes[(size_t)(i + 2) % 6])));
    nodes.push_back (with_id (7, vorl_host_slice (vorl, nodes[5], 7, 0)));
    return nodes;
  }

  std::string model; // what g_strbuf must hold, byte for byte
};

struct Placed
{
  int at;           // offset in the ring
  std::string text; // what must still read back there
};

// Randomized against the model: thousands of texts, hundreds of wraps.
TEST_F (NodeTextRing, EveryByteIsTheModelsAfterEachText)
{
  std::vector<VorlNode *> nodes = mixed_nodes();
  std::mt19937 rng (2027);
  std::vector<Placed> live; // texts no later text has covered
  int pos = 0, wraps = 0;
  for (int step = 0; step < 5000; step++) {
    VorlNode *n = nodes[rng() % nodes.size()];
    if (rng() % 3 == 0) n = vorl_invert_node (n);
    char *got = node2string (n);
    int len   = (int)std::strlen (got);
    int at    = pos + len + 1 > 255 ? 0 : pos;
    wraps += at == 0 && pos != 0;
    pos = at + len + 1;
    ASSERT_EQ (got - g_strbuf, at) << "step " << step;
    ASSERT_EQ (g_strbufpos, pos) << "step " << step;
    model.replace ((size_t)at, (size_t)len + 1,
                   std::string (got, (size_t)len + 1));
    ASSERT_EQ (std::memcmp (g_strbuf, model.data(), model.size()), 0)
        << "step " << step << ": a byte outside \"" << got << "\" at " << at
        << " changed";
    // The new text covers [at, at + len]; an older text that overlaps it
    // is no longer promised.
    std::erase_if (live, [&] (const Placed &p) {
      int end = p.at + (int)p.text.size();
      return p.at <= at + len && at <= end;
    });
    live.push_back ({ at, got });
    for (const Placed &p : live)
      ASSERT_STREQ (g_strbuf + p.at, p.text.c_str()) << "step " << step;
  }
  EXPECT_GT (wraps, 200);
}

// The same text again and again: after the wrap, the new text at 0 ends
// just before the second text of the old round, which must keep its first
// character.  A long text first leaves other characters where the short
// ones are built, so a byte copied past the NUL cannot match by chance.
TEST_F (NodeTextRing, ARepeatedTextKeepsTheNextOlderTextWhole)
{
  VorlNode *a    = with_id (1, vorl_host_var (vorl, 8, 0)); // "1 var"
  VorlNode *wide = with_id (2147483647, vorl_host_var (vorl, 8, 0));
  node2string (wide);
  g_strbufpos = 0;
  std::vector<char *> round;
  for (int i = 0; i < 100 && (round.size() < 2 || round.back() != g_strbuf);
       i++)
    round.push_back (node2string (a));
  ASSERT_EQ (round.size(), 43u); // 42 texts of 6 bytes, then the wrap
  ASSERT_EQ (round.back(), g_strbuf);
  for (size_t i = 1; i + 1 < round.size(); i++) {
    EXPECT_EQ (round[i], g_strbuf + 6 * i);
    EXPECT_STREQ (round[i], "1 var") << "the text at " << 6 * i;
  }
}

TEST (NodeTextNumbers, TheRingHas256Characters)
{
  EXPECT_EQ (VORL_STRBUF_SIZE, 256);
  EXPECT_EQ (sizeof g_strbuf, 256u);
}

// Kind numbers as the node interface fixes them; the texts name kinds by
// these numbers.
TEST (NodeTextNumbers, KindNumbersAreTheInterfaces)
{
  const struct
  {
    int value, want;
    const char *name;
  } kinds[] = {
    { VORL_INVALID_NODE, 0, "invalid" },  { VORL_CONST_NODE, 1, "const" },
    { VORL_VAR_NODE, 2, "var" },          { VORL_PARAM_NODE, 3, "param" },
    { VORL_SLICE_NODE, 4, "slice" },      { VORL_AND_NODE, 5, "and" },
    { VORL_BV_EQ_NODE, 6, "bv eq" },      { VORL_FUN_EQ_NODE, 7, "fun eq" },
    { VORL_ADD_NODE, 8, "add" },          { VORL_MUL_NODE, 9, "mul" },
    { VORL_ULT_NODE, 10, "ult" },         { VORL_SLL_NODE, 11, "sll" },
    { VORL_SRL_NODE, 12, "srl" },         { VORL_UDIV_NODE, 13, "udiv" },
    { VORL_UREM_NODE, 14, "urem" },       { VORL_CONCAT_NODE, 15, "concat" },
    { VORL_APPLY_NODE, 16, "apply" },     { VORL_LAMBDA_NODE, 17, "lambda" },
    { VORL_BCOND_NODE, 18, "bcond" },     { VORL_ARGS_NODE, 19, "args" },
    { VORL_UF_NODE, 20, "uf" },           { VORL_PROXY_NODE, 21, "proxy" },
    { VORL_NUM_NODE_KINDS, 22, "count" },
  };
  for (const auto &k : kinds)
    EXPECT_EQ (k.value, k.want) << k.name;
}

// Only kind 4 shows slice bounds, whatever name the code gives it.
TEST_F (NodeTextRing, OnlyKind4ShowsBounds)
{
  VorlNode *x   = with_id (3, vorl_host_var (vorl, 8, 0));
  VorlNode *s   = with_id (9, vorl_host_slice (vorl, x, 6, 2));
  uint8_t saved = s->kind;
  for (int k : { 3, 4, 5 }) {
    s->kind          = (uint8_t)k;
    std::string want = k == 3   ? "9 param 3"
                       : k == 4 ? "9 slice 3 6 2"
                                : "9 and 3";
    EXPECT_EQ (node2string (s), want) << k;
  }
  s->kind = saved;
}

} // namespace
