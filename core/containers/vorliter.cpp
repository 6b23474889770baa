#include "core/containers/vorliter.h"

#include <cassert>

namespace {

/* Makes `table` the current one: its oldest (reversed: newest) entry is the
 * next to return.  Leaves the queue alone. */
void
start_table (VorlHashTableIterator *it, VorlPtrHashTable *table)
{
  VorlPtrHashBucket *b = it->reversed ? table->last : table->first;
  it->bucket           = b;
  it->cur_key          = b ? b->key : nullptr;
}

void
start (VorlHashTableIterator *it, VorlPtrHashTable *table, bool reversed)
{
  it->reversed  = reversed;
  it->queued    = 0;
  it->queue_pos = 0;
  start_table (it, table);
}

void
queue_table (VorlHashTableIterator *it, VorlPtrHashTable *table)
{
  if (!it->bucket) {
    /* Idle: nothing of the current table is left, so the queued table
     * takes over at once and the queue stays as it is. */
    start_table (it, table);
    return;
  }
  assert (it->queued < VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE
          && "queueing more tables than the iterator holds");
  /* Release builds drop a table that does not fit. */
  if (it->queued >= VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE) return; // defensive: queue full
  it->queue[it->queued++] = table;
}

/* Moves to the entry after the current one, then into the next non-empty
 * queued table; ends idle with the queue used up. */
void
advance (VorlHashTableIterator *it)
{
  if (VorlPtrHashBucket *b = it->bucket) {
    b          = it->reversed ? b->prev : b->next;
    it->bucket = b;
    if (b) {
      it->cur_key = b->key;
      return;
    }
  }
  assert (0 <= it->queue_pos && it->queue_pos <= it->queued
          && it->queued <= VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE
          && "the queue counters are out of range");
  while (it->queue_pos < it->queued) {
    start_table (it, it->queue[it->queue_pos++]);
    if (it->bucket) return;
  }
  it->queue_pos = it->queued;
  it->bucket    = nullptr;
  it->cur_key   = nullptr;
}

void *
next_key (VorlHashTableIterator *it)
{
  void *res = it->cur_key;
  advance (it);
  return res;
}

/* After the end there is no entry: a debug build stops, a release build
 * gives null and changes nothing. */
VorlHashTableData *
next_data (VorlHashTableIterator *it)
{
  assert (it->bucket && "next_data after the walk has ended");
  if (!it->bucket) return nullptr; // defensive: called after the end
  VorlHashTableData *res = &it->bucket->data;
  advance (it);
  return res;
}

} // namespace

