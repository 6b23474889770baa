// The stand-in core's own promises, which the module tests lean on: the
// node shapes the iterators and the parameter cache walk (bindings, slices,
// the dump), the stop at a node released more often than copied (also
// through the calls the parse driver makes), and the sort table constructor
// pair that frees what is still alive.  Every test gives back what it
// built; the nodes a test leaves to the instance are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/input/vorlparse.h"
#include "core/sorts/vorlsort.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "host/vorlhost_sort.h"
#include "tests/support/mem_fixture.hpp"
#include "tests/support/memstream.hpp"
#include "tests/support/misuse.hpp"
#include "tests/support/node_fixture.hpp"

namespace {

// ---- the node shapes the walks and the parameter cache rely on ----

using NodeGraph = vorlane_test::NodeFixture;

TEST_F (NodeGraph, BindingsHoldReferencesAndFollowRebinding)
{
  VorlNode *p = param ("p");
  VorlNode *x = var ("x");
  VorlNode *y = var ("y");
  EXPECT_EQ (vorl_param_cur_assignment (p), nullptr);
  vorl_host_bind_param (vorl, p, vorl_invert_node (x));
  EXPECT_EQ (vorl_param_cur_assignment (p), vorl_invert_node (x));
  EXPECT_EQ (vorl_host_refs (x), 2);
  EXPECT_EQ (vorl_host_refs (p), 2);
  vorl_host_bind_param (vorl, p, x); // same node, other tag
  EXPECT_EQ (vorl_param_cur_assignment (p), x);
  EXPECT_EQ (vorl_host_refs (x), 2);
  vorl_host_bind_param (vorl, p, y);
  EXPECT_EQ (vorl_host_refs (x), 1);
  EXPECT_EQ (vorl_host_refs (y), 2);
  vorl_host_bind_param (vorl, p, nullptr);
  EXPECT_EQ (vorl_param_cur_assignment (p), nullptr);
  EXPECT_EQ (vorl_host_refs (y), 1);
  EXPECT_EQ (vorl_host_refs (p), 1);

  // A binding that is the only holder of its expression keeps it alive,
  // and the instance gives it back at deletion.
  VorlNode *z = vorl_host_var (vorl, 8, "z");
  vorl_host_bind_param (vorl, p, z);
  vorl_release_exp (vorl, z);
  release_held();
  EXPECT_EQ (vorl_host_num_nodes (vorl), 2);
  EXPECT_EQ (vorl_param_cur_assignment (p), z);
  leftover = 2; // p and z
}

TEST_F (NodeGraph, SlicesKeepTheirBounds)
{
  VorlNode *x = var ("x");
  VorlNode *s = keep (vorl_host_slice (vorl, vorl_invert_node (x), 6, 2));
  EXPECT_EQ (vorl_node_kind (s), VORL_SLICE_NODE);
  EXPECT_EQ (s->upper, 6);
  EXPECT_EQ (s->lower, 2);
  EXPECT_EQ (vorl_host_width (s), 5);
  EXPECT_EQ (s->e[0], vorl_invert_node (x));
}

std::string
dump (Vorl *vorl, VorlNode *n)
{
  return vorlane_test::written_by (
      [&] (FILE *f) { vorl_dump_vorl_node (vorl, f, n); });
}

TEST_F (NodeGraph, DumpWritesChildrenFirstAndSharedNodesOnce)
{
  VorlNode *x = var ("x");                             // 1
  VorlNode *c = keep (vorl_host_const (vorl, "0101")); // 2
  VorlNode *a = keep (vorl_host_node (vorl, VORL_AND_NODE, 4, 2, x,
                                      vorl_invert_node (c), 0)); // 3
  VorlNode *s = keep (vorl_host_slice (vorl, a, 3, 1));          // 4
  VorlNode *e = keep (vorl_host_node (vorl, VORL_CONCAT_NODE, 7, 2, s, a, 0));
  EXPECT_EQ (dump (vorl, vorl_invert_node (e)), "1 var 8 x\n"
                                                "2 const 4 0101\n"
                                                "3 and 4 1 -2\n"
                                                "4 slice 3 3 3 1\n"
                                                "5 concat 7 4 3\n"
                                                "root -5\n");
  EXPECT_EQ (dump (vorl, nullptr), "");
}

TEST_F (NodeGraph, DeepChainsDumpWithoutRecursion)
{
  VorlNode *n = vorl_host_var (vorl, 1, nullptr);
  for (int i = 0; i < 200000; i++) {
    VorlNode *m = vorl_host_node (vorl, VORL_AND_NODE, 1, 1, n, 0, 0);
    vorl_release_exp (vorl, n);
    n = m;
  }
  std::string text = dump (vorl, n);
  EXPECT_EQ (text.substr (0, 8), "1 var 1\n");
  EXPECT_EQ (text.substr (text.size() - 12), "root 200001\n");
  // Dropping the top frees the chain one node at a time; the node layer's
  // release recurses, so the chain is kept until the instance goes.
  leftover = 200001;
}

// ---- misuse of the nodes stops a debug build ----

using vorlane_test::MisuseCase;
using vorlane_test::stale;

using HostMisuse = vorlane_test::SkipWithoutAsserts<vorlane_test::HostFixture>;

// Every parent holds a reference per child position, so a node's count
// reaching zero while a parent still lists it means a caller gave back a
// reference it did not own.
TEST_F (HostMisuse, StandInNodeReleasedMoreOftenThanCopied)
{
  const MisuseCase cases[] = {
    { "released twice",
      stale ("releasing a node more often than it was copied"),
      [&] {
        VorlNode *v = vorl_host_var (vorl, 8, "v");
        vorl_release_exp (vorl, v);
        vorl_release_exp (vorl, v);
      } },
    { "released twice through the public call",
      stale ("releasing a node more often than it was copied"),
      [&] {
        VorlNode *v = vorlane_copy (vorl, vorl_host_var (vorl, 1, "v"));
        for (int i = 0; i < 3; i++)
          vorlane_release (vorl, v);
      } },
    { "copied after its last release",
      stale ("copying a node that was released more often than copied"),
      [&] {
        VorlNode *v = vorl_host_var (vorl, 8, "v");
        vorl_release_exp (vorl, v);
        vorl_copy_exp (vorl, v);
      } },
    { "released while a parent holds it",
      "releasing a node more often than copied: a parent holds it",
      [&] {
        VorlNode *v = vorl_host_var (vorl, 8, "v");
        vorl_host_node (vorl, VORL_AND_NODE, 8, 2, v, v, nullptr);
        for (int i = 0; i < 3; i++) // one reference is ours, two the parent's
          vorl_release_exp (vorl, v);
      } },
  };
  vorlane_test::expect_stops (cases);
}

// ---- the sort table constructor pair ----

using SortTableHost = vorlane_test::MemFixture;

// Deleting a table with sorts still alive frees them all.
TEST_F (SortTableHost, DeleteFreesLiveSorts)
{
  VorlSortUniqueTable *table = vorl_new_sort_unique_table (mm);
  EXPECT_EQ (table->size, 1);
  EXPECT_EQ (table->num_elements, 0);
  EXPECT_EQ (table->chains[0], nullptr);
  EXPECT_EQ (table->mm, mm);
  EXPECT_EQ (table->id_table.start, nullptr);
  VorlSort *a   = vorl_bitvec_sort (table, 3);
  VorlSort *e[] = { a, a, a };
  VorlSort *f   = vorl_fun_sort (table, e, 3, a);
  vorl_copy_sort (f);
  vorl_delete_sort_unique_table (table);
}

} // namespace
