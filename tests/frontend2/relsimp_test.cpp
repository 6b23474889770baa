// The datalog less-than step: one table of operand pairs with the status,
// the result and the exact sequence of constant queries; declarations it
// must decline; and the result holder's contract as a real manager sees it:
// the new term retained before the old one is released, an old term held
// elsewhere kept, a shared term that is already the result kept, and every
// new term made and disposed of by the holder's own manager.  Kinds and
// statuses are written as numbers (less-than 14, equality 2, equivalence
// 7, negation 9; done 4, failed 5): the stand-in core shares the names.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frontend2/relsimp.h"
#include "q9host/q9host.h"

namespace {

constexpr std::uint64_t MAX64 = std::numeric_limits<std::uint64_t>::max();

class Relsimp : public ::testing::Test
{
protected:
  Relsimp() : step (m), lt (func_decl_info{ q9host::DL_FAMILY_ID, 14 }) {}

  void
  SetUp() override
  {
    nodes_before = q9host::live_nodes();
  }
  void
  TearDown() override
  {
    held.clear();
    EXPECT_EQ (q9host::live_nodes(), nodes_before);
  }

  // A term kept alive by the fixture.
  expr *
  keep (expr *e)
  {
    held.emplace_back (e, m);
    return e;
  }
  expr *
  num (std::uint64_t v, bool boolean = false)
  {
    return keep (q9host::mk_numeral (m, v, boolean));
  }
  expr *
  var (char const *name, bool boolean = false)
  {
    return keep (q9host::mk_constant (m, name, boolean));
  }

  rewrite_status
  apply (func_decl &f, expr *l, expr *r, expr_ref &result)
  {
    expr *args[2] = { l, r };
    q9host::constant_queries().clear();
    return step.mk_app_core (&f, 2, args, result);
  }

