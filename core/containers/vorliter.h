/* Iterators over pointer hash tables and over the expression graph.  Every
 * iterator is a plain record in the caller's storage: `init_...` sets it up,
 * `has_next_...` gives 1 while an element follows, `next_...` returns the
 * current element and advances.  Nothing is allocated, owned or released,
 * and each step is constant time (apart from skipping empty queued tables).
 *
 * Hash table iterators walk a table's insertion-order list, forwards from
 * the oldest entry or (reversed) backwards from the newest, then the tables
 * queued behind it in the order queued.  The walk follows the links at each
 * step: an entry already returned may be removed, and entries appended
 * before the walk passes the end are visited (growth never moves buckets);
 * the entry the next step returns must not be removed.  A walk ends at the
 * first null key, so iterated tables hold no null keys.
 *
 * Node iterators read the node fields of core/expr/vorlnode.h; the graph
 * must not change while they walk it.
 *
 * A next operation is called only while has-next gives 1.  The one
 * exception is defined: a next (key) step on an ended hash table walk gives
 * null and changes nothing.  In builds without NDEBUG every other misuse
 * stops on an assertion that names it: a next step after the end,
 * queueing past the queue's capacity, an args iterator started on another
 * kind of node, an inverted node given to the parameterized iterator. */
#ifndef VORLANE_CORE_CONTAINERS_VORLITER_H
#define VORLANE_CORE_CONTAINERS_VORLITER_H

#include <stdbool.h>
#include <stdint.h>

#include "core/containers/vorlhash.h"
#include "core/expr/vorlnode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Number of tables an iterator can hold queued behind the current one.
 * Queueing a table while the queue is full is a caller error: a debug build
 * stops on an assertion; a release build ignores the extra table (its
 * entries are not visited).  Either way nothing outside the record is
 * written. */
#define VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE 8

typedef struct VorlHashTableIterator VorlHashTableIterator;

struct VorlHashTableIterator
{
  VorlPtrHashBucket *bucket; /* entry the next step returns; null when none */
  void *cur_key;             /* key of `bucket`; null when the walk is over */
  bool reversed;             /* walk from `last` along `prev` */
  int32_t queued;            /* tables placed in `queue` */
  int32_t queue_pos;         /* index in `queue` of the next table to start */
  VorlPtrHashTable *queue[VORL_HASH_TABLE_ITERATOR_QUEUE_SIZE];
};

/* --- Tables in general --------------------------------------------------
 * The init operations empty the queue.  Queueing while the iterator is idle
 * (its table was empty or the walk has ended) starts the queued table at
 * once.  next_data returns the address of the entry's cell inside the
 * table. */
void init_hash_table_iterator (VorlHashTableIterator *it,
                               VorlPtrHashTable *table);
void init_reversed_hash_table_iterator (VorlHashTableIterator *it,
                                        VorlPtrHashTable *table);
void queue_hash_table_iterator (VorlHashTableIterator *it,
                                VorlPtrHashTable *table);
int has_next_hash_table_iterator (const VorlHashTableIterator *it);
void *next_hash_table_iterator (VorlHashTableIterator *it);
VorlHashTableData *next_data_hash_table_iterator (VorlHashTableIterator *it);

/* --- Tables keyed by nodes: keys come back exactly as stored, tags kept. */
void init_node_hash_table_iterator (VorlHashTableIterator *it,
                                    VorlPtrHashTable *table);
void init_reversed_node_hash_table_iterator (VorlHashTableIterator *it,
                                             VorlPtrHashTable *table);
void queue_node_hash_table_iterator (VorlHashTableIterator *it,
                                     VorlPtrHashTable *table);
int has_next_node_hash_table_iterator (const VorlHashTableIterator *it);
VorlNode *next_node_hash_table_iterator (VorlHashTableIterator *it);
VorlHashTableData *
next_data_node_hash_table_iterator (VorlHashTableIterator *it);

