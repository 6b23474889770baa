// Stand-in node layer: reference-counted nodes with parent lists.  A node's
// parents form a doubly linked list through the parents' per-position
// parent_prev/parent_next links, each link tagged with the position at which
// the node is that parent's child.  Apply parents are appended at the tail,
// all others pushed at the head, so apply parents stay together at the tail.
// Every parent holds one reference per child position, so a node whose count
// reaches zero has no parent left; builds without NDEBUG assert that, which
// stops a caller that releases a node more often than it copied it.
#include <cassert>
#include <cstring>
#include <vector>

#include "host/vorlhost_internal.hpp"

namespace {

void
link_parent (VorlNode *parent, int32_t pos)
{
  VorlNode *child = vorl_real_addr_node (parent->e[pos]);
  VorlNode *link  = vorl_tag_node (parent, pos);
  if (vorl_node_kind (parent) == VORL_APPLY_NODE) {
    VorlNode *tail           = child->parent_tail;
    parent->parent_prev[pos] = tail;
    parent->parent_next[pos] = nullptr;
    if (tail)
      vorl_real_addr_node (tail)->parent_next[vorl_get_tag_node (tail)] = link;
    else
      child->parent_head = link;
    child->parent_tail = link;
  } else {
    VorlNode *head           = child->parent_head;
    parent->parent_next[pos] = head;
    parent->parent_prev[pos] = nullptr;
    if (head)
      vorl_real_addr_node (head)->parent_prev[vorl_get_tag_node (head)] = link;
    else
      child->parent_tail = link;
    child->parent_head = link;
  }
}

void
unlink_parent (VorlNode *parent, int32_t pos)
{
  VorlNode *child = vorl_real_addr_node (parent->e[pos]);
  VorlNode *prev  = parent->parent_prev[pos];
  VorlNode *next  = parent->parent_next[pos];
  if (prev)
    vorl_real_addr_node (prev)->parent_next[vorl_get_tag_node (prev)] = next;
  else
    child->parent_head = next;
  if (next)
    vorl_real_addr_node (next)->parent_prev[vorl_get_tag_node (next)] = prev;
  else
    child->parent_tail = prev;
  parent->parent_prev[pos] = parent->parent_next[pos] = nullptr;
}

void
live_insert (VorlCore *core, VorlHostNode *n)
{
  n->live_next = core->live_head;
  if (core->live_head) core->live_head->live_prev = n;
  core->live_head = n;
  core->num_live++;
}

void
live_remove (VorlCore *core, VorlHostNode *n)
{
  if (n->live_prev)
    n->live_prev->live_next = n->live_next;
  else
    core->live_head = n->live_next;
  if (n->live_next) n->live_next->live_prev = n->live_prev;
  core->num_live--;
}

void
free_node (Vorl *vorl, VorlHostNode *n)
{
  live_remove (vorl->core, n);
  vorl_freestr (vorl->mm, n->bits);
  vorl_freestr (vorl->mm, n->symbol);
  vorl_free (vorl->mm, n, sizeof *n);
}

} // namespace

extern "C" {

VorlNode *
vorl_host_node (Vorl *vorl,
                int32_t kind,
                int32_t width,
                int32_t arity,
                VorlNode *c0,
                VorlNode *c1,
                VorlNode *c2)
{
  auto *h = static_cast<VorlHostNode *> (
      vorl_calloc (vorl->mm, 1, sizeof (VorlHostNode)));
  h->width = width;
  h->refs  = 1;
  VorlNode *n = &h->node;
  n->kind     = static_cast<uint8_t> (kind & 0x1F);
  n->id       = vorl->core->next_id++;
  n->arity    = arity;
  VorlNode *c[3] = { c0, c1, c2 };
  for (int32_t i = 0; i < arity; i++) {
    n->e[i] = vorl_copy_exp (vorl, c[i]);
    link_parent (n, i);
  }
  live_insert (vorl->core, h);
  return n;
}

VorlNode *
vorl_host_var (Vorl *vorl, int32_t width, const char *symbol)
{
  return vorl_host_symbol_node (vorl, VORL_VAR_NODE, width, symbol);
}

VorlNode *
vorl_host_const (Vorl *vorl, const char *bits)
{
  int32_t width = static_cast<int32_t> (std::strlen (bits));
  VorlNode *n   = vorl_host_node (vorl, VORL_CONST_NODE, width, 0, 0, 0, 0);
  vorl_host_of (n)->bits = vorl_strdup (vorl->mm, bits);
  return n;
}

int32_t
vorl_host_refs (const VorlNode *exp)
{
  return vorl_host_of (exp)->refs;
}

int32_t
vorl_host_width (const VorlNode *exp)
{
  return vorl_host_of (exp)->width;
}

size_t
vorl_host_node_bytes (void)
{
  return sizeof (VorlHostNode);
}

int32_t
vorl_host_num_nodes (Vorl *vorl)
{
  return vorl->core->num_live;
}

VorlNode *
vorl_copy_exp (Vorl *vorl, VorlNode *exp)
{
  (void)vorl;
  assert (vorl_host_of (exp)->refs > 0
          && "copying a node that was released more often than copied");
  vorl_host_of (exp)->refs++;
  return exp;
}

/* Frees with an explicit work list rather than recursion, so releasing the
 * top of a very deep chain cannot overflow the stack. */
void
vorl_release_exp (Vorl *vorl, VorlNode *exp)
{
  std::vector<VorlHostNode *> dead;
  VorlHostNode *h = vorl_host_of (exp);
  assert (h->refs > 0 && "releasing a node more often than it was copied");
  if (--h->refs == 0) dead.push_back (h);
  while (!dead.empty()) {
    h = dead.back();
    dead.pop_back();
    VorlNode *n = &h->node;
    assert (!n->parent_head
            && "releasing a node more often than copied: a parent holds it");
    for (int32_t i = 0; i < n->arity; i++)
      unlink_parent (n, i);
    for (int32_t i = n->arity - 1; i >= 0; i--) {
      VorlHostNode *c = vorl_host_of (n->e[i]);
      assert (c->refs > 0 && "a child released more often than it was copied");
      if (--c->refs == 0) dead.push_back (c);
    }
    free_node (vorl, h);
  }
}

} // extern "C"

void
vorl_host_free_all_nodes (Vorl *vorl)
{
  while (VorlHostNode *n = vorl->core->live_head)
    free_node (vorl, n);
}

VorlNode *
vorl_host_symbol_node (Vorl *vorl,
                       int32_t kind,
                       int32_t width,
                       const char *symbol)
{
  VorlNode *n               = vorl_host_node (vorl, kind, width, 0, 0, 0, 0);
  vorl_host_of (n)->symbol = vorl_strdup (vorl->mm, symbol);
  return n;
}