extern "C" {

/* --- Tables in general. */

void
init_hash_table_iterator (VorlHashTableIterator *it, VorlPtrHashTable *table)
{
  start (it, table, false);
}

void
init_reversed_hash_table_iterator (VorlHashTableIterator *it,
                                   VorlPtrHashTable *table)
{
  start (it, table, true);
}

void
queue_hash_table_iterator (VorlHashTableIterator *it, VorlPtrHashTable *table)
{
  queue_table (it, table);
}

int
has_next_hash_table_iterator (const VorlHashTableIterator *it)
{
  return it->cur_key != nullptr;
}

void *
next_hash_table_iterator (VorlHashTableIterator *it)
{
  return next_key (it);
}

VorlHashTableData *
next_data_hash_table_iterator (VorlHashTableIterator *it)
{
  return next_data (it);
}

/* --- Tables keyed by nodes. */

void
init_node_hash_table_iterator (VorlHashTableIterator *it,
                               VorlPtrHashTable *table)
{
  start (it, table, false);
}

void
init_reversed_node_hash_table_iterator (VorlHashTableIterator *it,
                                        VorlPtrHashTable *table)
{
  start (it, table, true);
}

void
queue_node_hash_table_iterator (VorlHashTableIterator *it,
                                VorlPtrHashTable *table)
{
  queue_table (it, table);
}

int
has_next_node_hash_table_iterator (const VorlHashTableIterator *it)
{
  return it->cur_key != nullptr;
}

VorlNode *
next_node_hash_table_iterator (VorlHashTableIterator *it)
{
  return static_cast<VorlNode *> (next_key (it));
}

VorlHashTableData *
next_data_node_hash_table_iterator (VorlHashTableIterator *it)
{
  return next_data (it);
}

/* --- Node maps: only the map's table is read. */

void
init_node_map_iterator (VorlHashTableIterator *it, VorlNodeMap *map)
{
  start (it, map->table, false);
}

void
init_reversed_node_map_iterator (VorlHashTableIterator *it, VorlNodeMap *map)
{
  start (it, map->table, true);
}

void
queue_node_map_iterator (VorlHashTableIterator *it, VorlNodeMap *map)
{
  queue_table (it, map->table);
}

int
has_next_node_map_iterator (const VorlHashTableIterator *it)
{
  return it->cur_key != nullptr;
}

VorlNode *
next_node_map_iterator (VorlHashTableIterator *it)
{
  return static_cast<VorlNode *> (next_key (it));
}

VorlHashTableData *
next_data_node_map_iterator (VorlHashTableIterator *it)
{
  return next_data (it);
}

/* --- Apply parents.  A function is child 0 of each apply parent, so every
 * apply link carries position 0; the walk stops at the first other parent,
 * and the node layer keeps apply parents together at the tail. */

void
init_apply_parent_iterator (VorlApplyParentIterator *it, VorlNode *exp)
{
  it->cur = vorl_real_addr_node (exp)->parent_tail;
}

int
has_next_parent_apply_parent_iterator (const VorlApplyParentIterator *it)
{
  return it->cur && vorl_node_kind (it->cur) == VORL_APPLY_NODE;
}

VorlNode *
next_parent_apply_parent_iterator (VorlApplyParentIterator *it)
{
  assert (has_next_parent_apply_parent_iterator (it)
          && "next after the apply parents have ended");
  VorlNode *parent = vorl_real_addr_node (it->cur);
  it->cur
      = vorl_real_addr_node (parent->parent_prev[vorl_get_tag_node (it->cur)]);
  return parent;
}

/* --- All parents: each link's tag says through which position's links the
 * list goes on, so the tag is kept. */

void
init_full_parent_iterator (VorlFullParentIterator *it, VorlNode *exp)
{
  it->cur = vorl_real_addr_node (exp)->parent_head;
}

int
has_next_parent_full_parent_iterator (const VorlFullParentIterator *it)
{
  return it->cur != nullptr;
}

VorlNode *
next_parent_full_parent_iterator (VorlFullParentIterator *it)
{
  assert (it->cur && "next after the parents have ended");
  VorlNode *parent = vorl_real_addr_node (it->cur);
  it->cur          = parent->parent_next[vorl_get_tag_node (it->cur)];
  return parent;
}

/* --- Arguments.  A nested args node is only ever the last child, so once
 * the walk enters it the outer node has nothing left. */

void
init_args_iterator (VorlArgsIterator *it, VorlNode *exp)
{
  assert (exp == vorl_real_addr_node (exp)
          && vorl_node_kind (exp) == VORL_ARGS_NODE
          && "the args iterator starts at an args node");
  it->pos = 0;
  it->exp = exp;
  it->cur = exp->e[0];
}

int
has_next_args_iterator (const VorlArgsIterator *it)
{
  return it->cur != nullptr;
}

VorlNode *
next_args_iterator (VorlArgsIterator *it)
{
  assert (it->cur && "next after the arguments have ended");
  VorlNode *res = it->cur;
  if (vorl_node_kind (res) == VORL_ARGS_NODE) {
    it->exp = vorl_real_addr_node (res);
    res     = it->exp->e[0];
    it->pos = 1;
  } else {
    it->pos++;
  }
  it->cur = it->pos < it->exp->arity ? it->exp->e[it->pos] : nullptr;
  return res;
}

/* --- Lambda chains. */

void
init_lambda_iterator (VorlLambdaIterator *it, VorlNode *exp)
{
  it->cur = exp;
}

int
has_next_lambda_iterator (const VorlLambdaIterator *it)
{
  VorlNode *real = vorl_real_addr_node (it->cur);
  return real && vorl_node_kind (real) == VORL_LAMBDA_NODE;
}

VorlNode *
next_lambda_iterator (VorlLambdaIterator *it)
{
  assert (has_next_lambda_iterator (it) && "next after the lambda chain ended");
  VorlNode *res = it->cur;
  it->cur       = vorl_real_addr_node (res)->e[1];
  return res;
}

/* --- Params of an expression.  An instance without a map has no
 * parameterized expressions. */

void
init_parameterized_iterator (Vorl *vorl,
                             VorlParameterizedIterator *it,
                             VorlNode *exp)
{
  assert (exp == vorl_real_addr_node (exp)
          && "the parameterized iterator takes a node that is not inverted");
  it->cur        = nullptr;
  it->bucket     = nullptr;
  it->num_params = 0;
  if (exp && vorl_node_kind (exp) == VORL_PARAM_NODE) {
    it->cur        = exp;
    it->num_params = 1;
    return;
  }
  if (!vorl->parameterized_map) return;
  VorlPtrHashBucket *entry
      = vorl_find_in_ptr_hash_table (vorl->parameterized_map, exp);
  if (!entry) return;
  auto *params = static_cast<VorlPtrHashTable *> (entry->data.as_ptr);
  assert (params && params->count > 0 && "an expression's param set is empty");
  it->num_params = static_cast<int32_t> (params->count);
  it->bucket     = params->first;
  it->cur = it->bucket ? static_cast<VorlNode *> (it->bucket->key) : nullptr;
}

int
has_next_parameterized_iterator (const VorlParameterizedIterator *it)
{
  return it->cur != nullptr;
}

VorlNode *
next_parameterized_iterator (VorlParameterizedIterator *it)
{
  assert (it->cur && "next after the params have ended");
  VorlNode *res = it->cur;
  if (it->bucket) {
    it->bucket = it->bucket->next;
    it->cur = it->bucket ? static_cast<VorlNode *> (it->bucket->key) : nullptr;
  } else {
    it->cur = nullptr;
  }
  return res;
}

} // extern "C"