  ast_manager m;
  std::vector<expr_ref> held;
  relsimp step;
  func_decl lt;
  unsigned nodes_before = 0;
};

enum class outcome
{
  is_true,
  is_false,
  negated_eq,  // not (= l r)
  negated_iff, // not (iff l r)
  declined
};

TEST_F (Relsimp, FoldsLessThan)
{
  expr *n0 = num (0), *n0b = num (0), *n3 = num (3), *n5 = num (5),
       *n5b = num (5), *n1 = num (1), *nmax = num (MAX64),
       *nmax1 = num (MAX64 - 1), *nhi = num (std::uint64_t (1) << 63),
       *n0bool = num (0, true);
  expr *x = var ("x"), *y = var ("y"), *b = var ("b", true);
  struct
  {
    char const *name;
    expr *l, *r;
    outcome want;
    std::vector<expr *> queries; // try_get_constant arguments in order
  } const cases[] = {
    { "3 < 5", n3, n5, outcome::is_true, { n3, n5 } },
    { "5 < 3", n5, n3, outcome::is_false, { n5, n3 } },
    { "5 < 5, two nodes", n5, n5b, outcome::is_false, { n5, n5b } },
    { "5 < 5, one node", n5, n5, outcome::is_false, { n5, n5 } },
    { "0 < 0", n0, n0b, outcome::is_false, { n0, n0b } },
    { "max-1 < max", nmax1, nmax, outcome::is_true, { nmax1, nmax } },
    { "max < max", nmax, nmax, outcome::is_false, { nmax, nmax } },
    { "0 < max", n0, nmax, outcome::is_true, { n0, nmax } },
    { "max < 3, unsigned", nmax, n3, outcome::is_false, { nmax, n3 } },
    { "3 < 2^63, unsigned", n3, nhi, outcome::is_true, { n3, nhi } },
    { "x < x", x, x, outcome::is_false, { x } },
    { "x < 0", x, n0, outcome::is_false, { x, n0 } },
    { "0 < x", n0, x, outcome::negated_eq, { n0, x, x, n0 } },
    { "0 < b, Boolean right", n0, b, outcome::negated_eq, { n0, b, b, n0 } },
    { "Boolean 0 < x",
      n0bool,
      x,
      outcome::negated_iff,
      { n0bool, x, x, n0bool } },
    { "x < 5", x, n5, outcome::declined, { x, n5, x } },
    { "5 < x", n5, x, outcome::declined, { n5, x, x, n5 } },
    // Only 0 itself folds: 1 is the nearest value that must not.
    { "x < 1", x, n1, outcome::declined, { x, n1, x } },
    { "1 < x", n1, x, outcome::declined, { n1, x, x, n1 } },
    { "x < y", x, y, outcome::declined, { x, y, x } },
  };
  for (auto const &c : cases) {
    SCOPED_TRACE (c.name);
    expr_ref result (m);
    rewrite_status st = apply (lt, c.l, c.r, result);
    EXPECT_EQ (q9host::constant_queries(), c.queries);
    switch (c.want) {
    case outcome::is_true:
    case outcome::is_false:
      EXPECT_EQ (st, 4);
      EXPECT_EQ (result.get(),
                 c.want == outcome::is_true ? m.mk_true() : m.mk_false());
      break;
    case outcome::negated_eq:
    case outcome::negated_iff: {
      ASSERT_EQ (st, 4);
      ASSERT_NE (result.get(), nullptr);
      q9host::node *neg = q9host::to_node (result.get());
      EXPECT_EQ (neg->manager, &m);
      EXPECT_EQ (neg->family_id, m.get_basic_family_id());
      EXPECT_EQ (neg->kind, 9);
      ASSERT_EQ (neg->num_args, 1u);
      EXPECT_EQ (neg->ref_count, 1u); // the holder's
      q9host::node *eq = q9host::to_node (neg->args[0]);
      EXPECT_EQ (eq->manager, &m);
      EXPECT_EQ (eq->family_id, m.get_basic_family_id());
      EXPECT_EQ (eq->kind,
                 c.want == outcome::negated_eq ? 2 : 7);
      ASSERT_EQ (eq->num_args, 2u);
      EXPECT_EQ (eq->args[0], c.l);
      EXPECT_EQ (eq->args[1], c.r);
      EXPECT_EQ (eq->ref_count, 1u); // the negation's
      break;
    }
    case outcome::declined:
      EXPECT_EQ (st, 5);
      EXPECT_EQ (result.get(), nullptr);
      break;
    }
  }
}

TEST_F (Relsimp, DeclinesOtherDeclarationsAndLeavesTheResult)
{
  expr *n3 = num (3), *n5 = num (5), *x = var ("x");
  func_decl no_info;
  func_decl other_kind (func_decl_info{ q9host::DL_FAMILY_ID, 13 });
  for (func_decl *f : { &no_info, &other_kind }) {
    expr_ref result (x, m);
    unsigned count = x->ref_count;
    EXPECT_EQ (apply (*f, n3, n5, result), 5);
    EXPECT_EQ (result.get(), x);
    EXPECT_EQ (x->ref_count, count);
    EXPECT_TRUE (q9host::constant_queries().empty());
  }
  // The family is not examined: kind 14 of any family folds.
  func_decl foreign (func_decl_info{ 77, 14 });
  expr_ref result (m);
  EXPECT_EQ (apply (foreign, n3, n5, result), 4);
  EXPECT_EQ (result.get(), m.mk_true());
}

TEST_F (Relsimp, SettingTheResultRetainsTheNewTermAndReleasesTheOld)
{
  expr *n0 = num (0), *x = var ("x");
  unsigned live = q9host::live_nodes();
  expr_ref result (m);
  ASSERT_EQ (apply (lt, n0, x, result), 4); // a new negation
  EXPECT_EQ (q9host::live_nodes(), live + 2);
  expr *neg            = result.get();
  std::uint64_t neg_id = q9host::serial_of (neg);
  std::uint64_t eq_id  = q9host::serial_of (q9host::to_node (neg)->args[0]);
  unsigned disposed    = q9host::disposed_count (m);
  unsigned false_count = m.mk_false()->ref_count;
  // Folding into the same holder disposes of the negation and its equality.
  ASSERT_EQ (apply (lt, x, x, result), 4);
  EXPECT_EQ (result.get(), m.mk_false());
  EXPECT_EQ (m.mk_false()->ref_count, false_count + 1); // the holder's
  EXPECT_FALSE (q9host::is_alive (neg_id));
  EXPECT_FALSE (q9host::is_alive (eq_id));
  EXPECT_EQ (q9host::disposed_count (m), disposed + 2);
  EXPECT_EQ (q9host::live_nodes(), live);
  result.reset();
  EXPECT_EQ (m.mk_false()->ref_count, false_count);
}

TEST_F (Relsimp, AnOldResultHeldElsewhereStaysAlive)
{
  expr *n0 = num (0), *x = var ("x");
  expr_ref result (m);
  ASSERT_EQ (apply (lt, n0, x, result), 4);
  expr_ref elsewhere (result.get(), m);
  expr *neg            = result.get();
  std::uint64_t neg_id = q9host::serial_of (neg);
  unsigned disposed    = q9host::disposed_count (m);
  ASSERT_EQ (apply (lt, x, n0, result), 4);
  EXPECT_EQ (result.get(), m.mk_false());
  EXPECT_TRUE (q9host::is_alive (neg_id));
  EXPECT_EQ (neg->ref_count, 1u) << "only the other holder's reference";
  EXPECT_EQ (q9host::disposed_count (m), disposed);
}

TEST_F (Relsimp, FoldingAgainGivesTheSharedTermAndKeepsIt)
{
  expr *n0 = num (0), *x = var ("x");
  expr_ref first (m), second (m);
  ASSERT_EQ (apply (lt, n0, x, first), 4);
  ASSERT_EQ (apply (lt, n0, x, second), 4);
  // The manager shares equal applications, so both holders hold one node.
  EXPECT_EQ (first.get(), second.get());
  EXPECT_EQ (first->ref_count, 2u);
  second.reset();
  // The holder's term is the only reference and the step makes that very
  // term again: retaining before releasing keeps it alive.
  std::uint64_t neg_id = q9host::serial_of (first.get());
  expr *neg            = first.get();
  unsigned disposed    = q9host::disposed_count (m);
  ASSERT_EQ (apply (lt, n0, x, first), 4);
  EXPECT_TRUE (q9host::is_alive (neg_id));
  EXPECT_EQ (first.get(), neg);
  EXPECT_EQ (neg->ref_count, 1u);
  EXPECT_EQ (q9host::disposed_count (m), disposed);
}

TEST_F (Relsimp, NewTermsComeFromTheHoldersManager)
{
  // The step's recogniser works over `m`; the operands and the holder
  // belong to `h`.
  ast_manager h;
  int basic = h.get_basic_family_id();
  expr_ref n0 (q9host::mk_numeral (h, 0), h), n3 (q9host::mk_numeral (h, 3), h),
      n5 (q9host::mk_numeral (h, 5), h),
      x (q9host::mk_constant (h, "x", false), h);
  unsigned m_disposed = q9host::disposed_count (m);
  {
    expr_ref result (h);
    ASSERT_EQ (apply (lt, n0, x, result), 4);
    q9host::node *neg = q9host::to_node (result.get());
    EXPECT_EQ (neg->manager, &h);
    EXPECT_EQ (q9host::to_node (neg->args[0])->manager, &h);
    // The same term as the holder's manager makes it itself.
    EXPECT_EQ (result.get(),
               h.mk_app (basic, 9, h.mk_app (basic, 2, n0, x)));

    unsigned h_disposed = q9host::disposed_count (h);
    ASSERT_EQ (apply (lt, n3, n5, result), 4);
    EXPECT_EQ (result.get(), h.mk_true());
    EXPECT_NE (result.get(), m.mk_true());
    EXPECT_EQ (q9host::disposed_count (h), h_disposed + 2) << "not and =";
    ASSERT_EQ (apply (lt, x, x, result), 4);
    EXPECT_EQ (result.get(), h.mk_false());
    ASSERT_EQ (apply (lt, x, n0, result), 4);
    EXPECT_EQ (result.get(), h.mk_false());
  }
  EXPECT_EQ (q9host::disposed_count (m), m_disposed);
}

TEST_F (Relsimp, SettingTheTermAlreadyHeldKeepsIt)
{
  expr *x = var ("x");
  expr_ref result (m.mk_false(), m);
  // Leave the holder with the only reference, so releasing before retaining
  // would dispose of the term it is about to take.
  expr *f = m.mk_false();
  f->ref_count -= 1;
  unsigned live = q9host::live_nodes();
  EXPECT_EQ (apply (lt, x, x, result), 4);
  EXPECT_EQ (result.get(), f);
  EXPECT_EQ (f->ref_count, 1u);
  EXPECT_EQ (q9host::live_nodes(), live);
  f->ref_count += 1; // the manager's reference again
}

} // namespace