/* --- Node maps: walk the map's table; keys are the source nodes, the data
 * cells hold their images. */
void init_node_map_iterator (VorlHashTableIterator *it, VorlNodeMap *map);
void init_reversed_node_map_iterator (VorlHashTableIterator *it,
                                      VorlNodeMap *map);
void queue_node_map_iterator (VorlHashTableIterator *it, VorlNodeMap *map);
int has_next_node_map_iterator (const VorlHashTableIterator *it);
VorlNode *next_node_map_iterator (VorlHashTableIterator *it);
VorlHashTableData *next_data_node_map_iterator (VorlHashTableIterator *it);

/* --- Apply parents of a function node, from the tail of its parent list
 * towards the head, stopping at the first parent that is not an apply node
 * (the node layer keeps apply parents together at the tail). */
typedef struct VorlApplyParentIterator
{
  VorlNode *cur; /* current parent link, tagged with the child position */
} VorlApplyParentIterator;

/* `exp` may be inverted; its tag is cleared first. */
void init_apply_parent_iterator (VorlApplyParentIterator *it, VorlNode *exp);
int has_next_parent_apply_parent_iterator (const VorlApplyParentIterator *it);
/* The parent, tag cleared. */
VorlNode *next_parent_apply_parent_iterator (VorlApplyParentIterator *it);

/* --- All parents, head to tail, once per position at which the node is a
 * child of the parent. */
typedef struct VorlFullParentIterator
{
  VorlNode *cur; /* current parent link, tagged with the child position */
} VorlFullParentIterator;

/* `exp` may be inverted; its tag is cleared first. */
void init_full_parent_iterator (VorlFullParentIterator *it, VorlNode *exp);
int has_next_parent_full_parent_iterator (const VorlFullParentIterator *it);
/* The parent, tag cleared. */
VorlNode *next_parent_full_parent_iterator (VorlFullParentIterator *it);

/* --- Arguments of an args node; a nested args node (always the last child)
 * is not returned, its arguments follow in its place. */
typedef struct VorlArgsIterator
{
  int32_t pos;   /* position of `cur` in `exp` */
  VorlNode *cur; /* the next argument (as stored), or null */
  VorlNode *exp; /* the args node whose children are walked */
} VorlArgsIterator;

void init_args_iterator (VorlArgsIterator *it, VorlNode *exp);
int has_next_args_iterator (const VorlArgsIterator *it);
/* The argument as stored, inversion tag kept. */
VorlNode *next_args_iterator (VorlArgsIterator *it);

/* --- A chain of nested lambdas, outermost first: the lambda itself, then
 * each lambda that is directly the body (child 1) of the previous one. */
typedef struct VorlLambdaIterator
{
  VorlNode *cur; /* current node of the chain */
} VorlLambdaIterator;

void init_lambda_iterator (VorlLambdaIterator *it, VorlNode *exp);
int has_next_lambda_iterator (const VorlLambdaIterator *it);
VorlNode *next_lambda_iterator (VorlLambdaIterator *it);

/* --- Params an expression depends on: a param node yields itself; any
 * other expression the keys of its param set in the instance's
 * `parameterized_map` (insertion order), or nothing when it has no entry.
 * `num_params` is valid right after init. */
typedef struct VorlParameterizedIterator
{
  VorlNode *cur;             /* the next param, or null */
  VorlPtrHashBucket *bucket; /* bucket of the param set holding `cur` */
  int32_t num_params;        /* number of params the iteration yields */
} VorlParameterizedIterator;

/* `exp` is not inverted, or null; it is used as the map key unchanged. */
void init_parameterized_iterator (Vorl *vorl,
                                  VorlParameterizedIterator *it,
                                  VorlNode *exp);
int has_next_parameterized_iterator (const VorlParameterizedIterator *it);
VorlNode *next_parameterized_iterator (VorlParameterizedIterator *it);

#ifdef __cplusplus
}
#endif

#endif
